// tests/ext/core/text_wrap_test.cpp: overlay text wrapped at spaces only: file names stay whole,
// over-long words are cut between whole characters and the text's own line breaks are kept.
#include "port/ext/core/text_wrap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "port/ext/extensions.h"
#include "tests/support/overlay_fixture.h"

namespace {
// One unit a byte, so a width is a count of bytes.
float bytes(std::string_view text) { return float(text.size()); }

std::vector<std::string> wrapped(std::string_view text, float width) {
  std::vector<std::string> out;
  for (const std::string_view line : qv::ext::wrap_at_spaces(text, width, bytes)) out.emplace_back(line);
  return out;
}

TEST(TextWrap, BreaksOnlyAtSpaces) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The dot of a file name is no place to break.
      {"Create a folder with a mod.json and main.lua.", 25,
       {"Create a folder with a", "mod.json and main.lua."}},
      {"with a mod.json and main.lua.", 26, {"with a mod.json and", "main.lua."}},
      {"fits on one line", 16, {"fits on one line"}},
      // Runs of spaces at a break, and before the first word, are dropped.
      {"  aa   bb", 3, {"aa", "bb"}},
      // A word longer than a line is cut, and what is left of it starts the next line.
      {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},
      {"abcdef g", 4, {"abcd", "ef g"}},
      // The text's own line breaks stay, empty lines included.
      {"one\n\ntwo three", 5, {"one", "", "two", "three"}},
      {"", 10, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped(c.text, c.width), c.lines);
  }
}

TEST(TextWrap, CutsAWordOnlyBetweenWholeCharacters) {
  // "é" is two bytes and "あ" three: a cut never lands inside one, and a line too narrow for even
  // one character still takes one.
  EXPECT_EQ(wrapped("\xC3\xA9\xC3\xA9\xC3\xA9", 3), (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}));
  EXPECT_EQ(wrapped("\xE3\x81\x82\xE3\x81\x82", 1), (std::vector<std::string>{"\xE3\x81\x82", "\xE3\x81\x82"}));
}

using TextWrapInTheOverlay = qvtest::OverlayFixture;

TEST_F(TextWrapInTheOverlay, TheModsWindowsHintKeepsMainLuaWholeWhereDearImGuiSplitsIt) {
  ASSERT_TRUE(started);
  ASSERT_NE(qv::ext::build_overlay(640, 480), nullptr);  // a frame sets the overlay's font
  const std::string_view text = "No mods yet. Create a folder in the mods folder with a mod.json and main.lua.";
  const auto measure = [](std::string_view part) { return ImGui::CalcTextSize(part.data(), part.data() + part.size()).x; };
  // Room for the text up to "main." but not for "main.lua.".
  const float width = measure(text.substr(0, text.find("lua."))) + 1.0f;
  const char* end = ImGui::GetFont()->CalcWordWrapPosition(ImGui::GetFontSize(), text.data(), text.data() + text.size(), width);
  const std::string_view first = text.substr(0, std::size_t(end - text.data()));
  EXPECT_TRUE(first.ends_with(" main.")) << first;
  const std::vector<std::string_view> lines = qv::ext::wrap_at_spaces(text, width, measure);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "No mods yet. Create a folder in the mods folder with a mod.json and");
  EXPECT_EQ(lines[1], "main.lua.");
}
}  // namespace
