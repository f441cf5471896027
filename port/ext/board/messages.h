// port/ext/board/messages.h: the online message board in the game: when the board is open and which floor
// it shows, the marks of the shown messages, the reach of a message from the player's place, the
// box that reads and rates it, the notices of the player's rated messages, and posting at the
// player's place.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/ext/core/layer_state.h"
#include "port/platform/files/language.h"

namespace qv {
// What lies in front of the player at the reach test.
enum class PlayerFront : std::uint8_t { Clear = 0, Wall = 1, World = 2 };

// A piece of text followed by an item's name (255: none).
struct MessageTextPiece {
  std::string text;
  std::uint8_t item = 255;
};
// A line under the HUD about the player's messages.
struct MessageNotice {
  std::string text;
  float brightness = 1.0f;
};
// The message being read: its text, its rating line and the choices below it.
struct MessageReading {
  std::vector<MessageTextPiece> pieces;
  std::string rating_line;
  std::vector<std::string> choices;
  int cursor = 0;
};
// The keys of the message box: 0 and 1 move, 2 confirms, 3 goes back.
using MessageBoxKey = std::uint8_t;

bool messages_box_open();
std::vector<MessageNotice> messages_notices(Language language);
std::vector<MessageNotice> messages_notices();  // in the game's language
// The message read at the player's place, if any; x and z in cells.
std::optional<MessageReading> messages_reading(Language language, int floor, float x, float z);
std::string messages_prompt(Language language);  // empty: no message in reach
void messages_box_press(MessageBoxKey key);
void messages_box_close();  // also drops the reached cell
// Whether a message lies within reach; x and z in cells, the angle in radians.
bool messages_reach(int floor, float x, float z, float angle, PlayerFront front);
void messages_open_reached();

// The mark of a message left on a floor cell.
struct GroundMark {
  std::uint8_t cell_x, cell_z;  // 0 to 99
  std::uint8_t facing;          // 256 steps a turn
  std::uint8_t kind;            // 0 other, 1 rated or read, 2 own
};
static_assert(sizeof(GroundMark) == 4);
// The marks of the messages shown on the floor; empty unless the board shows that floor.
std::vector<GroundMark> messages_marks(int floor);
}  // namespace qv

namespace qv::ext {
class ItemMenu;
void messages_poll();  // per event pump: keeps the current floor's board up to date
// The message stone's item menu while the board is entered on the current floor, else none.
std::unique_ptr<ItemMenu> messages_stone_open();
// How posting a message went: not left (not a valid message, the board not entered, or posting
// failed), left and on its way to the online service, left for the floor's players only, since
// the floor's connection to the service has closed, or left and waiting for that connection to
// open (it goes out then, or is told as not sent when the connection never opens).
enum class MessageLeft : std::uint8_t { No, Left, Unsent, Pending };
// Posts the message at the player's place.
MessageLeft messages_leave_here(std::uint8_t template_id, std::uint16_t word1, std::uint16_t word2);
// The board as the game sees it, in English: JSON members without the enclosing braces.
std::string messages_json();
// Closes the board and forgets everything (at shutdown, and between tests).
void messages_stop();
}  // namespace qv::ext
