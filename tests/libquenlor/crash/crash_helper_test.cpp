// tests/libquenlor/crash/crash_helper_test.cpp: the helper child's naming of frames and the child modes'
// arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libquenlor/src/crash/crash_internal.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quenlor::crash_detail;

namespace {
// Runs the crash reporter's helper inside the test, on reports written by hand: it reads the
// frames section and replaces the stack section with names and source lines. run_with() builds the
// child's command line; it gives no value when the arguments are not the helper's, and otherwise
// the exit status. helper_target() is kept from being inlined so that its address lies in a
// function of its own, which the first test expects to see named. The later tests cover refusals,
// the parsing helpers and the window child's arguments.
__attribute__((noinline)) int helper_target(int x) { return x * 3 + 1; }

std::optional<int> run_with(std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers lead into args, which is this function's own copy and lives until the call
  // returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  return quenlor::crash_helper_run(static_cast<int>(argv.size()), argv.data());
}

std::string hex(std::uint64_t value) {
  char text[24];
  // Writes a lower-case 0x, the one prefix that parse_hex() accepts.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

TEST(CrashHelper, NamesOwnFramesAndChangesOnlyTheStack) {
  qvtest::TempDir dir;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // Four bytes into the function, since a frame's address normally points inside the code and not
  // at its first byte.
  const std::uint64_t address = reinterpret_cast<std::uint64_t>(&helper_target) + 4;
  std::uint64_t start = 0;
  const char* module = nullptr;
  // Fills in where the module begins in memory; address - start is the second number of the frame
  // line.
  ASSERT_TRUE(platform_module_of(address, start, module));
  // head and tail must come through byte for byte; the text between them is all that the helper
  // may change.
  const std::string head = "QV1 crash report\nbuild: b\nbinary: " + self + "\npid: 1\n";
  // Frame 0 is the usable one. The other lines each break the format in some way, with a capital
  // 0X, no module path, no second number, no frame at all or a digit that is not hex, and must be
  // skipped without failing the run.
  const std::string tail = "== registers\nrax: 0x0\n== frames\n#0 " + hex(address) + " " +
                           hex(address - start) + " " + self +
                           "\n#1 0X10 0x10 /lib/x.so\n#2 0x1 0x2 \n#3 0x1\nnot a frame\n"
                           "#4 0xzz 0x1 /lib/x.so\n";
  const fs::path path = dir / "report.txt";
  qvtest::write_file(path, head + "== stack\n(not named: the frames are below)\n" + tail);

  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", path.string()}), 0);
  const std::string report = qvtest::read_file(path);
  ASSERT_TRUE(report.starts_with(head + "== stack\n#0 ")) << report;
  ASSERT_TRUE(report.ends_with(tail)) << report;
  // What lies between head and tail, the section's heading included.
  const std::string stack = report.substr(head.size(), report.size() - head.size() - tail.size());
  EXPECT_NE(stack.find("helper_target"), std::string::npos) << stack;
  EXPECT_NE(stack.find("\n      "), std::string::npos) << stack;
  EXPECT_NE(stack.find("crash_helper_test.cpp:"), std::string::npos) << stack;
  EXPECT_EQ(stack.find("#1 "), std::string::npos) << stack;  // the other lines were skipped
  EXPECT_FALSE(fs::exists(dir / "report.txt.naming"));
}

TEST(CrashHelper, RefusesWhatItCannotUse) {
  qvtest::TempDir dir;
  // No value means that this is not a helper's command line, so the program goes on with its
  // normal start. Status 1 below means that it was one, but the report could not be used.
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper"}), std::nullopt);
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", "a", "b"}), std::nullopt);
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helperx", "a"}), std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", (dir / "none").string()}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[crash] cannot read " + (dir / "none").string() + "\n");
  const std::string no_frames = "== stack\n(not named: the frames are below)\n";
  qvtest::write_file(dir / "a.txt", no_frames);
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", (dir / "a.txt").string()}), 1);
  // After a refusal the report is as it was, so the raw text is not lost.
  EXPECT_EQ(qvtest::read_file(dir / "a.txt"), no_frames);
  const std::string no_stack = "== frames\n#0 0x1 0x1 /x\n";
  qvtest::write_file(dir / "b.txt", no_stack);
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", (dir / "b.txt").string()}), 1);
  // A frames section whose lines are all skipped is no failure: the status is 0 and the old stack
  // text gives way to "(none)".
  const std::string all_skipped = "== stack\nold\n== frames\n#0 0X1 0x1 /x\n";
  qvtest::write_file(dir / "c.txt", all_skipped);
  EXPECT_EQ(run_with({"quenlor1", "--quenlor-crash-helper", (dir / "c.txt").string()}), 0);
  EXPECT_EQ(qvtest::read_file(dir / "c.txt"), "== stack\n(none)\n== frames\n#0 0X1 0x1 /x\n");
}

TEST(CrashHelper, SectionsTokensAndStackText) {
  const std::string text = "a\n== stack\nx\ny\n== empty\n== last\ntail";
  // The result is a position and a length within the text. The body starts after the heading and
  // ends before the next one, or at the end of the text.
  const auto stack = section_body(text, "== stack\n");
  ASSERT_TRUE(stack);
  EXPECT_EQ(text.substr(stack->start, stack->length), "x\ny\n");
  const auto empty = section_body(text, "== empty\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0u);
  const auto last = section_body(text, "== last\n");
  ASSERT_TRUE(last);
  EXPECT_EQ(text.substr(last->start, last->length), "tail");
  EXPECT_FALSE(section_body(text, "== frames\n"));

  struct Token {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // The limit is on the value and not on the digits: sixteen zeros before sixteen f still fit 64
  // bits, while a 1 before sixteen f does not and gives no value.
  const Token tokens[] = {{"0x0", 0},
                          {"0xAbC", 0xabc},
                          {"0x0000000000000000ffffffffffffffff", ~0ull},
                          {"0x1ffffffffffffffff", std::nullopt},
                          {"0X1", std::nullopt},
                          {"0x", std::nullopt},
                          {"0x1g", std::nullopt},
                          {"12", std::nullopt}};
  for (const Token& t : tokens) EXPECT_EQ(parse_hex(t.text), t.value) << t.text;

  EXPECT_EQ(stack_text({}), "(none)\n");
  EXPECT_EQ(stack_text({{"inner", "a.cpp", 3, true}, {"outer", "b.cpp", 0, false}, {}}),
            "#0 inner\n      a.cpp:3  (inlined into the next)\n#1 outer\n      b.cpp\n#2 ??\n");
}

TEST(CrashHelper, WindowRequestNeedsExactlyThreeValues) {
  auto request = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return quenlor::crash_window_request(static_cast<int>(argv.size()), argv.data());
  };
  const auto ok = request({"q", "--quenlor-crash-window", "/r/crash-1", "1"});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->folder, "/r/crash-1");
  EXPECT_EQ(ok->code, 1);
  // A code that is not a number reads as 0, and the request itself still counts.
  EXPECT_EQ(request({"q", "--quenlor-crash-window", "/r", "x1"})->code, 0);
  EXPECT_FALSE(request({"q", "--quenlor-crash-window", "/r"}));
  EXPECT_FALSE(request({"q", "--quenlor-crash-helper", "/r", "1"}));
}
}  // namespace
