// port/platform/agent/agent.cpp: the game side of the agent shell: its command table, held presses, the state view and quitting.
#include "port/platform/agent/agent.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/crash/crash_report.h"
#include "libquenlor/src/printable_text.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "port/ext/options/options.h"
#include "port/ext/setup/setup.h"
#include "port/platform/agent/agent_menu.h"
#include "port/platform/agent/agent_board.h"
#include "port/platform/agent/agent_coop.h"
#include "port/platform/agent/agent_world.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/input/pad_word.h"
#include "src/game/player/player.h"
#include "src/lib/console_types.h"

namespace qv {
namespace {
using Args = std::span<const std::string>;

// Ties a word of the press command to its pad bits; do_press ORs the bits of every word in one
// press together.
struct ButtonName {
  const char* name;
  std::uint32_t bits;
};
// Both do_press and press_help walk this table, so a new row is accepted and listed in the help at
// once. The size must match the rows: an unfilled row would hold a null name, which do_press would
// compare as a string.
constexpr ButtonName button_names[14] = {
    {"up", 0x1000},          {"down", 0x4000},         {"left", 0x8000},    {"right", 0x2000},
    {"strafe_left", 0x0004}, {"strafe_right", 0x0008}, {"look_up", 0x0001}, {"look_down", 0x0002},
    {"attack", 0x0010},      {"magic", 0x0080},        {"confirm", 0x0020}, {"back", 0x0040},
    {"start", 0x0100},       {"select", 0x0800},
};

// The press being held. Zero buttons means none, and then the other two fields do not matter.
struct Press {
  std::uint32_t buttons = 0;
  std::uint64_t deadline = 0;  // game-clock ns
  bool read = false;           // a pad read has seen it
};
// There is one slot, shared by do_press, do_release and agent_buttons. A new press replaces the
// old one whole, so buttons to be held together must come in one command.
Press press;
// Set by do_quit and taken by agent_poll, so the command handler can return its reply before the
// program goes down.
bool quit_requested = false;

// Builds the JSON object by hand for both the state command and the agent's config. The player
// fields are present only when inGame is true, so a reader must look at that first.
std::string snapshot() {
  const InputContext context = host_input_context();
  const auto context_value = static_cast<unsigned>(context);
  // The order must follow the values of InputContext, since the value is the index. A value of 4
  // or more is caught below and reads "unknown".
  const char* names[] = {"opening", "gameplay", "menu", "scripted"};
  const QvPlayerState& p = player_state;
  // The context alone is not enough: with a maximum HP of zero the player state counts as not
  // filled in, and its fields are left out.
  const bool in_game = context != InputContext::Opening && p.vitals.maximum_hp != 0;
  std::string out = "{\"context\":\"";
  out += context_value < 4 ? names[context_value] : "unknown";
  out += "\",\"inGame\":";
  out += in_game ? "true" : "false";
  // Whole-number division drops the part below a millisecond: 1,999,999 ns reads as 1.
  out += ",\"clockMs\":" + std::to_string(host_clock_ns() / 1'000'000);
  out += ",\"frames\":" + std::to_string(host_frames_presented());
  if (in_game) {
    // The copies hand std::to_string plain 32-bit integers, whatever types the fields have.
    const std::uint32_t gold = p.gold;
    const std::int32_t experience = p.experience, pitch = p.camera_rotation.vx, yaw = p.camera_rotation.vy;
    out += ",\"hp\":" + std::to_string(p.vitals.current_hp);
    out += ",\"maxHp\":" + std::to_string(p.vitals.maximum_hp);
    out += ",\"mp\":" + std::to_string(p.vitals.current_mp);
    out += ",\"maxMp\":" + std::to_string(p.vitals.maximum_mp);
    out += ",\"area\":" + std::to_string(p.progress_state.current_floor);
    out += ",\"level\":" + std::to_string(p.progress_state.level);
    out += ",\"gold\":" + std::to_string(gold);
    out += ",\"experience\":" + std::to_string(experience);
    // The text goes in without quotes, so it has to be a complete JSON value by itself. The place
    // reported is the camera's.
    out += ",\"pos\":" + agent_position_text(p.camera_position);
    out += ",\"pitch\":" + std::to_string(pitch);
    out += ",\"yaw\":" + std::to_string(yaw);
  }
  out += "}";
  return out;
}

// The extra text given to json_ok brings its own leading comma; commands with nothing to add pass
// an empty string.
std::string do_state(Args) { return quenlor::json_ok("state", ",\"state\":" + snapshot()); }

// Checks the whole command before it touches the held press, so a bad button or hold time leaves
// the earlier press running.
std::string do_press(Args args) {
  if (args.empty()) return quenlor::json_error("press <button>[+<button>...] [holdMs=150]");
  std::uint32_t buttons = 0;
  const std::string& list = args[0];
  std::size_t start = 0;
  // Cuts the list at each plus sign. For "up+attack" the first pass takes "up" (0x1000) and moves
  // start to 3, the second finds no further plus and takes "attack" (0x0010), giving 0x1010. An
  // empty part, as in "up+", matches no name and is refused.
  for (;;) {
    const std::size_t plus = list.find('+', start);
    const std::string part = list.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    bool found = false;
    for (const ButtonName& button : button_names) {
      if (part == button.name) {
        buttons |= button.bits;
        found = true;
        break;
      }
    }
    if (!found) return quenlor::json_error("no such button '" + part + "'; try help");
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  std::int32_t hold = 150;
  // The order matters: agent_whole_number fills hold before the range is tested. Without a second
  // word the 150 stands.
  if (args.size() >= 2 && (!agent_whole_number(args[1], hold) || hold < 1 || hold > 600000)) {
    return quenlor::json_error("holdMs must be 1..600000");
  }
  // The hold is widened before the multiplication because 600000 ms is 600,000,000,000 ns, more
  // than 32 bits can carry. The false marks the press as not yet seen by a pad read.
  press = {buttons, host_clock_ns() + static_cast<std::uint64_t>(hold) * 1'000'000ull, false};
  quenlor::crash_event("agent: press " + list + " " + std::to_string(hold) + " ms");
  return quenlor::json_ok("press",
                          ",\"button\":" + quenlor::json_quote(list) + ",\"holdMs\":" + std::to_string(hold));
}

// Clears the press at once, even one that no pad read has seen; such a press never reaches the
// game.
std::string do_release(Args) {
  press = {};
  return quenlor::json_ok("release", "");
}

std::string do_options(Args) { return quenlor::json_ok("options", ",\"options\":" + ext::options_json()); }

// With one word the value goes on as an empty string, which is how an action is pressed. An empty
// reason back from option_change means success.
std::string do_option(Args args) {
  if (args.empty() || args.size() > 2) return quenlor::json_error("option <id> [value]");
  const std::string reason = ext::option_change(args[0], args.size() == 2 ? args[1] : std::string());
  if (!reason.empty()) return quenlor::json_error(args[0] + ": " + reason);
  return quenlor::json_ok("option", "");
}

// Joins the words again with single spaces, since setup_command takes one line: "choose", "a", "2"
// becomes "choose a 2". The reply shows the setup as it stands after the command.
std::string do_setup(Args args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  const std::string error = ext::setup_command(line);
  if (!error.empty()) return quenlor::json_error(error);
  return quenlor::json_ok("setup", ",\"setup\":" + ext::setup_json());
}

std::string do_quit(Args) {
  quit_requested = true;
  return quenlor::json_ok("quit", "");
}

// Takes the button names from the table, so the help cannot drift from what do_press accepts.
std::string press_help() {
  std::string help =
      "press <button>[+<button>...] [holdMs=150] - hold game buttons for game-clock ms, replacing the last "
      "press:";
  for (const ButtonName& button : button_names) help += std::string(" ") + button.name;
  return help;
}
}  // namespace

// Starts the shell with the whole command table; a word that is none of its commands gets the
// unknown-command reply.
void agent_start() {
  quenlor::AgentConfig config;
  config.tag = "QV1";
  const char* shell = std::getenv("QV_SHELL");
  // An unset variable arrives here as null. An unreadable value is only reported below; the start
  // carries on with the port this call gave.
  config.port = quenlor::agent_port_from(shell, 27901);
  if (quenlor::agent_port_unreadable(shell)) {
    std::fprintf(stderr,
                 "[%s] agent server: the shell is off: QV_SHELL \"%s\" is neither on, off nor a port "
                 "from 1 to 65535\n",
                 config.tag.c_str(), quenlor::printable_text(shell).c_str());
  }
  // The beacon has its own variable, apart from the one that sets the port.
  config.beacon = quenlor::agent_switch_from(std::getenv("QV_AGENT"));
  config.snapshot = snapshot;
  // Each row holds the command word, its help line and its handler. Handlers receive the words
  // after the command, so args[0] is the first argument. The usage in a help line is separate text
  // from the usage in the handler's error and must be changed along with it.
  std::vector<quenlor::AgentCommand> commands = {
      {"state", "state - the player and phase as JSON", do_state},
      {"press", press_help(), do_press},
      {"release", "release - let go of the pressed buttons", do_release},
      {"move", "move <cell_x> <cell_z> - put the player on a cell of this floor at the next update",
       do_move},
      {"actors", "actors - the awake actors on this floor and the player each goes after", do_actors},
      {"effects",
       "effects - the effects in flight on this floor: this machine's (from an actor, this player "
       "or other), the owner's it draws and the other players' spells",
       do_effects},
      {"cast",
       "cast [lightning] - launch a Fire Ball or Lightning Bolt at the next update as the magic "
       "button does, without its cost",
       do_cast},
      {"forge",
       "forge message|writes|frame|pose|character|saves|snapshots - send the room what a modified "
       "client might",
       do_forge},
      {"players", "players - the other players in the room on this floor, as drawn", do_players},
      {"warp", "warp <floor> - change floor (1 to 5, or a mod's from 6) as a warp does, onto the first open cell, at the "
       "next update; in a room, not to the floor the player is on",
       do_warp},
      {"object",
       "object <slot> [take] - an object slot's id on this floor (255 none); take empties it as a "
       "pickup does",
       do_object},
      {"hit",
       "hit <slot> [aim] - strike an actor at the next update as the sword does at full charge, or "
       "aim a spell at it",
       do_hit},
      {"give",
       "give <item> <count> - change the pack (item 255: the purse) at the next update, as a pickup "
       "or use would",
       do_give},
      {"hurt", "hurt <hp> - lose hp at the next update as poison takes it, dying at 0", do_hurt},
      {"coop",
       "coop - the coop session: role, whether its world is in play, the pack, purse and what each "
       "player wears",
       do_coop},
      {"messages",
       "messages - the floor's shown messages, the prompt, the open box and the notices, as JSON",
       do_messages},
      {"leave",
       "leave <template> [word] [word] - leave a message on the player's cell, as the Message Stone "
       "does; \"sent\":false when it did not reach the online service, \"sent\":\"pending\" while the "
       "floor's connection to it opens",
       do_leave},
      {"menu", "menu - the rows of the menu on screen, in game pixels, and the item it shows", do_menu},
      {"title", "title [type <digits>] - the title menu's page as English text; type a room code on its join page",
       do_title},
      {"point", "point <x> <y> - move the mouse over a menu (game pixels)", do_point},
      {"click", "click <x> <y> | click right - click a menu with the mouse", do_click},
      {"options", "options - the settings this platform shows, with their values, as JSON", do_options},
      {"option",
       "option <id> [value] - change a setting (true/false, a number, a choice's value), or press an action",
       do_option},
      {"setup",
       "setup [start | preset <id> | choose <group> <n|keep> | tier <id> | option <id> <value> | next "
       "| back | finish | skip] - drive the first-run setup; its view as JSON",
       do_setup},
      {"quit", "quit - exit the game", do_quit},
  };
  // The namespace is needed: a bare agent_start here would name this function itself.
  quenlor::agent_start(std::move(config), std::move(commands));
}

// Runs the agent's own poll first, so a quit handled during it is acted on in the same call.
void agent_poll() {
  quenlor::agent_poll();
  // Reads and clears the flag in one step, so one quit command is carried out once even when the
  // fuzz path below returns and polling goes on.
  if (!std::exchange(quit_requested, false)) return;
  // Stopping the agent sends the quit reply and ends its threads before the host goes.
  quenlor::agent_stop();
  // A fuzz run ends the program at its next step between world updates, with its end event.
  if (fuzz_quit("the agent shell")) return;
  host_shutdown();
  host_exit(0);
}

// Reading has a side effect: the first call after a press marks it as seen. With a 150 ms press
// made at 1000 ms, a first read at 1200 ms still gets the buttons, and the next read gets 0.
std::uint32_t agent_buttons() {
  if (press.buttons == 0) return 0;
  // A press reaches at least one pad read, however slow the frames are against its hold time.
  if (!press.read) {
    press.read = true;
    return press.buttons;
  }
  // The deadline itself is already too late. An expired press stays stored until another press or
  // a release replaces it.
  return host_clock_ns() < press.deadline ? press.buttons : 0;
}

}  // namespace qv
