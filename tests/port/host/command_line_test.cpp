// tests/port/host/command_line_test.cpp: the parsed command line and its refusals.
#include "port/platform/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Puts a program name in front, as main would get it. The pointers in argv borrow the text of
// args, which is gone once this returns, while the tests read out afterwards.
qv::CommandLineResult parse(std::vector<std::string> args, const char* env, qv::CommandLine& out) {
  std::vector<const char*> argv{"quenlor1"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return qv::command_line_parse(static_cast<int>(argv.size()), argv.data(), env, out);
}

TEST(CommandLine, ResultsForEachShape) {
  using R = qv::CommandLineResult;
  struct Case {
    std::vector<std::string> args;
    R result;
  };
  // Usage stands for arguments that are wrong in themselves, Combination for known options that do
  // not go together. The ending of a bare file counts in either case, and only one such file may
  // be given. --extract-only needs a source: --disc is enough, but --data also needs --extract-to.
  const Case cases[] = {
      {{}, R::Ok},
      {{"--data"}, R::Usage},
      {{"--version", "--headless"}, R::Usage},
      {{"--language", "EN"}, R::Usage},
      {{"--language", "de"}, R::Usage},
      {{"--bogus"}, R::Usage},
      {{"game.CUE"}, R::Ok},
      {{"game.cue", "other.iso"}, R::Usage},
      {{"notes.txt"}, R::Usage},
      {{"--compare-traces", "a", "b", "c"}, R::Usage},
      {{"--disc", "x.cue", "--data", "d"}, R::Combination},
      {{"--disc", "x.cue", "--data-en", "d"}, R::Combination},
      {{"--data-ja", "d", "--extract-to", "e"}, R::Combination},
      {{"--extract-only"}, R::Combination},
      {{"--data", "d", "--extract-only"}, R::Combination},
      {{"--data", "d", "--extract-to", "e", "--extract-only"}, R::Ok},
      {{"--disc", "x.cue", "--extract-only"}, R::Ok},
      {{"--data", "--headless"}, R::Ok},  // an option's value is taken whatever it looks like
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // A fresh result for each case, so no field set by an earlier one carries over.
    qv::CommandLine line;
    EXPECT_EQ(parse(c.args, nullptr, line), c.result);
  }
}

TEST(CommandLine, FillsFieldsAndLastDataWins) {
  qv::CommandLine line;
  // A repeated --data replaces the earlier value, while --data-ja and --japanese-data both add to
  // one list in the order given. "download" is taken as the value of --english-patch, which leaves
  // patch.ZIP as the bare file.
  ASSERT_EQ(parse({"--data", "a", "--data-ja", "j", "--data", "b", "--japanese-data", "k",
                   "--saves", "s", "--skip-intro", "--headless", "--turbo", "--online-room", "r1",
                   "--english-patch", "download", "patch.ZIP"},
                  nullptr, line),
            qv::CommandLineResult::Ok);
  EXPECT_EQ(line.data, "b");
  EXPECT_EQ(line.extra_data, (std::vector<std::string>{"j", "k"}));
  EXPECT_EQ(line.saves, "s");
  EXPECT_TRUE(line.skip_intro && line.host.headless && line.host.turbo);
  EXPECT_EQ(line.online_rooms, std::vector<std::string>{"r1"});
  EXPECT_EQ(line.english_patch, "download");
  EXPECT_EQ(line.bare_file, "patch.ZIP");
}

TEST(CommandLine, LanguageFromOptionThenEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    bool chosen;
    qv::Language language;
  };
  // The option beats the variable, and English is the fallback. language_chosen tells that
  // fallback from a real choice of English: with nothing set it is false, with --language en it is
  // true. A bad variable still parses as Ok, whereas a bad option is a Usage error.
  const Case cases[] = {
      {{}, nullptr, false, qv::Language::English},
      {{}, "ja", true, qv::Language::Japanese},
      {{}, "JA", false, qv::Language::English},  // a bad variable is ignored silently
      {{"--language", "en"}, "ja", true, qv::Language::English},
      {{"--language", "ja"}, nullptr, true, qv::Language::Japanese},
  };
  for (const Case& c : cases) {
    // The variable may be null, which must not be passed on as text.
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    qv::CommandLine line;
    ASSERT_EQ(parse(c.args, c.env, line), qv::CommandLineResult::Ok);
    EXPECT_EQ(line.language_chosen, c.chosen);
    EXPECT_EQ(line.language, c.language);
  }
}

TEST(Language, ParseCodeAndName) {
  qv::Language language = qv::Language::English;
  // The code has to match as a whole, so "jap" is refused although it begins with "ja". A refusal
  // leaves the caller's language as it was.
  EXPECT_FALSE(qv::language_parse("jap", language));
  EXPECT_EQ(language, qv::Language::English);
  EXPECT_TRUE(qv::language_parse("ja", language));
  EXPECT_EQ(language, qv::Language::Japanese);
  // A value outside the enum still gets a usable code, "ja", and no null pointer.
  EXPECT_STREQ(qv::language_code(static_cast<qv::Language>(7)), "ja");
  EXPECT_STREQ(qv::language_name(qv::Language::English), "English v1.0");
  EXPECT_STREQ(qv::language_name(qv::Language::Japanese), "Japanese");
}
}  // namespace
