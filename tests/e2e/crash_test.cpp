// tests/e2e/crash_test.cpp: the real program's log capture, crash reports, child modes and telling.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "port/ext/core/build_revision.h"
#include "port/platform/host/command_line.h"
#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
using namespace std::chrono_literals;

// A message box could really show under a display server; without one it fails at once.
qvtest::ProcessOptions isolated(const qvtest::TempDir& dir) {
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "xdg").string()}, {"HOME", dir.path().string()}};
  options.unset = {"QV_LANGUAGE",     "APPIMAGE", "DISPLAY",      "WAYLAND_DISPLAY",
                   "QV_CRASH_WINDOW", "QV_HANG",  "QV_TEST_CRASH"};
  options.working_directory = dir.path().string();
  return options;
}

fs::path user_folder(const qvtest::TempDir& dir) { return dir / "xdg" / "Quenlor" / "Quenlor1"; }

std::vector<std::string> headless(const qvtest::TempDir& dir) {
  return {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()};
}

std::vector<fs::path> reports(const qvtest::TempDir& dir) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(user_folder(dir) / "crashes", error)) {
    found.push_back(entry.path());
  }
  return found;
}

// Sends `number` to a headless run on the world in `dir` once it plays; the run must end by that
// signal with the crash line. The reports it left.
std::vector<fs::path> reports_after_signal(const qvtest::TempDir& dir, const qvtest::ProcessOptions& options,
                                           int number) {
  qvtest::Child child(QUENLOR_PROGRAM, headless(dir), options);
  EXPECT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
  child.signal(number);
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.signal, number);
  EXPECT_TRUE(std::regex_search(result.err, std::regex("QV1 crashed: report in .*/crashes/crash-")))
      << result.err;
  return reports(dir);
}

TEST(Crash, OutputReachesTheStreamsAndTheLogRewrittenEachStart) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  for (int run = 0; run < 2; ++run) {
    qvtest::Child child(QUENLOR_PROGRAM, headless(dir), isolated(dir));
    ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
    child.signal(SIGTERM);
    const qvtest::ProcessResult result = child.finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  const fs::path log = user_folder(dir) / "qv.log";
  const std::string text = qvtest::read_file(log);
  EXPECT_EQ(text.find("Starting Qerenvald (English v1.0).\n"),
            text.rfind("Starting Qerenvald (English v1.0).\n"));
  EXPECT_NE(text.find("Starting Qerenvald (English v1.0).\n"), std::string::npos) << text;
  struct stat info = {};
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Standard error still reaches its own stream after capture started.
  const qvtest::ProcessResult usage = qvtest::run_quenlor({"--what"}, isolated(dir));
  const std::string refused = "Unknown option \"--what\".\n" + std::string(qv::USAGE_TEXT);
  EXPECT_EQ(usage.err, refused);
  EXPECT_EQ(qvtest::read_file(log), refused);
}

