// tests/e2e/message_board_test.cpp: two runs of the real program, headless on the synthetic world,
// share the message board through the stand-in online service: one leaves a message with the
// agent's "leave", the other sees its mark, reads it and rates it, and the author is told; and
// through the floor's peer mesh alone, with a service that keeps no records; and against a hostile
// service, posting goes on and the log stays the program's own.
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"
#include "tests/support/agent_client.h"
#include "tests/support/hostile_records.h"
#include "tests/support/process.h"
#include "tests/support/record_builder.h"
#include "tests/support/standin_service.h"
#include "tests/support/summed_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

struct Player {
  std::unique_ptr<qvtest::Child> child;
  qvtest::AgentClient client;
  int port = 0;
};

// Asks `command` until the reply matches `pattern` or 30 s pass; the last reply is returned.
std::string until(qvtest::AgentClient& client, const std::string& command,
                  const std::regex& pattern) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string reply;
  do {
    reply = client.command(command);
    if (std::regex_search(reply, pattern)) break;
  } while (std::chrono::steady_clock::now() < deadline);
  return reply;
}

// Moves the player to cell (10, 12) and waits until a later pass of the main loop has published
// the place that the board posts at (the position moves before the automap is published).
void move_to_10_12(qvtest::AgentClient& client) {
  ASSERT_EQ(client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  std::string state = until(client, "state", std::regex(R"("pos":\[21000,-?\d+,25000\])"));
  std::smatch frames;
  const std::regex frames_pattern(R"("frames":(\d+))");
  ASSERT_TRUE(std::regex_search(state, frames, frames_pattern)) << state;
  const long moved = std::stol(frames[1]);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  do {
    state = client.command("state");
    ASSERT_TRUE(std::regex_search(state, frames, frames_pattern)) << state;
  } while (std::stol(frames[1]) < moved + 2 && std::chrono::steady_clock::now() < deadline);
}

void start(Player& player, const qvtest::TempDir& dir, const std::string& name,
           const std::string& service, int open_files = 0) {
  player.port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / name).string()},
                 {"HOME", (dir / name).string()},
                 {"QV_SHELL", std::to_string(player.port)},
                 {"QV_ONLINE_SERVICE", service}};
  options.unset = {"QV_LANGUAGE",  "APPIMAGE",      "QV_AGENT",     "QV_TRACE",    "QV_TEST_INPUT",
                   "QV_TEST_GIVE", "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"};
  options.working_directory = dir.path().string();
  options.limit = 180s;
  options.open_files = open_files;
  player.child = std::make_unique<qvtest::Child>(
      QUENLOR_PROGRAM,
      std::vector<std::string>{"--headless", "--turbo", "--skip-intro", "--data",
                               (dir / "tree").string()},
      options);
  ASSERT_TRUE(player.child->wait_for_output(
      "agent server: listening on 127.0.0.1:" + std::to_string(player.port), 30s))
      << player.child->err();
  ASSERT_TRUE(player.client.connect(player.port));
  const std::string state = until(player.client, "state", std::regex(R"("inGame":true)"));
  ASSERT_NE(state.find(R"("inGame":true)"), std::string::npos) << state;
}

// The agent's answer to a "leave" whose message goes to the service: at once, or once the floor's
// records connection, still opening on a busy machine, has opened.
constexpr const char* LEFT = R"({"ok":true,"cmd":"leave"})";
constexpr const char* LEFT_PENDING =
    R"({"ok":true,"cmd":"leave","sent":"pending","note":"the floor's connection to the online )"
    R"(service is still opening: the message goes out when it opens, and is told as not sent if )"
    R"(it never does"})";
bool left_for_the_service(const std::string& reply) { return reply == LEFT || reply == LEFT_PENDING; }

// The synthetic world and the two players' runs on one service.
struct Players {
  qvtest::TempDir dir;
  Player author, reader;
  explicit Players(const std::string& service) {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
    start(author, dir, "author", service);
    start(reader, dir, "reader", service);
  }
};

