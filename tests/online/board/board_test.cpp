// tests/online/board/board_test.cpp: the message board client against the records stand-in, its serial
// and rated files, and the gossip of a floor's mesh.
#include "online/client/src/board/board_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "online/client/src/board/rated_ids.h"
#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"
#include "online/client/src/records/gossip.h"
#include "online/client/src/service/session.h"
#include "online/client/src/transport/transport_fake.h"
#include "tests/support/hostile_records.h"
#include "tests/support/record_builder.h"
#include "tests/support/records_stand_in.h"
#include "tests/support/standin_service.h"
#include "tests/support/summed_lines.h"
#include "tests/support/temp_dir.h"

namespace {
using qvtest::read_file;
using qvtest::write_file;
constexpr std::uint32_t FLOOR = 3;  // the floor of qvtest::signed_record

// Sends to every peer are kept; events are fed by the test.
struct FakeMesh : qo::BoardMesh {
  // Both pointers lead into the rig and are set by its open_mesh callback; the mesh owns neither,
  // so the rig has to outlive the board.
  std::deque<qo::MeshEvent>* events;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>* sent;
  // Hands over one event per call in the order they were queued, and returns false once none is
  // left.
  bool poll(qo::MeshEvent& event) override {
    if (events->empty()) return false;
    event = events->front();
    events->pop_front();
    return true;
  }
  bool send(std::uint64_t peer, std::span<const std::uint8_t> packet) override {
    // The span is copied because it points into the caller's memory, while the tests read the
    // packet later.
    sent->emplace_back(peer, std::vector<std::uint8_t>(packet.begin(), packet.end()));
    return true;
  }
};

// Holds what a board works on: its directory, the mesh queues and the clock. Boards opened here
// keep pointers into the rig, so a test declares the rig first and must not move it. Opening twice
// on one rig is how a test plays a later run with the same key and files.
struct BoardRig {
  qvtest::TempDir dir;
  std::deque<qo::MeshEvent> mesh_events;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> sent;
  // When set: the board's clock, moved by the test alone.
  std::shared_ptr<std::int64_t> clock_ns;