TEST(Crash, AFaultLeavesANamedReportAndTheNextStartTellsOfIt) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = isolated(dir);
  options.env["QV_TEST_SECRET_TOKEN"] = "hidden";
  options.env["QV_TEST_ADDRESS"] = "https://someone:pw@example.invalid/room";
  const std::vector<fs::path> found = reports_after_signal(dir, options, SIGSEGV);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(fs::exists(found[0] / "unseen"));
  const std::string report = qvtest::read_file(found[0] / "report.txt");
  const std::string build = std::string("\nbuild: ") + QUENLOR_VERSION + " " + qv::ext::build_revision() + " " +
                            QUENLOR_TEST_BUILD_TYPE + "\n";
  EXPECT_NE(report.find(build), std::string::npos) << report;
  EXPECT_NE(report.find("\nfault: access violation (SIGSEGV) code: 0x0\n"), std::string::npos);
  EXPECT_NE(report.find("== stack\n#0 "), std::string::npos) << report;
  // The fault may land before or after the play session takes the input context.
  EXPECT_TRUE(std::regex_search(
      report, std::regex("\n== game\ncontext: (opening|gameplay)\nlanguage: English v1.0\n")))
      << report;
  EXPECT_NE(report.find("\n== files\nqv.log (copied)\n"), std::string::npos);
  EXPECT_NE(report.find("QV_TEST_SECRET_TOKEN=***\n"), std::string::npos);
  EXPECT_NE(report.find("QV_TEST_ADDRESS=https://***@example.invalid/room\n"), std::string::npos);
  EXPECT_EQ(report.find("HOME="), std::string::npos);
  EXPECT_NE(qvtest::read_file(found[0] / "qv.log").find("Starting Qerenvald"), std::string::npos);

  // A start that leaves the window off and one that cannot show it: the report stays unseen for a
  // start that can.
  qvtest::write_file(dir / "japanese" / "GAME.EXE", "x");
  const std::vector<std::string> stops = {"--data", (dir / "japanese").string(), "--english-patch",
                                          (dir / "missing.ppf").string()};
  options.env["QV_CRASH_WINDOW"] = "0";
  qvtest::ProcessResult quiet = qvtest::run_quenlor(stops, options);
  EXPECT_EQ(quiet.err.find("[crash]"), std::string::npos) << quiet.err;
  EXPECT_TRUE(fs::exists(found[0] / "unseen"));
  options.env.erase("QV_CRASH_WINDOW");
  qvtest::ProcessResult told = qvtest::run_quenlor(stops, options);
  EXPECT_NE(told.err.find("[crash] cannot show the crash window: "), std::string::npos) << told.err;
  EXPECT_TRUE(fs::exists(found[0] / "unseen"));
}

// GLib ends the process with SIGTRAP on its fatal errors (a library's, on a thread of its own).
TEST(Crash, ATrapSignalLeavesAReport) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::vector<fs::path> found = reports_after_signal(dir, isolated(dir), SIGTRAP);
  ASSERT_EQ(found.size(), 1u);
  const std::string report = qvtest::read_file(found[0] / "report.txt");
  EXPECT_NE(report.find("\nfault: exception (SIGTRAP) code: 0x0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("== stack\n#0 "), std::string::npos) << report;
}

// A sanitizer's report, written just before the sanitizer ends the process without its exit
// handlers, still reaches standard error and the log.
TEST(Crash, ASanitizerReportReachesTheStreamAndTheLog) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the program is built without sanitizers";
#endif
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = isolated(dir);
  qvtest::skip_leak_checks(options);
  // The summary is the report's last write, just before the process ends.
  options.env["UBSAN_OPTIONS"] = "print_stacktrace=1:print_summary=1:halt_on_error=1";
  options.env["QV_TEST_CRASH"] = "overflow";
  const qvtest::ProcessResult result = qvtest::run_quenlor(headless(dir), options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.signal, 0);
  const std::string report = "runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'";
  const std::string summary = "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior ";
  for (const std::string& text : {result.err, qvtest::read_file(user_folder(dir) / "qv.log")}) {
    EXPECT_NE(text.find(report), std::string::npos) << text;
    EXPECT_NE(text.find(summary), std::string::npos) << text;
  }
}

TEST(Crash, ChildModes) {
  qvtest::TempDir dir;
  fs::create_directories(dir / "crash-1");
  qvtest::write_file(dir / "crash-1" / "unseen", "");
  const qvtest::ProcessResult window = qvtest::run_quenlor(
      {"--quenlor-crash-window", (dir / "crash-1").string(), "7"}, isolated(dir));
  EXPECT_EQ(window.exit_code, 7);
  EXPECT_NE(window.err.find("[crash] cannot show the crash window: "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "crash-1" / "unseen"));  // not shown, so not seen

  const qvtest::ProcessResult helper =
      qvtest::run_quenlor({"--quenlor-crash-helper", "missing.txt"}, isolated(dir));
  EXPECT_EQ(helper.exit_code, 1);
  EXPECT_EQ(helper.err, "[crash] cannot read missing.txt\n");

  // Not the children's argument lists: the ordinary command line refuses them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--quenlor-crash-helper"},
        std::vector<std::string>{"--quenlor-crash-window", "a", "1", "2"}}) {
    const qvtest::ProcessResult normal = qvtest::run_quenlor(args, isolated(dir));
    EXPECT_EQ(normal.exit_code, 1);
    EXPECT_EQ(normal.err, "Unknown option \"" + args[0] + "\".\n" + qv::USAGE_TEXT);
  }
}
}  // namespace