TEST(MessageBoard, LeftByOneReadAndRatedByAnotherWhoseAuthorIsTold) {
  qvtest::StandinService service;
  Players players(service.base());
  auto& [dir, author, reader] = players;

  // Off by default: no board, no floor.
  EXPECT_EQ(author.client.command("messages"),
            R"({"ok":true,"cmd":"messages","floor":0,"front":"clear","marks":[],"mine":[],)"
            R"("prompt":"","box":null,"notices":[]})");
  EXPECT_EQ(author.client.command("leave 15"),
            R"({"ok":false,"error":"not left: no floor entered, or an unknown template or word"})");

  ASSERT_EQ(author.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  std::string view = until(author.client, "messages", std::regex(R"("floor":[1-5],)"));
  std::smatch floor_match;
  ASSERT_TRUE(std::regex_search(view, floor_match, std::regex(R"("floor":([1-5]),)"))) << view;
  const std::uint32_t floor = std::stoul(floor_match[1]);
  move_to_10_12(author.client);
  EXPECT_EQ(author.client.command("leave 16"),
            R"({"ok":false,"error":"not left: no floor entered, or an unknown template or word"})");
  EXPECT_EQ(author.client.command("leave 256"),
            R"({"ok":false,"error":"a template is 0..255 and a word 0..65535"})");
  const std::string left = author.client.command("leave 15");
  EXPECT_TRUE(left_for_the_service(left)) << left;
  view = until(author.client, "messages", std::regex(R"("mine":\[0\])"));
  EXPECT_NE(view.find(R"({"x":10,"z":12,"kind":"mine","good":0,"rated":false})"), std::string::npos)
      << view;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (service.records(floor).empty() && std::chrono::steady_clock::now() < deadline) {
    author.client.command("messages");
  }
  ASSERT_EQ(service.records(floor).size(), 1u);

  // The reader turns the board on after the message was left, on the same floor.
  ASSERT_EQ(reader.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  view = until(reader.client, "messages", std::regex(R"("kind":"unread")"));
  ASSERT_NE(view.find(R"({"x":10,"z":12,"kind":"unread","good":0,"rated":false})"),
            std::string::npos)
      << view << reader.child->err();
  move_to_10_12(reader.client);
  view = until(reader.client, "messages", std::regex(R"("prompt":"READ MESSAGE")"));
  ASSERT_NE(view.find(R"("prompt":"READ MESSAGE")"), std::string::npos) << view;
  EXPECT_EQ(reader.client.command("press confirm").rfind(R"({"ok":true,"cmd":"press")", 0), 0u);
  view = until(reader.client, "messages", std::regex(R"("box":\{)"));
  EXPECT_NE(view.find(R"("box":{"status":"","choices":["LEAVE","GOOD"],"cursor":0})"),
            std::string::npos)
      << view;
  view = reader.client.command("messages");
  EXPECT_NE(view.find(R"("kind":"read")"), std::string::npos) << view;

  EXPECT_EQ(reader.client.command("press down").rfind(R"({"ok":true,"cmd":"press")", 0), 0u);
  until(reader.client, "messages", std::regex(R"("cursor":1)"));
  EXPECT_EQ(reader.client.command("press confirm").rfind(R"({"ok":true,"cmd":"press")", 0), 0u);
  view = until(reader.client, "messages", std::regex(R"("rated":true)"));
  EXPECT_NE(view.find(R"("box":{"status":"YOU FOUND IT GOOD","choices":["LEAVE"],"cursor":0})"),
            std::string::npos)
      << view;

  // The author's own list catches up within its 5-second refresh and the notice shows.
  view = until(author.client, "messages", std::regex(R"("notices":\["YOUR MESSAGE RATED GOOD"\])"));
  EXPECT_NE(view.find(R"("mine":[1])"), std::string::npos) << view;
  EXPECT_NE(view.find(R"("notices":["YOUR MESSAGE RATED GOOD"])"), std::string::npos) << view;

  for (Player* player : {&author, &reader}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    const qvtest::ProcessResult result = player->child->finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The service and the board speak the same records frames.
    EXPECT_EQ(result.err.find("ignoring a records frame"), std::string::npos) << result.err;
  }

  // The signing seed stays in its file: neither its hex nor its base64 form reaches the output.
  std::filesystem::path key;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "author")) {
    if (entry.path().filename() == "message_key") key = entry.path();
  }
  ASSERT_FALSE(key.empty());
  const std::string seed = qvtest::read_file(key);
  ASSERT_EQ(seed.size(), 32u);
  std::string hex;
  for (unsigned char c : seed)
    hex += "0123456789abcdef"[c >> 4] + std::string(1, "0123456789abcdef"[c & 15]);
  const std::string base64 =
      qo::base64_encode({reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()});
  const std::string output =
      author.child->out() + author.child->err() + qvtest::read_file(key.parent_path() / "qv.log");
  EXPECT_EQ(output.find(hex), std::string::npos);
  EXPECT_EQ(output.find(base64.substr(0, 40)), std::string::npos);
}

