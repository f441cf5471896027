// tests/libquenlor/crash/crash_report_test.cpp: report folders written by crashes, aborts, terminations,
// soft reports and the hang watch, each in a child process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "libquenlor/src/crash/crash_report.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// The crash reporter starts this program again as its helper and window children.
std::vector<std::string> own_arguments() {
  // The kernel separates the arguments with null bytes, so the split below is at those. It is read
  // from here because s_child_mode is initialised before main(), with no argv at hand.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// Initialised before main(), so a copy started as helper or window child does that job and exits
// here. Without this the child would run the tests again instead of naming the frames.
const bool s_child_mode = [] {
  std::vector<std::string> args = own_arguments();
  if (args.size() < 2 || !args[1].starts_with("--quenlor-crash-")) return false;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  if (std::optional<int> status =
          quenlor::crash_helper_run(static_cast<int>(argv.size()), argv.data())) {
    // Ends at once, without the destructors of a program whose start-up is not finished.
    std::_Exit(*status);
  }
  if (auto request = quenlor::crash_window_request(static_cast<int>(argv.size()), argv.data())) {
    // In the tests the window child shows nothing and just ends with the code it was given.
    std::_Exit(request->code);
  }
  return true;
}();

void write_probe(quenlor::CrashWriter& out) { out.line("probe", 7); }
// Switched on inside a death test's statement, which runs in a child process, so the other tests
// keep it off.
bool s_fault_in_section = false;
// Without the attribute an undefined-behaviour sanitizer could step in at the null write before
// the signal does.
__attribute__((no_sanitize("undefined"))) void faulting_section(quenlor::CrashWriter& out) {
  out.text("before\n");
  // volatile keeps the compiler from dropping the write.
  if (s_fault_in_section) *static_cast<volatile int*>(nullptr) = 1;
}

bool install(const fs::path& folder) {
  quenlor::CrashConfig config;
  config.app = "QV1";
  config.folder = folder.string();
  config.build = "test build";
  // The section that can fault comes last, so the probe section is already written when it does.
  config.sections = {{"probe", write_probe}, {"late", faulting_section}};
  return quenlor::crash_install(std::move(config));
}

std::vector<fs::path> report_folders(const fs::path& root, const std::string& prefix) {
  std::vector<fs::path> found;
  // With an error code a missing folder gives an empty list instead of an exception; the hang test
  // looks before any report exists.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  // A folder is listed in no fixed order. Sorting by name gives a stable result, from which
  // wait_for_report() takes the last.
  std::sort(found.begin(), found.end());
  return found;
}

// A newline at the end gives no empty last line: "a", newline, "b", newline yields two lines.
// Blank lines in between are kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // When no newline is left, end - at is a huge number, which substr() cuts down to the rest of
    // the text.
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> headings(const std::string& report) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(report)) {
    if (line.starts_with("== ")) found.push_back(line);
  }
  return found;
}