  // The service address names a closed port unless a stand-in is given.
  std::unique_ptr<qo::Board> open(const std::string& service = "http://127.0.0.1:9") {
    qo::BoardSetup setup;
    setup.service = service;
    setup.game = "qv1";
    setup.key_path = dir / "message_key";
    setup.records_seed = 7;
    // The mesh arguments are ignored; each mesh opened by this rig shares the same two queues.
    setup.open_mesh = [this](const std::string&, const std::string&, std::uint32_t) {
      auto mesh = std::make_unique<FakeMesh>();
      mesh->events = &mesh_events;
      mesh->sent = &sent;
      return mesh;
    };
    // Read once, when the board opens: clock_ns has to be set before that. The callback shares the
    // number itself, so a test moves time by adding to it.
    if (clock_ns) setup.now_ns = [clock = clock_ns] { return *clock; };
    return qo::Board::open(std::move(setup));
  }
};

// Writes a service frame by hand, as {"type":"records","records":[...]}. Base64 has no character
// that JSON would need escaped, so the text goes in as it is.
std::string record_frame(const std::vector<qo::Record>& records) {
  std::string out = "{\"type\":\"records\",\"records\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    out += std::string(i ? "," : "") + "{\"record\":\"" +
           qo::base64_encode(qo::record_write(records[i])) + "\",\"good\":0}";
  }
  return out + "]}";
}

// Pumps the board until `done` holds; fails after five seconds.
template <class Done>
void pump_until(qo::Board& board, Done done) {
  // Real time, even for a board that runs on the test's clock, so a frozen clock cannot hang the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is asked before the first pump, so one that already holds pumps nothing here. On
  // a timeout the ASSERT leaves this helper alone, and the calling test goes on with its next
  // line.
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the board never got there";
    board.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Lists the board's own records, at most 16, cut down to the number that copy_mine reports.
std::vector<qo_record> mine_of(qo::Board& board) {
  std::vector<qo_record> out(16);
  out.resize(board.copy_mine(out.data(), 16, nullptr));
  return out;
}

TEST(BoardSerial, FileReadsOnlyDigitsWithOneLineFeed) {
  struct Case {
    std::string bytes;
    std::optional<std::uint32_t> serial;
  };
  // Ten digits with leading zeros pass. A carriage return, an empty file, a lone line feed and
  // eleven digits do not. 4294967295 is the largest 32-bit number; one more is refused and not
  // wrapped to 0.
  const Case cases[] = {
      {"0000000042\n", 42},
      {"42\r\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"12345678901", std::nullopt},
      {"4294967296", std::nullopt},
      {"4294967295", 4294967295u},
      {"7", 7},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    write_file(dir / "s", c.bytes);
    EXPECT_EQ(qo::board_read_serial(dir / "s"), c.serial);
  }
  // A file that is not there means serial 0, a fresh start. An empty one was refused above, since
  // it may stand for a serial that was lost.
  EXPECT_EQ(qo::board_read_serial(dir / "missing"), 0u);
  EXPECT_TRUE(qo::board_store_serial(dir / "s", 9));
  EXPECT_EQ(read_file(dir / "s"), "9\n");
  // Storing leaves no temporary file beside the real one.
  EXPECT_FALSE(std::filesystem::exists(dir / "s.tmp"));

  // A malformed serial file keeps the board shut.
  write_file(dir / "message_key.serial", "42\r\n");
  // The serial file's name is the key's path with .serial added, so the key path given here
  // selects the malformed file just written.
  const std::string key = (dir / "message_key").string();
  EXPECT_EQ(qo_board_open("http://127.0.0.1:9", "qv1", key.c_str()), nullptr);
  EXPECT_EQ(qo_board_open("ftp://127.0.0.1:9", "qv1", key.c_str()), nullptr);
}

TEST(BoardSerial, PostsStopWhenTheLastSerialIsUsed) {
  BoardRig rig;
  // One below the largest 32-bit number, which leaves a single serial to use.
  write_file(rig.dir / "message_key.serial", "4294967294\n");
  auto board = rig.open();
  const std::uint8_t body[5] = {14, 0xFF, 0xFF, 0xFF, 0xFF};
  // Refused before a serial is taken. Had it cost one, the post after entering the floor would
  // find none left.
  EXPECT_EQ(board->post(0x0102, body, 5), 0u) << "no floor entered";
  board->enter(FLOOR);
  EXPECT_NE(board->post(0x0102, body, 5), 0u);
  // The file holds the serial just used, not the next one to use.
  EXPECT_EQ(read_file(rig.dir / "message_key.serial"), "4294967295\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(board->post(0x0102, body, 5), 0u);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("[ONLINE] not posted: no record serial is left in "), std::string::npos)
      << said;
  EXPECT_EQ(board->post(0x0102, body, 9), 0u);

  BoardRig fresh;
  auto first = fresh.open();
  first->enter(FLOOR);
  ASSERT_NE(first->post(0x0102, body, 5), 0u);
  // Without a serial file the first post takes serial 1, not 0.
  EXPECT_EQ(read_file(fresh.dir / "message_key.serial"), "1\n");
}

TEST(BoardService, QueuedPostIsSentOnOpenAndConfirmed) {
  qvtest::RecordsStandIn service;
  // Keeps the connection from opening, so the post below is made while the board is still
  // connecting and has to wait in its queue.
  service.hold(true);
  BoardRig rig;
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  const std::uint8_t body[5] = {15, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::uint64_t id = board->post(0x0203, body, 5);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(board->connection(), qo::Board::Connection::connecting);
  service.hold(false);
  // Three messages: the queued post, the request for the own list made on opening, and the one
  // that follows once the post is stored.
  pump_until(*board, [&] { return service.received().size() >= 3; });
  const auto received = service.received();
  // The waiting post goes out ahead of the list request.
  EXPECT_EQ(received[0], "post");
  EXPECT_EQ(received[1], "mine");
  ASSERT_EQ(service.records(FLOOR).size(), 1u);
  // The id returned at posting time is the one the service works out from the record, so the
  // caller can use it before any answer arrives.
  EXPECT_EQ(service.records(FLOOR)[0].id, id);
  pump_until(*board, [&] {
    const auto mine = mine_of(*board);
    return mine.size() == 1 && mine[0].id == id;
  });

  // A second board on the same key lists it as its own, and its serial follows the service.
  board.reset();
  // Without this file the second board would start at serial 0. The own record that the service
  // lists carries serial 1 and raises it, so the next post does not use 1 again.
  std::filesystem::remove(rig.dir / "message_key.serial");
  auto again = rig.open(service.address());
  again->enter(FLOOR);
  pump_until(*again, [&] { return mine_of(*again).size() == 1; });
  EXPECT_EQ(again->serial(), 1u);
  std::vector<qo_record> held(4);
  ASSERT_EQ(again->copy_records(held.data(), 4, nullptr), 1);
  EXPECT_EQ(held[0].own, 1u);
}

TEST(BoardService, ErrorAnswersUndoThePostAndTheRating) {
  qvtest::RecordsStandIn service;
  // Signed by another player's key, since the own record could not be rated.
  const qo::Record theirs = qvtest::signed_record(qvtest::record_signer(9), 1);
  service.store(theirs, 4);
  BoardRig rig;
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  // Waits for the list request as well as the record, so that the request is out of the way before
  // the service is told to fail the next one.
  pump_until(*board,
             [&] { return board->pool().held().size() == 1 && service.received().size() == 1; });
  const std::uint64_t id = board->pool().held()[0].id;
  EXPECT_EQ(board->pool().held()[0].good, 4u);

  service.fail_next("busy");
  // The rating shows at once, 4 to 5, before the service has agreed. The busy answer takes back
  // both the count and the mark in rated, so the player can rate the record again.
  board->rate(id);
  EXPECT_EQ(board->pool().held()[0].good, 5u);
  EXPECT_TRUE(board->rated().count(id));
  pump_until(*board, [&] { return !board->rated().count(id); });
  EXPECT_EQ(board->pool().held()[0].good, 4u);

  // The same holds for a post: it is in the pool from the moment it is made, and the error answer
  // removes it.
  service.fail_next("full");
  const std::uint8_t body[5] = {15, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::uint64_t posted = board->post(0x0203, body, 5);
  ASSERT_NE(posted, 0u);
  // Held at once; listing it would pump, and the service's answer may be in already.
  EXPECT_TRUE(std::ranges::any_of(board->pool().held(), [&](const auto& held) { return held.id == posted; }));
  pump_until(*board, [&] { return mine_of(*board).empty(); });

  // A confirmed rating is kept in the rated file: a later board never rates it again.
  board->rate(id);
  // Two waits, because the service counts the rating first and the file is written after its
  // receipt has come back to the board.
  pump_until(*board, [&] { return service.records(FLOOR)[0].good == 5; });
  pump_until(*board, [&] { return std::filesystem::exists(rig.dir / "message_key.rated"); });
  // One id of 64 bits.
  EXPECT_EQ(std::filesystem::file_size(rig.dir / "message_key.rated"), 8u);
  board.reset();
  const auto earlier = service.received().size();
  auto later = rig.open(service.address());
  later->enter(FLOOR);
  const std::uint64_t own = later->post(0x0203, body, 5);
  // Sent: the post, the mine of the opening, the mine after the post was stored; all answered.
  pump_until(*later, [&] { return service.received().size() == earlier + 3; });
  pump_until(*later,
             [&] { return later->pool().held().size() == 2 && mine_of(*later).size() == 1; });
  const auto before = service.received().size();
  // None of these three may send anything: the first was rated before, the second is the board's
  // own, and 0 names no record.
  later->rate(id);  // rated in the earlier run
  later->rate(own);
  later->rate(0);
  // Works as a marker. Messages arrive in order, so a rating sent by one of the calls above would
  // come before this request and raise the count by two instead of one.
  later->handle_socket({qo::SocketEvent::Kind::open, {}});  // asks for the own list once more
  pump_until(*later, [&] { return service.received().size() > before; });
  EXPECT_EQ(service.received().back(), "mine");
  EXPECT_EQ(service.received().size(), before + 1);
}

// The lines of `text` that hold `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    // Without a final line feed, find gives npos; the smaller of the two is then the end of the
    // text, and the last line is still looked at. Setting the start to end + 1 finishes the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find(part) != std::string::npos) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A hostile service answers the first "mine" request with an own record whose signature does
// not hold and the last serial there is: it is refused, and posting goes on from the honest serial.
TEST(BoardHostileService, AnUnsignedMineAnswerMovesNoSerial) {
  qvtest::RecordsStandIn service;
  // Arrives in a frame after the bad one, so once the pool holds it the bad frame has been dealt
  // with and the checks can start.
  const qo::Record sentinel = qvtest::signed_record(qvtest::record_signer(9), 1);
  // Replaces the answer to the next list request. The lambda refers to locals of this test, which
  // live as long as the service does.
  service.script_next_mine([&](const qvtest::RecordsLedger::MineAsked& asked) {
    return std::vector<std::string>{
        qvtest::counted_frame("mine", {qvtest::unsigned_record(asked.author, asked.floor, 3,
                                                               qo::BOARD_LAST_SERIAL)},
                              7),
        qvtest::counted_frame("records", {sentinel})};
  });
  BoardRig rig;
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  testing::internal::CaptureStderr();
  pump_until(*board, [&] { return board->pool().held().size() == 1; });
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_with(said, "refused 1 of 1 records in a \"mine\" frame").size(), 1u) << said;
  // Had the record been taken, the serial would stand at its last value and each later post would
  // be refused, as in PostsStopWhenTheLastSerialIsUsed.
  EXPECT_EQ(board->serial(), 0u);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "message_key.serial"));
  EXPECT_TRUE(mine_of(*board).empty());

  const std::uint8_t body[5] = {5, 0, 0, 0xFF, 0xFF};
  const std::uint64_t id = board->post(0x0203, body, 5);
  ASSERT_NE(id, 0u);
  // The honest count goes on from 0, so this post takes serial 1.
  EXPECT_EQ(read_file(rig.dir / "message_key.serial"), "1\n");
  pump_until(*board, [&] { return service.records(FLOOR).size() == 1; });
  EXPECT_EQ(service.records(FLOOR)[0].record.serial, 1u);
  EXPECT_EQ(service.records(FLOOR)[0].id, id);
}

// 2000 "rated" receipts for ratings never asked for: ignored on two summed lines, and the rated
// file keeps only the rating the player made.
TEST(BoardHostileService, UnaskedRatedReceiptsFillNoFile) {
  qvtest::RecordsStandIn service;
  const qo::Record theirs = qvtest::signed_record(qvtest::record_signer(9), 1);
  service.store(theirs, 4);
  const qo::Record sentinel = qvtest::signed_record(qvtest::record_signer(10), 1);
  service.script_next_mine([&](const qvtest::RecordsLedger::MineAsked& asked) {
    // The honest answer goes first, then receipts for the ids 977, 1954 and so on, each a
    // different one, and last the sentinel that shows they have all been read.
    std::vector<std::string> frames{asked.honest};
    for (std::uint64_t n = 1; n <= 2000; ++n) frames.push_back(qvtest::rated_frame(n * 977, 1));
    frames.push_back(qvtest::counted_frame("records", {sentinel}));
    return frames;
  });
  BoardRig rig;
  // The clock stands still, so all 2000 receipts fall into the same second however slowly the test
  // runs.
  rig.clock_ns = std::make_shared<std::int64_t>(0);
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  testing::internal::CaptureStderr();
  pump_until(*board, [&] { return board->pool().held().size() == 2; });
  *rig.clock_ns += 1'000'000'000;  // the lines held back go out once their second is over
  // Moving the clock does nothing by itself; the held-back line is written in a pump.
  board->pump();
  const std::string said = testing::internal::GetCapturedStderr();
  const qvtest::SummedLines ignored = qvtest::summed_lines(said, "ignoring a \"rated\" receipt");
  // One line goes out at once and one sums up the rest, and their counts together must give 2000
  // so that no receipt goes untold.
  EXPECT_EQ(ignored.lines, 2u) << said;
  EXPECT_EQ(ignored.times, 2000u) << said;
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "message_key.rated"));
  EXPECT_TRUE(board->rated().empty());

  const std::uint64_t id = qo::record_id(theirs);
  // A rating the player did ask for still works after all that, and its id is the single one in
  // the file.
  board->rate(id);
  pump_until(*board, [&] { return std::filesystem::exists(rig.dir / "message_key.rated"); });
  const std::string kept = read_file(rig.dir / "message_key.rated");
  EXPECT_EQ(kept.size(), 8u);
  EXPECT_EQ(qo::parse_rated_ids({reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()}),
            std::set<std::uint64_t>{id});
}

// Records refused for their signature or their floor leave one line per frame; the service's
// error texts reach the log on one line each, escaped and cut.
TEST(BoardHostileService, RefusalsAndServiceTextsLeaveSafeLines) {
  qvtest::RecordsStandIn service;
  const qo::Record sentinel = qvtest::signed_record(qvtest::record_signer(9), 1);
  // Much longer than a log line may get, to show that the text is cut.
  const std::string long_code(3000, 'C');
  service.script_next_mine([&](const qvtest::RecordsLedger::MineAsked& asked) {
    std::vector<qo::Record> refused;
    for (std::uint32_t n = 1; n <= 20; ++n) {
      refused.push_back(qvtest::unsigned_record(qvtest::record_signer(11).public_key(),
                                                asked.floor, n, n));
    }
    for (std::uint32_t n = 1; n <= 2; ++n) {
      // Changing the floor breaks the signature, so the record is signed again below. That leaves
      // the floor as the one reason to refuse it.
      qo::Record elsewhere = qvtest::signed_record(qvtest::record_signer(12), n);
      elsewhere.floor = asked.floor + 1;
      refused.push_back(qvtest::record_signer(12).sign(elsewhere, "qv1"));
    }
    return std::vector<std::string>{
        qvtest::counted_frame("records", refused),
        R"({"type":"error","code":"busy","message":)" +
            qvtest::json_string("x\n[ONLINE] the floor's records closed: forged line\n"
                                "[mods] found evil (enabled)") +
            "}",
        R"({"type":"error","code":")" + long_code + R"(","message":)" +
            qvtest::json_string("a\xe2\x80\xae" "b\x1b[31mred\x07") + "}",
        qvtest::counted_frame("records", {sentinel})};
  });
  BoardRig rig;
  // Set before the board opens; it lets the test choose when the held-back error line appears.
  rig.clock_ns = std::make_shared<std::int64_t>(0);
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  testing::internal::CaptureStderr();
  pump_until(*board, [&] { return board->pool().held().size() == 1; });
  *rig.clock_ns += 1'000'000'000;  // the second error frame's line was held back for a second
  board->pump();
  const std::string said = testing::internal::GetCapturedStderr();

  // 20 + 2 = 22 refused records, but one line for the whole frame, with a count for each reason.
  const auto refusals = lines_with(said, "refused");
  ASSERT_EQ(refusals.size(), 1u) << said;
  EXPECT_EQ(refusals[0],
            "[ONLINE] the floor's records: refused 22 of 22 records in a \"records\" frame: 20 "
            "with a signature that does not hold, 2 of another floor");

  // Line feeds in the service's text are written as \x0a, so the part made to look like a line of
  // its own stays inside the line that names its source.
  EXPECT_EQ(lines_with(said, "forged line"),
            std::vector<std::string>{"[ONLINE] the floor's records: busy: x\\x0a[ONLINE] the "
                                     "floor's records closed: forged line\\x0a[mods] found evil "
                                     "(enabled)"});
  // Both words come from that same text. One line each means that neither got to start a line, and
  // that the records connection did not close.
  EXPECT_TRUE(lines_with(said, "[mods]").size() == 1 && lines_with(said, "closed").size() == 1)
      << said;
  const auto coded = lines_with(said, "CCCC");
  ASSERT_EQ(coded.size(), 1u);
  // The code alone has 3000 characters, so the line was cut; it ends with a note of how many bytes
  // are left out.
  EXPECT_LT(coded[0].size(), 400u);
  EXPECT_NE(coded[0].find("more bytes)"), std::string::npos) << coded[0];
  // Bytes outside plain ASCII and control characters are each written as \x and two hex digits,
  // which the loop below confirms by looking for the raw ones.
  EXPECT_NE(said.find(": a\\xe2\\x80\\xaeb\\x1b[31mred\\x07\n"), std::string::npos) << said;
  for (const char* raw : {"\x1b", "\x07", "\xe2\x80\xae"}) {
    EXPECT_EQ(said.find(raw), std::string::npos) << raw;
  }
}

// The records connection ends, by the service's close or by an upgrade never answered in 5 s: a
// post still queued (listed as waiting until then), and one made afterwards, stay on the floor for
// its mesh, are listed as never having reached the service, and say so in one line each; leaving
// the floor drops them.
TEST(BoardService, PostsThatNeverReachTheServiceAreToldSo) {
  qvtest::RecordsStandIn service;
  // The service takes the connection but does not answer the upgrade, which leaves the board's own
  // time limit to end it.
  service.hold(true);
  BoardRig rig;
  // With the test's clock the five seconds pass at once and the edge can be checked exactly.
  rig.clock_ns = std::make_shared<std::int64_t>(0);
  auto board = rig.open(service.address());
  board->enter(FLOOR);
  const std::uint8_t body[5] = {15, 0xFF, 0xFF, 0xFF, 0xFF};
  testing::internal::CaptureStderr();
  const std::uint64_t queued = board->post(0x0203, body, 5);
  ASSERT_NE(queued, 0u);
  auto mine = mine_of(*board);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].waiting, 1u);  // for the connection, which is still opening
  EXPECT_EQ(mine[0].unsent, 0u);
  *rig.clock_ns += 4'900'000'000;
  // At 4.9 s the board still waits. The 0.1 s added next makes 5 s exactly, and that already
  // counts as too late.
  board->pump();
  EXPECT_EQ(board->connection(), qo::Board::Connection::connecting);
  *rig.clock_ns += 100'000'000;
  board->pump();
  EXPECT_EQ(board->connection(), qo::Board::Connection::closed);
  const std::uint64_t later = board->post(0x0304, body, 5);
  ASSERT_NE(later, 0u);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_with(said, "[ONLINE] the floor's records closed"),
            std::vector<std::string>{
                "[ONLINE] the floor's records closed: the service did not answer within 5 s"});
  // One line is for the post that was queued when the connection closed, the other for the one
  // made afterwards.
  EXPECT_EQ(lines_with(said, "did not reach the online service").size(), 2u) << said;
  EXPECT_NE(said.find("[ONLINE] the message " + qo::peer_hex(later) +
                      " did not reach the online service: the floor's records connection has "
                      "closed; only the players on the floor's mesh get it\n"),
            std::string::npos)
      << said;
  mine = mine_of(*board);
  ASSERT_EQ(mine.size(), 2u);
  // The own list has the newest post first.
  EXPECT_EQ(mine[0].id, later);
  // Sums, so the check does not depend on which of the two comes first: both are unsent and
  // neither is waiting.
  EXPECT_EQ(mine[0].unsent + mine[1].unsent, 2);
  EXPECT_EQ(mine[0].waiting + mine[1].waiting, 0);
  EXPECT_EQ(board->pool().held().size(), 2u);
  // The service would answer now, but the board has given up on this connection and must not
  // deliver the old post late.
  service.hold(false);
  board->pump();
  EXPECT_TRUE(service.received().empty());
  board->leave();
  EXPECT_TRUE(mine_of(*board).empty());

  // A connection that opened and was then closed by the service.
  board->enter(FLOOR + 1);
  // Entering a floor opens a new connection, so the failure on the last one does not carry over.
  pump_until(*board, [&] { return board->connection() == qo::Board::Connection::open; });
  // Fed in by hand in place of a close from the service, so the test does not have to time one.
  board->handle_socket({qo::SocketEvent::Kind::closed, {}});
  const std::uint64_t after = board->post(0x0203, body, 5);
  mine = mine_of(*board);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].id, after);
  EXPECT_EQ(mine[0].unsent, 1u);
}

