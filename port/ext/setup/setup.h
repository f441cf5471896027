// port/ext/setup/setup.h: the first-run setup as the overlay host, the option pages and the agent drive
// it: its content, its start, its drawing and its text commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/setup/setup.h"
#include "port/ext/core/layer_state.h"

namespace qv::ext {
void setup_begin(Overlay overlay);  // at start: checks the content, starts the setup when it is due
void setup_run();                   // starts the setup anew, open or not
bool setup_open();
bool setup_shows_game();  // the setup is drawn over the game's own picture
void setup_poll();        // per event pump
void setup_draw();        // while the overlay frame is built
// The agent's command: "" when done, else "setup is not open" or "not a control that fits".
std::string setup_command(std::string_view text);
std::string setup_json();  // the open setup's current step as JSON; "null" when none is open
// After the option table's rows were built anew: the open setup shows a fresh view, as the one its
// screen keeps points at the rows that are gone.
void setup_options_rebuilt();

// The setup's content as it stands now (welcome texts by setup_seen, the display's aspect).
quenlor::SetupContent qv1_content();
// The aspect of the four a desktop of this size is nearest to ("16:9" on a tie, the earlier one).
const char* setup_display_aspect(int width, int height);
// "Your display: W x H at R Hz." (no rate part when the rate is 0 or less).
std::string setup_display_sentence(int width, int height, float refresh_rate);

// This platform has no native setup panel: no screen, no control texts.
quenlor::SetupScreen* setup_panel_screen();
std::vector<std::string> setup_panel_take_controls();
}  // namespace qv::ext
