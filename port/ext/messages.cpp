// port/ext/messages.cpp: what the game asks of the online message board: the reach of a message from
// the player's place and the box that reads it.
#include "port/ext/messages.h"

#include "port/ext/item_menu.h"

namespace qv {
// For now: a single player's game has no board, so the box is never open.
bool messages_box_open() { return false; }
// For now: no board, so no notices.
std::vector<MessageNotice> messages_notices() { return {}; }
// For now: no board, so nothing is read.
std::optional<MessageReading> messages_reading(Language, int, float, float) { return std::nullopt; }
// For now: no board, so no message is in reach.
std::string messages_prompt(Language) { return {}; }
// For now: no box is open to take the key.
void messages_box_press(MessageBoxKey) {}
// For now: there is no box to close.
void messages_box_close() {}
// For now: no message lies anywhere, so none is in reach.
bool messages_reach(int, float, float, float, PlayerFront) { return false; }
// For now: nothing is reached, so nothing opens.
void messages_open_reached() {}
// For now: the board shows no messages, so no floor has marks.
std::vector<GroundMark> messages_marks(int) { return {}; }
}  // namespace qv

namespace qv::ext {
// For now: there is no board to keep up to date.
void messages_poll() {}
// For now: there is no board, so the message stone is never offered.
bool messages_stone_offered() { return false; }
// For now: there is no board to write a message for, so the stone opens no menu.
std::unique_ptr<ItemMenu> messages_stone_open() { return nullptr; }
}  // namespace qv::ext