TEST(BoardService, ServiceRecordsAreVerifiedAndCapped) {
  BoardRig rig;
  auto board = rig.open();
  int changed = 0;
  // Asks for the changed flag alone, with no room for records. The call also resets the flag, so
  // the second one reports 0.
  EXPECT_EQ(board->copy_records(nullptr, 0, &changed), 0);
  EXPECT_EQ(changed, 1);  // a fresh board reports its first list
  board->copy_records(nullptr, 0, &changed);
  EXPECT_EQ(changed, 0);
  board->enter(FLOOR);
  qo::Record forged = qvtest::signed_record(qvtest::record_signer(2), 1);
  // One flipped bit is enough to spoil the signature. The second record names the next floor
  // instead, and neither gets into the pool.
  forged.signature[0] ^= 1;
  qo::Record elsewhere = qvtest::signed_record(qvtest::record_signer(2), 2);
  elsewhere.floor = FLOOR + 1;
  board->handle_socket({qo::SocketEvent::Kind::text, record_frame({forged, elsewhere})});
  EXPECT_TRUE(board->pool().held().empty());

  // 11 frames of 24 authors: the pool keeps the newest 256.
  std::vector<qo::Record> all;
  for (int n = 0; n < 264; ++n) {
    all.push_back(
        qvtest::signed_record(qvtest::record_signer(static_cast<std::uint8_t>(n % 250 + 3)),
                              static_cast<std::uint32_t>(1 + n / 250)));
  }
  // 264 is 11 times 24, so the last frame ends exactly at the end of the list.
  for (std::size_t at = 0; at < all.size(); at += 24) {
    board->handle_socket(
        {qo::SocketEvent::Kind::text, record_frame({all.begin() + at, all.begin() + at + 24})});
  }
  ASSERT_EQ(board->pool().held().size(), qo::BOARD_POOL_CAP);
  EXPECT_EQ(board->pool().held().back().id, qo::record_id(all.back()));
  // The eight oldest have gone, which puts index 8 at the front.
  EXPECT_EQ(board->pool().held().front().id, qo::record_id(all[264 - 256]));
}

