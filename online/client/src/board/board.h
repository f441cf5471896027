// online/client/src/board/board.h: the message board client: the signed message records of the floor the
// player is on, from the records service and the floor's peer mesh, with the player's own records,
// serial numbers and ratings kept beside the signing key. Plain free functions over one object.
#pragma once
#include <cstdint>

// One record as the game copies it out; 40 bytes, little-endian.
struct qo_record {
  std::uint64_t id;
  std::uint32_t area;  // the floor
  std::uint32_t place;
  std::uint8_t body[8];  // zero behind length
  std::uint8_t length;   // 0 to 8
  // Own records only (mine): unsent 1 when it never reached the online service, or may not have
  // (the connection closed before the service answered it); waiting 1 while it waits for the
  // floor's records connection to open.
  std::uint8_t unsent;
  std::uint8_t waiting;
  std::uint8_t reserved;
  std::uint32_t own;  // 1 when this install wrote it
  std::uint32_t good;
  std::uint32_t rated;  // 1 when this install rated it (0 in the own list)
};
static_assert(sizeof(qo_record) == 40);

struct qo_board;

// Null for a null argument, a service address or game id the floor URLs refuse, a key that cannot
// be loaded or made, or a malformed or unreadable serial file.
qo_board* qo_board_open(const char* service, const char* game, const char* key_path);
void qo_board_close(qo_board* board);
void qo_board_enter(qo_board* board, std::uint32_t floor);
void qo_board_leave(qo_board* board);
// The new record's id, or 0 when nothing was posted.
std::uint64_t qo_board_post(qo_board* board, std::uint32_t place, const std::uint8_t* body,
                            std::uint32_t length);
void qo_board_rate(qo_board* board, std::uint64_t id);
// Pump the connections, then copy up to `capacity` records (own records newest first for mine);
// `changed` (may be null) tells whether the list changed since the previous call of the same one.
int qo_board_records(qo_board* board, qo_record* out, int capacity, int* changed);
int qo_board_mine(qo_board* board, qo_record* out, int capacity, int* changed);