// The body of one section, without its heading.
std::string section(const std::string& report, const std::string& heading) {
  // The newline belongs to the search, so a longer heading with the same beginning does not match.
  const std::size_t at = report.find(heading + "\n");
  if (at == std::string::npos) return "<missing>";
  const std::size_t start = at + heading.size() + 1;
  // Starts at the newline that closes the heading, so an empty section is found too. With "== a"
  // directly followed by "== b", start is 5, the match is at 4, and the length is 4 + 1 - 5 = 0.
  const std::size_t next = report.find("\n== ", start - 1);
  return report.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// Not inlined, like the other crash functions, so that each keeps a frame whose name the report
// can show.
__attribute__((noinline, no_sanitize("undefined"))) void crash_matrix_null_write() {
  *static_cast<volatile int*>(nullptr) = 1;
}
__attribute__((noinline)) void crash_matrix_abort() { std::abort(); }
__attribute__((noinline)) void crash_matrix_throw() { throw std::runtime_error("bad thing"); }
// noexcept turns the exception into std::terminate right here. Without it, the exception would
// travel on to whatever catches around the test's statement, and there would be no crash.
__attribute__((noinline)) void crash_matrix_uncaught() noexcept { crash_matrix_throw(); }
__attribute__((noinline)) void crash_matrix_terminate() { std::terminate(); }
// What GLib's fatal errors do: a breakpoint instruction, SIGTRAP without a debugger.
__attribute__((noinline)) void crash_matrix_breakpoint() { __asm__ volatile("int3"); }
// volatile, so the compiler cannot conclude that the recursion never ends and reshape it.
volatile bool s_keep_recursing = true;
__attribute__((noinline)) int crash_matrix_recurse(int depth) {
  // Makes every call use at least 512 bytes of stack that cannot be optimised away.
  volatile char frame[512];
  frame[depth % 512] = static_cast<char>(depth);
  // The addition after the call keeps it from being a tail call, which could become a loop that
  // never fills the stack.
  return s_keep_recursing ? crash_matrix_recurse(depth + 1) + frame[0] : 0;
}

// Runs in the child of a death test. Exit code 3 stands for a failed install and cannot be
// mistaken for the signal the tests wait for. Of the two files one exists and one does not, which
// gives both outcomes in the files section.
void prepare_child(const fs::path& root) {
  if (!install(root / "crashes")) std::_Exit(3);
  quenlor::crash_keep_file((root / "kept.txt").string());
  quenlor::crash_keep_file((root / "absent.txt").string());
  quenlor::crash_event("before the fault");
}

TEST(CrashReport, FaultsLeaveOneReportWithNamedFrames) {
  struct Case {
    const char* label;
    void (*fault)();
    int signal;
    std::string fault_line;
    std::string extra_line;  // a pattern for the line after the fault
    std::string function;
    // Holds for the cases that do not name a thread of their own; the abort on another thread
    // overrides it.
    std::string thread = "thread: the game's";
  };
  // The fifth column matches the line right after the fault: an address or a message where there
  // is one, otherwise directly the stack heading.
  const Case cases[] = {
      {"null write", crash_matrix_null_write, SIGSEGV,
       "fault: access violation (SIGSEGV) code: 0x1", "address: 0x0", "crash_matrix_null_write"},
      {"abort", crash_matrix_abort, SIGABRT, "fault: abort", "== stack", "crash_matrix_abort"},
      {"abort on another thread", [] { std::thread(crash_matrix_abort).join(); }, SIGABRT,
       "fault: abort", "== stack", "crash_matrix_abort", "thread: not the game's"},
      {"uncaught exception", [] { crash_matrix_uncaught(); }, SIGABRT, "fault: abort",
       "message: bad thing", "crash_matrix_uncaught"},
      {"stack overflow", [] { crash_matrix_recurse(0); }, SIGSEGV,
       "fault: stack overflow (SIGSEGV) code: 0x1", "address: 0x[0-9a-f]+", "crash_matrix_recurse"},
      {"terminate", crash_matrix_terminate, SIGABRT, "fault: abort",
       "message: std::terminate without an exception", "crash_matrix_terminate"},
      {"breakpoint", crash_matrix_breakpoint, SIGTRAP, "fault: exception (SIGTRAP) code: 0x80",
       "== stack", "crash_matrix_breakpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qvtest::TempDir dir;
    qvtest::write_file(dir / "kept.txt", "kept bytes");
    // The block runs in a child, which must still die by the signal of its fault: the reporter
    // writes the report and then lets the signal take its course. The files are read after the
    // child is gone, so the frames have to be named before it ends.
    EXPECT_EXIT(
        {
          prepare_child(dir.path());
          c.fault();
        },
        testing::KilledBySignal(c.signal), "QV1 crashed: report in .*/crashes/crash-");
    const std::vector<fs::path> reports = report_folders(dir / "crashes", "crash-");
    ASSERT_EQ(reports.size(), 1u);
    // The marker that crash_newest_unseen_report() looks for at a later start.
    EXPECT_TRUE(fs::exists(reports[0] / "unseen"));
    EXPECT_EQ(qvtest::read_file(reports[0] / "kept.txt"), "kept bytes");
    const std::string report = qvtest::read_file(reports[0] / "report.txt");
    const std::vector<std::string> lines = lines_of(report);
    // An assertion, because the checks below read up to lines[7].
    ASSERT_GE(lines.size(), 8u) << report;
    EXPECT_EQ(lines[0], "QV1 crash report");
    EXPECT_EQ(lines[1], "build: test build");
    EXPECT_EQ(lines[2], "binary: " + fs::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("pid: [0-9]+")));
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("time: [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} UTC")));
    EXPECT_EQ(lines[5], c.thread);
    EXPECT_EQ(lines[6], c.fault_line);
    EXPECT_TRUE(std::regex_match(lines[7], std::regex(c.extra_line))) << lines[7];
    const std::vector<std::string> expected_headings = {
        "== stack", "== registers", "== events (oldest first)", "== files", "== probe",
        "== late",  "== frames"};
    EXPECT_EQ(headings(report), expected_headings);
    const std::string stack = section(report, "== stack");
    EXPECT_NE(stack.find(c.function), std::string::npos) << stack;
    EXPECT_NE(stack.find("crash_report_test.cpp:"), std::string::npos) << stack;
    EXPECT_EQ(lines_of(section(report, "== registers")).size(), 17u);
    EXPECT_TRUE(section(report, "== registers").starts_with("rax: 0x"));
    EXPECT_EQ(section(report, "== events (oldest first)"), "before the fault\n");
    EXPECT_EQ(section(report, "== files"), "kept.txt (copied)\nabsent.txt (missing)\n");
    EXPECT_EQ(section(report, "== probe"), "probe: 7\n");
    // The raw frame lines stay in the report after naming: two addresses and an absolute module
    // path, the form the helper reads.
    EXPECT_TRUE(std::regex_search(section(report, "== frames"),
                                  std::regex("^#0 0x[0-9a-f]+ 0x[0-9a-f]+ /")));
  }
}