TEST(BoardGossip, PacketsFromPeers) {
  const qo::Record good = qvtest::signed_record(qvtest::record_signer(5), 1);
  qo::Record forged = good;
  // The serial is changed after signing, so the signature no longer fits the record.
  forged.serial = 2;
  qo::Record elsewhere = qvtest::signed_record(qvtest::record_signer(6), 1);
  elsewhere.floor = FLOOR + 1;
  // Signed anew after the change of floor; the signature holds and the floor alone is wrong.
  elsewhere = qvtest::record_signer(6).sign(elsewhere, "qv1");
  std::vector<std::uint8_t> hops4 = qo::new_packet(good, 3);
  // The hop count is byte 2 of the finished packet. It is overwritten there to get a packet with
  // one hop more than the 3 used elsewhere.
  hops4[2] = 4;
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> packets;  // all from peer 2
    std::size_t held;
    bool ignored;
    std::size_t forwarded;  // packets to peer 3
  };
  // A record is passed on with one hop less, and not at all once it arrives with 1. A peer may
  // show its records once; a second time, a malformed packet or a bad record gets it ignored, and
  // what it sends later is dropped even when good. A record already held from a shown packet is
  // not forwarded when it comes again as new.
  const Case cases[] = {
      {"hops 1 kept, not passed on", {qo::new_packet(good, 1)}, 1, false, 0},
      {"hops 3 passed on with 2", {qo::new_packet(good, 3)}, 1, false, 1},
      {"hops 4", {hops4}, 0, true, 0},
      {"forged", {qo::new_packet(forged, 1)}, 0, true, 0},
      {"another floor", {qo::new_packet(elsewhere, 1)}, 0, true, 0},
      {"second shown", {qo::shown_packet({}), qo::shown_packet(std::vector{good})}, 0, true, 0},
      {"ignored stays ignored", {{1, 9}, qo::new_packet(good, 1)}, 0, true, 0},
      {"shown then new",
       {qo::shown_packet(std::vector{good}), qo::new_packet(good, 3)},
       1,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRig rig;
    auto board = rig.open();
    board->enter(FLOOR);
    board->handle_mesh({qo::MeshEvent::Kind::peer_here, 2, 0, {}, {}});
    board->handle_mesh({qo::MeshEvent::Kind::peer_here, 3, 0, {}, {}});
    // The board greets each arriving peer with a packet; those are cleared so that the count below
    // is of forwarded records.
    rig.sent.clear();
    for (const auto& packet : c.packets) {
      board->handle_mesh({qo::MeshEvent::Kind::packet, 2, 0, {}, packet});
    }
    EXPECT_EQ(board->pool().held().size(), c.held);
    EXPECT_EQ(board->ignored().count(2) == 1, c.ignored);
    // Has to stop the case on a mismatch, because the next lines read the first packet.
    ASSERT_EQ(rig.sent.size(), c.forwarded);
    if (c.forwarded) {
      // Passed to peer 3 and not back to peer 2, who sent it.
      EXPECT_EQ(rig.sent[0].first, 3u);
      const auto parsed = qo::parse_gossip(rig.sent[0].second);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(parsed->hops, 2);
    }
  }
}

