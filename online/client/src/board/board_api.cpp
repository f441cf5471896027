// online/client/src/board/board_api.cpp: the message board client's free functions: each catches every
// exception, logs it and answers 0 or null.
#include "online/client/src/board/board.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <random>

#include "online/client/src/encoding/address.h"
#include "online/client/src/board/board_state.h"

// Wraps the board object in an opaque handle for callers that use plain functions and must not see
// exceptions. Each call checks its handle for null, then runs the matching Board method inside
// guarded, which logs a thrown error and returns a fallback value. The handle owns the board from
// a successful open until qo_board_close, and must not be used after that.
struct qo_board {
  std::unique_ptr<qo::Board> board;
};

namespace {
// Runs the step and returns its result, or `failed` converted to the same type when it throws. The
// value is needed in both cases, so steps with nothing to return give 0.
template <class Step>
auto guarded(const char* what, auto failed, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ONLINE] %s: %s\n", what, e.what());
    return failed;
  }
}
}  // namespace

qo_board* qo_board_open(const char* service, const char* game, const char* key_path) {
  if (!service || !game || !key_path) return nullptr;
  return guarded("opening the board", static_cast<qo_board*>(nullptr), [&]() -> qo_board* {
    // The URL itself is thrown away; building one for floor 0 only tests whether the service
    // address and game id are acceptable before the key is touched.
    if (!qo::floor_records_url(service, game, 0, 0)) return nullptr;
    qo::BoardSetup setup;
    setup.service = service;
    setup.game = game;
    setup.key_path = key_path;
    setup.records_seed = std::random_device{}();
    auto board = qo::Board::open(std::move(setup));
    // Ownership passes to the caller here, who gives it back through qo_board_close.
    return std::make_unique<qo_board>(qo_board{std::move(board)}).release();
  });
}

void qo_board_close(qo_board* board) {
  if (!board) return;
  // Held outside the guarded step, so the board is freed even when leaving the floor throws.
  const std::unique_ptr<qo_board> owned(board);
  guarded("closing the board", 0, [&] {
    owned->board->leave();
    return 0;
  });
}

void qo_board_enter(qo_board* board, std::uint32_t floor) {
  if (!board) return;
  guarded("entering the area", 0, [&] {
    board->board->enter(floor);
    return 0;
  });
}

void qo_board_leave(qo_board* board) {
  if (!board) return;
  guarded("leaving the area", 0, [&] {
    board->board->leave();
    return 0;
  });
}

std::uint64_t qo_board_post(qo_board* board, std::uint32_t place, const std::uint8_t* body,
                            std::uint32_t length) {
  if (!board) return 0;
  return guarded("posting", std::uint64_t{0},
                 [&] { return board->board->post(place, body, length); });
}

void qo_board_rate(qo_board* board, std::uint64_t id) {
  if (!board) return;
  guarded("rating", 0, [&] {
    board->board->rate(id);
    return 0;
  });
}

int qo_board_records(qo_board* board, qo_record* out, int capacity, int* changed) {
  // Set ahead of the null check, so that a null board also reports no change.
  if (changed) *changed = 0;
  if (!board) return 0;
  return guarded("the records", 0,
                 [&] { return board->board->copy_records(out, capacity, changed); });
}

int qo_board_mine(qo_board* board, qo_record* out, int capacity, int* changed) {
  if (changed) *changed = 0;
  if (!board) return 0;
  return guarded("the list of mine", 0,
                 [&] { return board->board->copy_mine(out, capacity, changed); });
}
