// tests/support/agent_menu.h: the agent shell's replies waited on, and the rows of its "menu" view
// found, pressed and clicked, for end-to-end runs that drive the game's menus.
#pragma once
#include <chrono>
#include <optional>
#include <regex>
#include <source_location>
#include <string>

#include "tests/support/agent_client.h"

namespace qvtest {
// Sends `command` until its reply matches `pattern` or the limit passes; the last reply. A wait that
// runs out says so on stderr with the caller's line, as press_until's and click_until's do.
std::string reply_until(AgentClient& client, const std::string& command, const std::regex& pattern,
                        std::chrono::milliseconds limit = std::chrono::seconds(30),
                        std::source_location where = std::source_location::current());
// Presses `button` until `command` answers with a match (a press the menu is still waiting out does
// not count); the last reply.
std::string press_until(AgentClient& client, const std::string& button, const std::string& command,
                        const std::regex& pattern, std::source_location where = std::source_location::current());

// From play, opens the root menu with back and its first row, the item list, with confirm, until
// the "menu" reply matches `pattern`; the last reply.
std::string open_item_list(AgentClient& client, const std::regex& pattern);

// The frames the game has presented, from a "state" reply; -1 when none.
long long frames_presented(AgentClient& client);
// Waits until the game has presented `count` frames more than `since`: a click or a press reaches
// a menu within a few frames, so after these it has been acted on. A windowed run under a sanitizer
// on a busy machine may present only a few frames a second, so the wait allows a second a frame
// beyond half a minute; a test failure when the frames never come.
void wait_frames(AgentClient& client, long long since, long long count);

// A "menu" reply's window of `rows` rows in widget 0 (and no more) with the cursor on `cursor`.
std::regex menu_window(int rows, int cursor);

// The box of a row of a widget in a "menu" reply, in game pixels.
struct MenuRowBox {
  double x = 0, y = 0, width = 0, height = 0;
};
std::optional<MenuRowBox> menu_row_box(const std::string& menu, int widget, int row);
// The centre of that box as "x y"; empty when there is no such row.
std::string row_centre(const std::string& menu, int widget, int row);
// Clicks the row of a widget until `command` answers with a match, each click given ten presented
// frames to act before the match counts; the last reply.
std::string click_until(AgentClient& client, int widget, int row, const std::string& command,
                        const std::regex& pattern, std::source_location where = std::source_location::current());
}  // namespace qvtest
