// tests/e2e/agent_shell_test.cpp: the real program driven headless through its agent shell, its beacon, state traces and their comparison.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

qvtest::ProcessOptions program_options(const qvtest::TempDir& dir) {
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()}, {"HOME", dir.path().string()}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_SHELL", "QV_AGENT", "QV_TRACE", "QV_FLOOR_TRACE", "QV_FLOOR_DUMP",
                   "QV_TEST_INPUT", "QV_TEST_GIVE", "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"};
  options.working_directory = dir.path().string();
  return options;
}

std::string program() { return QUENLOR_PROGRAM; }

TEST(AgentShell, DrivesTheHeadlessGameAndQuits) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = program_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_AGENT"] = "yes";
  qvtest::Child child(program(), {"--headless", "--skip-intro", "--data", (dir / "tree").string()}, options);
  ASSERT_TRUE(child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  EXPECT_NE(child.out().find("[QV1-AGENT] beacon on\n"), std::string::npos);

  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  const std::string help = client.command("HELP");
  EXPECT_EQ(help.rfind(R"({"ok":true,"cmd":"help","commands":["state - the player and phase as JSON",)", 0), 0u)
      << help;
  EXPECT_NE(help.find("strafe_left strafe_right look_up look_down attack magic confirm back start select\""),
            std::string::npos);
  EXPECT_NE(help.find(R"("quit - exit the game","help - this list"]})"), std::string::npos);

  const std::regex state_reply(
      R"re(\{"ok":true,"cmd":"state","state":\{"context":"(opening|gameplay|menu|scripted)","inGame":(true|false),"clockMs":(\d+),"frames":(\d+).*\}\})re");
  std::smatch first;
  const std::string first_state = client.command("state");
  ASSERT_TRUE(std::regex_match(first_state, first, state_reply)) << first_state;

  EXPECT_EQ(client.command("press up+attack 300"), R"({"ok":true,"cmd":"press","button":"up+attack","holdMs":300})");
  EXPECT_EQ(client.command("press UP"), R"({"ok":false,"error":"no such button 'UP'; try help"})");
  EXPECT_EQ(client.command("press up 0"), R"({"ok":false,"error":"holdMs must be 1..600000"})");
  EXPECT_EQ(client.command("release"), R"({"ok":true,"cmd":"release"})");
  // Replies stay valid UTF-8 JSON whatever bytes a command holds: a byte that is not part of UTF-8
  // comes back as U+FFFD, and UTF-8 as it was sent.
  EXPECT_EQ(client.command("frob\xff\xc3"),
            R"({"ok":false,"error":"unknown command 'frob\ufffd\ufffd'; try help"})");
  EXPECT_EQ(client.command("press up+\xe9t\xc3\xa9"),
            "{\"ok\":false,\"error\":\"no such button '\\ufffdt\xc3\xa9'; try help\"}");
  EXPECT_EQ(client.command("option \xed\xa0\x80"),
            R"({"ok":false,"error":"\ufffd\ufffd\ufffd: no such option"})");

  // The game thread keeps polling: frames are presented and the clock runs between two views.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::smatch later;
  std::string later_state;
  do {
    later_state = client.command("state");
    ASSERT_TRUE(std::regex_match(later_state, later, state_reply)) << later_state;
  } while (std::stoull(later[4]) <= std::stoull(first[4]) && std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(std::stoull(later[4]), std::stoull(first[4]));
  EXPECT_GE(std::stoull(later[3]), std::stoull(first[3]));

  // Held forward through the shell once the opening scene has ended, the new game's player walks
  // along z and keeps x.
  const std::regex playing(R"re("context":"gameplay","inGame":true.*"pos":\[(-?\d+),(-?\d+),(-?\d+)\])re");
  std::smatch before, after;
  std::string start, reply;
  const auto play_deadline = std::chrono::steady_clock::now() + 30s;
  do {
    start = client.command("state");
  } while (!std::regex_search(start, before, playing) && std::chrono::steady_clock::now() < play_deadline);
  ASSERT_TRUE(std::regex_search(start, before, playing)) << start;
  EXPECT_EQ(client.command("press up 400"), R"({"ok":true,"cmd":"press","button":"up","holdMs":400})");
  const auto walk_deadline = std::chrono::steady_clock::now() + 20s;
  do {
    reply = client.command("state");
    ASSERT_TRUE(std::regex_search(reply, after, playing)) << reply;
  } while (std::stoi(after[3]) < std::stoi(before[3]) + 1000 && std::chrono::steady_clock::now() < walk_deadline);
  EXPECT_GE(std::stoi(after[3]), std::stoi(before[3]) + 1000) << reply;
  EXPECT_EQ(after[1], before[1]) << reply;

  // A press far shorter than the time between two pad reads still reaches one read: the player
  // takes a step.
  // The player stands still first: the same place across several frames.
  const auto still_deadline = std::chrono::steady_clock::now() + 20s;
  const auto place_and_frames = [&](int& z, unsigned long long& frames) {
    const std::string view = client.command("state");
    std::smatch place, counts;
    if (!std::regex_search(view, place, playing) || !std::regex_match(view, counts, state_reply)) return false;
    z = std::stoi(place[3]);
    frames = std::stoull(counts[4]);
    return true;
  };
  int still_z = 0;
  bool still = false;
  while (!still && std::chrono::steady_clock::now() < still_deadline) {
    int z = 0, later_z = 0;
    unsigned long long frames = 0, later_frames = 0;
    ASSERT_TRUE(place_and_frames(z, frames));
    do {
      ASSERT_TRUE(place_and_frames(later_z, later_frames));
    } while (later_frames < frames + 8 && std::chrono::steady_clock::now() < still_deadline);
    still = later_z == z;
    still_z = later_z;
  }
  ASSERT_TRUE(still);
  EXPECT_EQ(client.command("press up 1"), R"({"ok":true,"cmd":"press","button":"up","holdMs":1})");
  const auto tap_deadline = std::chrono::steady_clock::now() + 20s;
  do {
    reply = client.command("state");
    ASSERT_TRUE(std::regex_search(reply, after, playing)) << reply;
  } while (std::stoi(after[3]) <= still_z && std::chrono::steady_clock::now() < tap_deadline);
  EXPECT_GT(std::stoi(after[3]), still_z) << reply;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("[QV1-AGENT] {\"context\":"), std::string::npos);
}