// A service that keeps no records: the reader can only learn the message from the author over
// their floor's mesh, where the author shows its own records to every peer that arrives.
TEST(MessageBoard, ReachesAnotherPlayerOnTheFloorThroughItsMesh) {
  qvtest::StandinOptions options;
  options.keeps_records = false;
  qvtest::StandinService service(options);
  Players players(service.base());
  auto& [dir, author, reader] = players;

  ASSERT_EQ(author.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  std::string view = until(author.client, "messages", std::regex(R"("floor":[1-5],)"));
  move_to_10_12(author.client);
  const std::string left = author.client.command("leave 15");
  EXPECT_TRUE(left_for_the_service(left)) << left;
  view = until(author.client, "messages", std::regex(R"("mine":\[0\])"));
  EXPECT_NE(view.find(R"({"x":10,"z":12,"kind":"mine","good":0,"rated":false})"), std::string::npos)
      << view;

  ASSERT_EQ(reader.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  view = until(reader.client, "messages", std::regex(R"("kind":"unread")"));
  EXPECT_NE(view.find(R"({"x":10,"z":12,"kind":"unread","good":0,"rated":false})"),
            std::string::npos)
      << view << reader.child->err() << author.child->err();

  for (Player* player : {&author, &reader}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    const qvtest::ProcessResult result = player->child->finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
}
// The service answers the first "mine" request with what a hostile one would send: refused
// records, an own record of the last serial whose signature does not hold, receipts for ratings
// never made and error texts that forge log lines and colour the terminal. The player still
// leaves a message under the honest serial, and the log holds only the program's own lines.
TEST(MessageBoard, AHostileServiceNeitherEndsPostingNorWritesTheLog) {
  qvtest::StandinService service;
  const std::string long_code(3000, 'C');
  service.script_next_mine([&](const qvtest::RecordsLedger::MineAsked& asked) {
    std::vector<qo::Record> refused;
    for (std::uint32_t n = 1; n <= 20; ++n) {
      refused.push_back(qvtest::unsigned_record(qvtest::record_signer(11).public_key(),
                                                asked.floor, n, n));
    }
    for (std::uint32_t n = 1; n <= 2; ++n) {
      qo::Record elsewhere = qvtest::signed_record(qvtest::record_signer(12), n);
      elsewhere.floor = asked.floor + 10;
      refused.push_back(qvtest::record_signer(12).sign(elsewhere, "qv1"));
    }
    std::vector<std::string> frames{
        qvtest::counted_frame("records", refused),
        qvtest::counted_frame(
            "mine", {qvtest::unsigned_record(asked.author, asked.floor, 3, 4294967295u)}, 7)};
    for (std::uint64_t n = 1; n <= 2000; ++n) frames.push_back(qvtest::rated_frame(n * 977, 1));
    frames.push_back(R"({"type":"error","code":"busy","message":)" +
                     qvtest::json_string("x\n[ONLINE] the floor's records closed: forged line\n"
                                         "[mods] found evil (enabled)") +
                     "}");
    frames.push_back(R"({"type":"error","code":")" + long_code + R"(","message":)" +
                     qvtest::json_string("a\xe2\x80\xae" "b\x1b[31mred\x07") + "}");
    return frames;
  });
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  Player player;
  start(player, dir, "player", service.base());

  ASSERT_EQ(player.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  std::string view = until(player.client, "messages", std::regex(R"("floor":[1-5],)"));
  std::smatch floor_match;
  ASSERT_TRUE(std::regex_search(view, floor_match, std::regex(R"("floor":([1-5]),)"))) << view;
  const std::uint32_t floor = std::stoul(floor_match[1]);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (player.child->err().find(long_code.substr(0, 64)) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    player.child->read_output(100ms);
  }
  ASSERT_NE(player.child->err().find(long_code.substr(0, 64)), std::string::npos)
      << player.child->err();

  move_to_10_12(player.client);
  EXPECT_EQ(player.client.command("leave 5 0"), LEFT);
  while (service.records(floor).empty() && std::chrono::steady_clock::now() < deadline) {
    player.client.command("messages");
  }
  ASSERT_EQ(service.records(floor).size(), 1u);
  EXPECT_EQ(service.records(floor)[0].record.serial, 1u);
  view = until(player.client, "messages", std::regex(R"("mine":\[0\])"));
  EXPECT_NE(view.find(R"("mine":[0])"), std::string::npos) << view;

  EXPECT_EQ(player.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = player.child->finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;

  std::filesystem::path key;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "player")) {
    if (entry.path().filename() == "message_key") key = entry.path();
  }
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(qvtest::read_file(key.string() + ".serial"), "1\n");
  EXPECT_FALSE(std::filesystem::exists(key.string() + ".rated"));

  const std::string log = qvtest::read_file(key.parent_path() / "qv.log");
  // The board's lines go to the standard error; nothing of the service's reaches either stream raw.
  for (const char* raw : {"\x1b", "\x07", "\xe2\x80\xae"}) {
    EXPECT_EQ(result.out.find(raw), std::string::npos) << raw;
  }
  for (const std::string* text : {&result.err, &log}) {
    EXPECT_NE(text->find("[ONLINE] the floor's records: refused 22 of 22 records in a \"records\" "
                         "frame: 20 with a signature that does not hold, 2 of another floor\n"),
              std::string::npos);
    EXPECT_NE(text->find("[ONLINE] the floor's records: refused 1 of 1 records in a \"mine\" frame: "
                         "1 with a signature that does not hold\n"),
              std::string::npos);
    EXPECT_NE(text->find("busy: x\\x0a[ONLINE] the floor's records closed: forged line\\x0a[mods] "
                         "found evil (enabled)\n"),
              std::string::npos);
    EXPECT_EQ(text->find("\n[ONLINE] the floor's records closed: forged line"), std::string::npos);
    EXPECT_EQ(text->find("\n[mods] found evil"), std::string::npos);
    EXPECT_EQ(text->find(long_code), std::string::npos);
    EXPECT_NE(text->find(": a\\xe2\\x80\\xaeb\\x1b[31mred\\x07\n"), std::string::npos);
    for (const char* raw : {"\x1b", "\x07", "\xe2\x80\xae"}) {
      EXPECT_EQ(text->find(raw), std::string::npos) << raw;
    }
  }
  // The unasked receipts are summed: a few lines that count all 2000.
  const auto [lines, times] = qvtest::summed_lines(result.err, "ignoring a \"rated\" receipt");
  EXPECT_LE(lines, 10u) << result.err;
  EXPECT_EQ(times, 2000u) << result.err;
}

// Turns the board on and gives its floor.
std::uint32_t board_floor(Player& player) {
  EXPECT_EQ(player.client.command("option online.messages true").rfind(R"({"ok":true)", 0), 0u);
  const std::string view = until(player.client, "messages", std::regex(R"("floor":[1-5],)"));
  std::smatch floor_match;
  EXPECT_TRUE(std::regex_search(view, floor_match, std::regex(R"("floor":([1-5]),)"))) << view;
  return floor_match.empty() ? 0 : std::stoul(floor_match[1]);
}

// Reads the child's output until its standard error holds `text` or 60 s pass.
bool wait_for_err(Player& player, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (player.child->err().find(text) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    player.child->read_output(100ms);
  }
  return player.child->err().find(text) != std::string::npos;
}

// The service connection of the player's board whose address holds `part`, waiting for it.
int connection_to(qvtest::StandinService& service, const std::string& part) {
  for (int count = 1; count <= 4; ++count) {
    if (!service.wait_for_connections(count, 60s)) break;
    for (int i = 0; i < count; ++i) {
      if (service.target(i).find(part) != std::string::npos) return i;
    }
  }
  return -1;
}

// A service on which the floor's records connection ends, by a close or by never answering the
// upgrade, before or after a message is left, or after it took the message and before it answered
// it: the message stays on the floor for its players, and the player, the agent and the log are
// told it did not reach the service, or may not have; while the connection is still opening the
// agent is told the message is pending.
TEST(MessageBoard, AMessageTheServiceMayNotHaveIsToldAsNotSent) {
  enum class End { ClosedBefore, NeverOpened, OpeningAtTheLeave, ClosedUnanswered };
  struct Case {
    const char* name;
    End end;
    const char* logged;  // the log's line on the message
  };
  const std::string not_sent =
      R"({"ok":true,"cmd":"leave","sent":false,"note":"the message did not reach the )"
      R"(online service: the floor's connection to it has closed; only the players on )"
      R"(the floor get it"})";
  const std::string timed_out =
      "[ONLINE] the floor's records closed: the service did not answer within 5 s\n";
  for (const Case& c : {Case{"closed by the service", End::ClosedBefore, "did not reach the online service"},
                        Case{"upgrade never answered", End::NeverOpened, "did not reach the online service"},
                        Case{"left while the upgrade waits", End::OpeningAtTheLeave,
                             "did not reach the online service"},
                        Case{"taken, then closed unanswered", End::ClosedUnanswered,
                             "may not have reached the online service"}}) {
    SCOPED_TRACE(c.name);
    qvtest::StandinOptions options;
    options.handshake = c.end == End::ClosedBefore || c.end == End::ClosedUnanswered;
    options.automatic = c.end != End::ClosedUnanswered;
    qvtest::StandinService service(options);
    qvtest::TempDir dir;
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
    Player player;
    start(player, dir, "player", service.base());
    const std::uint32_t floor = board_floor(player);
    const int records = options.handshake ? connection_to(service, "/records?") : -1;
    switch (c.end) {
      case End::ClosedBefore:
        ASSERT_GE(records, 0);
        service.close(records);
        ASSERT_TRUE(wait_for_err(player, "[ONLINE] the floor's records closed\n")) << player.child->err();
        break;
      case End::NeverOpened:
        ASSERT_TRUE(wait_for_err(player, timed_out)) << player.child->err();
        break;
      case End::OpeningAtTheLeave: {
        // Left where the player stands, at once; only a board that gave up on the upgrade before
        // the leave (its 5 s have passed, and its log says so) knows it is not sent.
        const std::string reply = player.client.command("leave 15");
        EXPECT_EQ(reply, player.child->err_now().find(timed_out) != std::string::npos ? not_sent
                                                                                     : LEFT_PENDING);
        break;
      }
      case End::ClosedUnanswered: {
        ASSERT_GE(records, 0);
        // The board's connection is open once it asks for the player's own records.
        const auto asked = service.next_frame(records, 60s);
        ASSERT_TRUE(asked && asked->find(R"("type":"mine")") != std::string::npos);
        move_to_10_12(player.client);
        EXPECT_EQ(player.client.command("leave 15"), LEFT);
        const auto posted = service.next_frame(records, 60s);
        ASSERT_TRUE(posted && posted->find(R"("type":"post")") != std::string::npos);
        service.close(records);
        break;
      }
    }
    if (c.end == End::ClosedBefore || c.end == End::NeverOpened) {
      move_to_10_12(player.client);
      const auto left_at = std::chrono::steady_clock::now();
      EXPECT_EQ(player.client.command("leave 15"), not_sent);
      const std::string view = player.client.command("messages");
      // The notice stays fully shown for 4 s from the leave.
      if (std::chrono::steady_clock::now() - left_at < 4s) {
        EXPECT_NE(view.find(R"("notices":["YOUR MESSAGE DID NOT REACH THE SERVICE"])"),
                  std::string::npos)
            << view;
      }
    } else {
      // Told once the board knows: shown fully for 4 s, and asked for far more often.
      const std::string view = until(player.client, "messages",
                                     std::regex(R"("notices":\["YOUR MESSAGE DID NOT REACH THE SERVICE"\])"));
      EXPECT_NE(view.find(R"("notices":["YOUR MESSAGE DID NOT REACH THE SERVICE"])"), std::string::npos)
          << view;
    }
    // Left at (10, 12), or where the player stood.
    const std::string view = until(player.client, "messages", std::regex(R"("kind":"mine")"));
    EXPECT_NE(view.find(c.end == End::OpeningAtTheLeave
                            ? R"("kind":"mine","good":0,"rated":false})"
                            : R"({"x":10,"z":12,"kind":"mine","good":0,"rated":false})"),
              std::string::npos)
        << view;
    EXPECT_TRUE(wait_for_err(player, c.logged));
    if (options.automatic) {
      EXPECT_TRUE(service.records(floor).empty());
    }

    EXPECT_EQ(player.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    const qvtest::ProcessResult result = player.child->finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(qvtest::summed_lines(result.err, c.logged).lines, 1u) << result.err;
  }
}

// Under the usual desktop limit of 1024 open files, a service welcomes the player onto the floor's
// mesh, hands it relay credentials and names 3000 peers joining: the mesh links no more peers than
// its places, says so on a few summed lines, and the program goes on answering and ends well.
TEST(MessageBoard, AJoinFloodOnTheFloorsMeshLinksOnlyItsPlaces) {
  qvtest::StandinService service({.automatic = false});
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  Player player;
  start(player, dir, "player", service.base(), 1024);
  board_floor(player);
  const int mesh = connection_to(service, "/mesh?");
  ASSERT_GE(mesh, 0);
  service.send(mesh, R"({"type":"welcome","protocol":1,"peer":"1000000000000001","peers":[]})");
  service.send(mesh, R"({"type":"turn","seconds":600,"iceServers":[]})");
  for (std::uint64_t n = 1; n <= 3000; ++n) {
    service.send(mesh, R"({"type":"join","peer":")" + qo::peer_hex(0x2000000000000000 + n) + "\"}");
  }
  // The summed line comes once the first second of ignored joins is over.
  ASSERT_TRUE(wait_for_err(player, "all the places there are (")) << player.child->err();
  const std::string state = until(player.client, "state", std::regex(R"("inGame":true)"));
  EXPECT_NE(state.find(R"("inGame":true)"), std::string::npos) << state;

  EXPECT_EQ(player.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = player.child->finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto [lines, times] = qvtest::summed_lines(result.err, "[ONLINE] ignoring 2");
  EXPECT_LE(lines, 10u) << result.err;
  EXPECT_EQ(times, 3000u - 15u) << result.err;
}
}  // namespace