TEST(CrashReport, AFaultWhileReportingAddsNothing) {
  qvtest::TempDir dir;
  // The abort starts the report, and the last section then faults. The second fault ends the
  // process, so the signal is SIGSEGV and not SIGABRT.
  EXPECT_EXIT(
      {
        prepare_child(dir.path());
        s_fault_in_section = true;
        crash_matrix_abort();
      },
      testing::KilledBySignal(SIGSEGV), "");
  const std::vector<fs::path> reports = report_folders(dir / "crashes", "crash-");
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = qvtest::read_file(reports[0] / "report.txt");
  // The report stops at the heading. Even the "before" that the section wrote ahead of its fault
  // is not there, and neither is the frames section that would follow.
  EXPECT_TRUE(report.ends_with("== late\n")) << report;
}

// Gives the stack a known caller. The report has to begin with the callers and leave out
// crash_report_soft() itself.
__attribute__((noinline)) std::optional<std::string> soft_from_here(const std::string& what) {
  return quenlor::crash_report_soft(what);
}

TEST(CrashReport, SoftReportsKeepTheTrailAndStopAtEight) {
  qvtest::TempDir dir;
  // Padded to 1023 bytes in all, the longest path that is kept: with a folder of 20 bytes and one
  // slash, the name takes 1002. The file is never created, so it does not matter that the name is
  // too long for a file system.
  const std::string long_path =
      (dir / std::string(1023 - (dir.path().string().size() + 1), 'k')).string();
  ASSERT_EQ(long_path.size(), 1023u);
  // Each exit code names the step that failed: 4 for a report accepted before the install, 3 for
  // the install, 5 for a refusal among the first eight reports and 6 for a ninth that was
  // accepted.
  EXPECT_EXIT(
      {
        if (quenlor::crash_report_soft("too early")) std::_Exit(4);
        if (!install(dir / "crashes")) std::_Exit(3);
        for (int i = 0; i < 70; ++i) quenlor::crash_event("event " + std::to_string(i));
        quenlor::crash_event(std::string(200, 'x'));
        quenlor::crash_event("");
        quenlor::crash_keep_file(long_path);
        quenlor::crash_keep_file(long_path + "k");  // 1024 bytes: not kept
        for (int i = 0; i < 8; ++i) quenlor::crash_keep_file((dir / "absent.txt").string());
        for (int i = 0; i < 8; ++i) {
          if (!soft_from_here("QV_TEST_CRASH")) std::_Exit(5);
        }
        std::_Exit(soft_from_here("ninth") ? 6 : 0);
      },
      testing::ExitedWithCode(0), "QV1 soft fault: report in ");
  const std::vector<fs::path> reports = report_folders(dir / "crashes", "crash-");
  ASSERT_EQ(reports.size(), 8u);
  // Matches a folder name of date, time and one number with nothing after it, which picks out the
  // first of the eight reports.
  const std::regex first_name("crash-[0-9]{8}-[0-9]{6}-[0-9]+");
  const fs::path* first = nullptr;
  for (const fs::path& folder : reports) {
    if (std::regex_match(folder.filename().string(), first_name)) first = &folder;
    // Unlike a crash, a soft report leaves no marker, so it is not announced as unseen.
    EXPECT_FALSE(fs::exists(folder / "unseen"));
  }
  ASSERT_NE(first, nullptr);
  const std::string report = qvtest::read_file(*first / "report.txt");
  const std::vector<std::string> lines = lines_of(report);
  EXPECT_EQ(lines[5], "thread: the game's");
  EXPECT_EQ(lines[6], "fault: soft: QV_TEST_CRASH");
  // A soft report has no registers and no frames section; its stack is already named.
  const std::vector<std::string> expected_headings = {"== stack", "== events (oldest first)",
                                                      "== files", "== probe", "== late"};
  EXPECT_EQ(headings(report), expected_headings);
  const std::string stack = section(report, "== stack");
  EXPECT_TRUE(stack.starts_with("#0 ")) << stack;
  EXPECT_NE(stack.find("soft_from_here"), std::string::npos) << stack;
  EXPECT_EQ(stack.find("crash_report_soft"), std::string::npos) << stack;

  std::string events;
  // The trail keeps the last 64 events. 70 numbered ones, the long one, the empty one and the soft
  // report's own make 73, so the first 9 are gone and the trail begins at event 9. The long text
  // is cut to 120 bytes, and the empty one still takes a line.
  for (int i = 9; i < 70; ++i) events += "event " + std::to_string(i) + "\n";
  events += std::string(120, 'x') + "\n\nsoft: QV_TEST_CRASH\n";
  EXPECT_EQ(section(report, "== events (oldest first)"), events);
  std::string files = std::string(long_path.substr(long_path.rfind('/') + 1)) + " (missing)\n";
  // Eight files can be kept. The long path takes one place, so seven of the eight later requests
  // fit; the path of 1024 bytes took none.
  for (int i = 0; i < 7; ++i) files += "absent.txt (missing)\n";
  EXPECT_EQ(section(report, "== files"), files);
}