TEST(BoardGossip, FullPoolDropsNewRecordsAndPeersSeeWhatWasShown) {
  BoardRig rig;
  auto board = rig.open();
  board->enter(FLOOR);
  std::vector<qo::Record> records;
  // Signers 0 to 254 give 255 records. The own post then makes 256, the cap, and signer 255 is
  // still free for the one that must not fit.
  for (int n = 0; n < 255; ++n) {
    records.push_back(
        qvtest::signed_record(qvtest::record_signer(static_cast<std::uint8_t>(n)), 1));
  }
  board->handle_mesh({qo::MeshEvent::Kind::packet, 2, 0, {}, qo::shown_packet(records)});
  const std::uint8_t body[5] = {15, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_NE(board->post(0x0203, body, 5), 0u);
  ASSERT_EQ(board->pool().held().size(), 256u);
  board->handle_mesh({qo::MeshEvent::Kind::packet,
                      4,
                      0,
                      {},
                      qo::new_packet(qvtest::signed_record(qvtest::record_signer(255), 1), 1)});
  EXPECT_EQ(board->pool().held().size(), 256u);
  // The record was good and was dropped for lack of room, which is not held against the peer who
  // sent it.
  EXPECT_FALSE(board->ignored().count(4));

  // A new peer is shown only the sampled and own records: here just the own post.
  rig.sent.clear();
  board->handle_mesh({qo::MeshEvent::Kind::peer_here, 7, 0, {}, {}});
  ASSERT_EQ(rig.sent.size(), 1u);
  const auto shown = qo::parse_gossip(rig.sent[0].second);
  ASSERT_TRUE(shown);
  // The 255 records that peer 2 showed are not handed on to peer 7 as though this board vouched
  // for them.
  EXPECT_EQ(shown->records.size(), 1u);

  board->leave();
  EXPECT_TRUE(board->pool().held().empty());
  // Leaving the floor also forgets who was ignored there, so a peer starts afresh on the next
  // visit.
  EXPECT_TRUE(board->ignored().empty());
}
// Two boards on one floor meet on its mesh through the stand-in service, which keeps no records
// here, their peer links on the in-process fake network: a record posted before the other arrived
// is shown to it, and one posted afterwards reaches it as a new record.
TEST(BoardGossip, TwoBoardsOnAFloorsMeshGossipTheirPosts) {
  qvtest::StandinOptions options;
  // With nothing kept by the service, a record can reach the other board through the mesh alone.
  options.keeps_records = false;
  qvtest::StandinService service(options);
  // Both boards get their peers from this one network; the opener's callback holds a share of it,
  // so it lives as long as either board needs it.
  const std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
  qvtest::TempDir dirs[2];
  auto open = [&](const qvtest::TempDir& dir) {
    qo::BoardSetup setup;
    setup.service = service.base();
    setup.game = "qv1";
    setup.key_path = dir / "message_key";
    setup.open_mesh = qo::board_mesh_opener([network] {
      qo::SessionDeps deps;
      deps.peers = network->factory();
      return deps;
    });
    return qo::Board::open(std::move(setup));
  };
  auto writer = open(dirs[0]);
  auto reader = open(dirs[1]);
  // The writer posts before the reader enters, so the first record has to arrive with the greeting
  // and not as a new one.
  writer->enter(FLOOR);
  const std::uint8_t first_body[5] = {1, 0, 0, 0xFF, 0xFF};
  const std::uint64_t first = writer->post(0x0102, first_body, 5);
  ASSERT_NE(first, 0u);
  reader->enter(FLOOR);

  // Looks into the pool without pumping, so the loop below decides when each board moves.
  auto holds = [](const qo::Board& board, std::uint64_t id) {
    for (const qo::RecordPool::Held& held : board.pool().held()) {
      if (held.id == id) return true;
    }
    return false;
  };
  auto pump_both_until = [&](std::uint64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both boards run on this one thread and need each other's replies to connect, so each turn
    // pumps the two of them.
    while (!holds(*reader, id)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the record never arrived";
      writer->pump();
      reader->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  pump_both_until(first);

  const std::uint8_t second_body[5] = {2, 0, 0, 0xFF, 0xFF};
  const std::uint64_t second = writer->post(0x0304, second_body, 5);
  ASSERT_NE(second, 0u);
  pump_both_until(second);
  EXPECT_TRUE(reader->ignored().empty());
  EXPECT_TRUE(writer->ignored().empty());
  bool mesh_asked = false;  // the floor's mesh under the board's own build name
  // With a wait of zero this asks whether connection n + 1 exists already, so the loop goes
  // through all connections made so far and stops after the last. The mesh's place among them is
  // not fixed, hence the search.
  for (int n = 0; service.wait_for_connections(n + 1, std::chrono::milliseconds(0)); ++n) {
    mesh_asked |= service.target(n) == "/v1/floors/qv1/3/mesh?protocol=1&build=records-1";
  }
  EXPECT_TRUE(mesh_asked);
}
}  // namespace