// A QV_SHELL value that is no port and no switch word starts the game without a shell, and says so
// in one line; a value that says off says nothing. Each run is ended once the game has started.
TEST(AgentShell, AnUnreadableShellValueIsReported) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const struct {
    const char* value;
    bool told;
  } cases[] = {{"abc", true}, {"70000", true}, {"-5", true}, {"off", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    qvtest::ProcessOptions options = program_options(dir);
    options.env["QV_SHELL"] = c.value;
    qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--skip-intro", "--data", (dir / "tree").string()},
                        options);
    EXPECT_TRUE(child.wait_for_output("Starting Qerenvald", 30s)) << child.err_now();
    child.signal(SIGTERM);
    const qvtest::ProcessResult result = child.finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string line = std::string("[QV1] agent server: the shell is off: QV_SHELL \"") + c.value +
                             "\" is neither on, off nor a port from 1 to 65535\n";
    EXPECT_EQ(result.err.find(line) != std::string::npos, c.told) << result.err;
    EXPECT_EQ(result.err.find("agent server") != std::string::npos, c.told) << result.err;
    EXPECT_EQ(result.out.find("listening"), std::string::npos);
  }
}

// One client sends a flood of commands and never reads the replies, until the program's send to
// it is stuck; "quit" from another client still ends the program at once.
TEST(AgentShell, QuitsWhileAClientDoesNotRead) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = program_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  qvtest::Child child(program(), {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  ASSERT_TRUE(child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  qvtest::AgentClient deaf, client;
  ASSERT_TRUE(deaf.connect(port));
  ASSERT_TRUE(client.connect(port));
  std::string flood;
  for (int i = 0; i < 5000; ++i) flood += "help\n";
  ASSERT_TRUE(deaf.send_text(flood));
  // The replies the flood's client leaves unread pile up in the program's socket until no more
  // fit: the amount stays the same while the game thread keeps answering the other client.
  long unsent = 0;
  int unchanged = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (unchanged < 20 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(client.command("release"), R"({"ok":true,"cmd":"release"})");
    const long now = qvtest::loopback_unsent_bytes(port, deaf.local_port()).value_or(0);
    unchanged = now > 0 && now == unsent ? unchanged + 1 : 0;
    unsent = now;
  }
  ASSERT_EQ(unchanged, 20) << unsent;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(10s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST(AgentShell, ComparesTraces) {
  qvtest::TempDir dir;
  const std::string header = "# quenlor-trace 1\nregions random player\n";
  const std::string line1 = "1 2 00000000000000aa 00000000000000bb\n";
  qvtest::write_file(dir / "a", header + line1 + "2 4 00000000000000aa 00000000000000bb\n");
  qvtest::write_file(dir / "b", header + line1 + "2 4 00000000000000aa 00000000000000bc\n");
  qvtest::write_file(dir / "c", "# quenlor-trace 1\nregions random\n");
  qvtest::write_file(dir / "short", header + line1);
  qvtest::write_file(dir / "empty", header);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* a;
    const char* b;
    int status;
    std::string line;
  } cases[] = {
      {"a", "a", 0, "{\"ok\":true,\"equal\":true,\"updates\":2,\"updatesA\":2,\"updatesB\":2}\n"},
      {"a", "b", 1,
       "{\"ok\":true,\"equal\":false,\"updates\":2,\"updatesA\":2,\"updatesB\":2,\"update\":2,\"tickA\":4,"
       "\"tickB\":4,\"region\":\"player\"}\n"},
      // One trace the start of the other is equal; the counts show the one that stopped early.
      {"a", "short", 0, "{\"ok\":true,\"equal\":true,\"updates\":1,\"updatesA\":2,\"updatesB\":1}\n"},
      {"a", "empty", 0, "{\"ok\":true,\"equal\":true,\"updates\":0,\"updatesA\":2,\"updatesB\":0}\n"},
      {"a", "c", 2, "{\"ok\":false,\"error\":\"cannot read both traces, or their regions differ\"}\n"},
      {"a", "missing", 2, "{\"ok\":false,\"error\":\"cannot read both traces, or their regions differ\"}\n"},
      {"a", "fifo", 2, "{\"ok\":false,\"error\":\"" + (dir / "fifo").string() + " is not a regular file\"}\n"},
      {".", "a", 2, "{\"ok\":false,\"error\":\"" + (dir / ".").string() + " is not a regular file\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    qvtest::ProcessOptions options = program_options(dir);
    options.limit = std::chrono::seconds(20);  // a trace that is a pipe must not be waited on
    const qvtest::ProcessResult result =
        qvtest::run_quenlor({"--compare-traces", (dir / c.a).string(), (dir / c.b).string()}, options);
    EXPECT_EQ(result.exit_code, c.status) << result.err;
    EXPECT_EQ(result.out, c.line);
  }
}

// Two runs with the same scripted input write the same trace, and other input parts them at the
// player; the first run also dumps the floor's regions at its third update into the working folder.
TEST(AgentShell, TraceOfAHeadlessRun) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = program_options(dir);
  options.env["QV_CAPTURE"] = (dir / "play.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = "150";
  options.env["QV_TEST_INPUT"] = "40:up:30,60:left:20,70:attack:5";
  const std::vector<std::string> args = {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()};
  for (const char* name : {"one.trace", "two.trace", "other.trace"}) {
    options.env["QV_TRACE"] = (dir / name).string();
    if (name == std::string("other.trace")) options.env["QV_TEST_INPUT"] = "40:down:30";
    if (name == std::string("one.trace")) options.env["QV_FLOOR_DUMP"] = "3";
    else options.env.erase("QV_FLOOR_DUMP");
    const qvtest::ProcessResult run = qvtest::run_quenlor(args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string trace = qvtest::read_file(dir / name);
    EXPECT_EQ(trace.rfind("# quenlor-trace 1\nregions random player actors effects map_events map_objects items\n", 0), 0u);
    EXPECT_NE(trace.find("\n90 "), std::string::npos) << "too few updates traced";
  }
  const qvtest::ProcessResult compared = qvtest::run_quenlor(
      {"--compare-traces", (dir / "one.trace").string(), (dir / "two.trace").string()}, program_options(dir));
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
  const qvtest::ProcessResult other = qvtest::run_quenlor(
      {"--compare-traces", (dir / "one.trace").string(), (dir / "other.trace").string()}, program_options(dir));
  EXPECT_EQ(other.exit_code, 1) << other.out;
  EXPECT_NE(other.out.find("\"region\":\"player\"}"), std::string::npos) << other.out;
  for (const char* region : {"random", "player", "actors", "effects", "map_events", "map_objects", "grids", "items"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("floor.3.") + region))) << region;
  EXPECT_EQ(std::filesystem::file_size(dir / "floor.3.grids"), 50030u);

  options.env["QV_TRACE"] = (dir / "missing" / "t.trace").string();
  options.env["QV_FLOOR_TRACE"] = (dir / "missing" / "f.trace").string();
  const qvtest::ProcessResult untraced = qvtest::run_quenlor(args, options);
  EXPECT_EQ(untraced.exit_code, 0);
  EXPECT_NE(untraced.err.find("[QV1] floor trace: cannot write " + (dir / "missing" / "f.trace").string() + "\n"),
            std::string::npos);
  EXPECT_NE(untraced.err.find("[QV1] trace: cannot write " + (dir / "missing" / "t.trace").string() + "\n"),
            std::string::npos);
}
}  // namespace