TEST(CrashReport, InstallLimitsThePathAndPrunesOldReports) {
  qvtest::TempDir dir;
  std::string folder = dir.path().string();
  // Padding can lengthen the path but not shorten it.
  if (folder.size() > 900) GTEST_SKIP() << "the temporary folder's path is already too long: " << folder;
  // Padded to 900 to 901 bytes whatever the temporary folder's own length.
  while (folder.size() < 900) folder += "/" + std::string(std::min<std::size_t>(100, 900 - folder.size()), 'd');
  // Brings the path to 959 bytes whichever length the loop ended at: 900 + 1 + 58 or 901 + 1 + 57.
  // One byte more is refused below.
  const std::string fits = folder + "/" + std::string(958 - folder.size(), 'f');
  ASSERT_EQ(fits.size(), 959u);
  EXPECT_EXIT(std::_Exit(install(fits) ? 0 : 1), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(install(fits + "g") ? 0 : 1), testing::ExitedWithCode(1),
              "the report folder's path is too long");

  const fs::path crashes = dir / "crashes";
  const auto now = fs::file_time_type::clock::now();
  // 23 reports, the first the oldest at 100 hours and each next one an hour younger. The two kinds
  // alternate, so the limit of 20 has to count them together, and the first three must go.
  for (int i = 0; i < 23; ++i) {
    const fs::path report = crashes / ((i % 2 ? "crash-" : "hang-") + std::to_string(100 + i));
    fs::create_directories(report);
    fs::last_write_time(report, now - std::chrono::hours(100 - i));
  }
  // More than 20 folders of another name, which pruning must neither count nor remove.
  for (int i = 0; i < 30; ++i) fs::create_directories(crashes / ("other-" + std::to_string(i)));
  // Installed in a child, so the signal handlers do not stay in the test program.
  EXPECT_EXIT(std::_Exit(install(crashes) ? 0 : 1), testing::ExitedWithCode(0), "");
  const std::size_t kept =
      report_folders(crashes, "crash-").size() + report_folders(crashes, "hang-").size();
  EXPECT_EQ(kept, 20u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(fs::exists(crashes / ((i % 2 ? "crash-" : "hang-") + std::to_string(100 + i))));
  }
  EXPECT_EQ(report_folders(crashes, "other-").size(), 30u);
}

TEST(CrashReport, FindsTheNewestUnseenReportAndClearsEveryMarkerOnceSeen) {
  qvtest::TempDir dir;
  const fs::path crashes = dir / "crashes";
  const auto now = fs::file_time_type::clock::now();
  // The ages are 10, 7 and 4 hours. The youngest has no marker, so the answer must be hang-new and
  // not simply the newest folder.
  const char* names[] = {"crash-old", "hang-new", "crash-seen"};
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(crashes / names[i]);
    // Written before the folder's time is set, because creating a file in a folder changes the
    // folder's time to now.
    if (i < 2) qvtest::write_file(crashes / names[i] / "unseen", "");
    fs::last_write_time(crashes / names[i], now - std::chrono::hours(10 - i * 3));
  }
  EXPECT_EXIT(
      {
        if (!install(crashes)) std::_Exit(3);
        // Found again until the player was told of it.
        const std::string newest = (crashes / "hang-new").string();
        if (quenlor::crash_newest_unseen_report() != newest) std::_Exit(1);
        if (quenlor::crash_newest_unseen_report() != newest) std::_Exit(2);
        quenlor::crash_reports_seen();
        std::_Exit(quenlor::crash_newest_unseen_report() ? 4 : 0);
      },
      testing::ExitedWithCode(0), "");
  // The older report is cleared as well, though it was never the one returned.
  EXPECT_FALSE(fs::exists(crashes / "crash-old" / "unseen"));
  EXPECT_FALSE(fs::exists(crashes / "hang-new" / "unseen"));
}

// The kind is read from the last part of the path and needs the hyphen, so a parent folder named
// hang-x does not count. In the address, backslashes become slashes, a drive letter gets a slash
// in front, and blanks and bytes beyond ASCII are percent-encoded.
TEST(CrashReport, KindsAndFileAddresses) {
  using quenlor::CrashReportKind;
  EXPECT_EQ(quenlor::crash_report_kind("/a/crashes/hang-20260101-000000-1"), CrashReportKind::Hang);
  EXPECT_EQ(quenlor::crash_report_kind("C:\\x\\hang-"), CrashReportKind::Hang);
  EXPECT_EQ(quenlor::crash_report_kind("/a/hang"), CrashReportKind::Crash);
  EXPECT_EQ(quenlor::crash_report_kind("/hang-x/crash-1"), CrashReportKind::Crash);
  EXPECT_EQ(quenlor::crash_file_url("/home/a b/crash-1"), "file:///home/a%20b/crash-1");
  EXPECT_EQ(quenlor::crash_file_url(""), "file:///");
  EXPECT_EQ(quenlor::crash_file_url("C:\\Users\\\xc3\xa9"), "file:///C:/Users/%C3%A9");
}

// Polls the file until `done` accepts it; the game thread stays busy meanwhile.
bool wait_for_report(const fs::path& root, const std::function<bool(const std::string&)>& done) {
  // Ends the wait if no report comes, so the child exits with its own code instead of hanging the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<fs::path> reports = report_folders(root, "hang-");
    // The test for an empty list comes first, because back() on one is undefined.
    if (!reports.empty() && done(qvtest::read_file(reports.back() / "report.txt"))) return true;
  }
  return false;
}

TEST(CrashReport, HangWatchReportsASilenceAndItsRecovery) {
  qvtest::TempDir dir;
  const fs::path crashes = dir / "crashes";
  // The whole course runs in the child: its thread beats once and falls silent for longer than
  // 1000 ms, the watch reports it, and a second beat must add the recovery. A second start of the
  // watch has to be refused.
  EXPECT_EXIT(
      {
        if (!install(crashes)) std::_Exit(3);
        if (!quenlor::crash_hang_watch_start(1000)) std::_Exit(4);
        if (quenlor::crash_hang_watch_start(1000)) std::_Exit(5);
        quenlor::crash_hang_beat();
        if (!wait_for_report(crashes, [](const std::string& report) {
              // Files are the last section before a recovery, and the placeholder disappears once
              // the frames are named. Waiting for both keeps the next beat from coming while the
              // report is still being rewritten.
              return report.find("== files") != std::string::npos &&
                     report.find("(not named") == std::string::npos;
            })) {
          std::_Exit(6);
        }
        quenlor::crash_hang_beat();
        if (!wait_for_report(crashes, [](const std::string& report) {
              return report.find("== recovered") != std::string::npos;
            })) {
          std::_Exit(7);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "QV1 stopped responding: report in .*QV1 responding again");
  const std::vector<fs::path> reports = report_folders(crashes, "hang-");
  ASSERT_EQ(reports.size(), 1u);
  // A hang that recovered leaves no marker behind.
  EXPECT_FALSE(fs::exists(reports[0] / "unseen"));
  const std::string report = qvtest::read_file(reports[0] / "report.txt");
  const std::vector<std::string> lines = lines_of(report);
  EXPECT_EQ(lines[5], "thread: the game's");
  EXPECT_EQ(
      lines[6],
      "fault: hang: no frame for 1 s (the window may only have been held, as when it is dragged)");
  // Here the files come after the frames, while a crash report lists them before its own sections.
  const std::vector<std::string> expected_headings = {
      "== stack", "== registers", "== events (oldest first)", "== probe", "== late", "== frames",
      "== files", "== recovered"};
  EXPECT_EQ(headings(report), expected_headings);
  // The stack must be that of the silent thread, which was busy in wait_for_report(), and not that
  // of the watch.
  EXPECT_NE(section(report, "== stack").find("wait_for_report"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("== recovered\nframes came back after 1 s\n")) << report;
}
}  // namespace
