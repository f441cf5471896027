// tests/libquenlor/mods/mod_menu_test.cpp: the settings menu a mod declares in its mod.json.
#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"

namespace {
// Pastes the rows in as raw JSON text, so a caller joins several with commas itself; an empty
// string gives an empty array, which the parser accepts.
std::string menu(const std::string& rows) { return "{\"menu\":[" + rows + "]}"; }

// A row that passes every check, with a one-byte label and no default. The key goes in unescaped,
// so it must hold no quotes or backslashes.
std::string toggle(const std::string& key) {
  return "{\"key\":\"" + key + "\",\"label\":\"L\",\"type\":\"toggle\"}";
}
}  // namespace

// Compares whole error texts, so a change of wording in the parser must be made here too. Rows and
// choices count from 1 in them.
TEST(ModMenu, GivesOneErrorText) {
  // The label is 17 bytes, one over the limit; the key is valid, so the error can name the row as
  // "row 2 (speed)".
  const std::string label17 = "{\"key\":\"speed\",\"label\":\"12345678901234567\",\"type\":\"toggle\"}";
  // Two faults in one row: the key starts with a digit and the label is too long. Only the key's
  // error is expected, and without the key in brackets.
  const std::string digit17 = "{\"key\":\"9speed\",\"label\":\"12345678901234567\",\"type\":\"toggle\"}";
  // Keys k0 to k32 make 33 rows, one over the limit; they all differ, so the repeated-key error
  // cannot be the one that comes back.
  std::string rows33;
  for (int i = 0; i < 33; ++i) rows33 += (i ? "," : "") + toggle("k" + std::to_string(i));
  // An empty error means the text must be accepted.
  struct Case {
    std::string text, error;
  };
  // Limits are tested from both sides where a pair appears: 0 to 256 by 1 is 256 steps and passes,
  // 257 fails; 48 bytes of japanese pass, 49 fail.
  const Case cases[] = {
      {"{}", ""},
      {"[1]", ""},
      {menu(""), ""},
      {"{\"menu\":null}", "mod.json's menu must be an array"},
      {menu(rows33), "mod.json's menu has more than 32 rows"},
      {menu(toggle("a") + "," + label17), "mod.json's menu, row 2 (speed): label must be at most 16 bytes"},
      {menu(toggle("a") + "," + digit17),
       "mod.json's menu, row 2: key must be letters, digits and _, starting with a letter, at most 32 bytes"},
      {menu(toggle("a") + "," + toggle("a")), "mod.json's menu, row 2 (a): key repeats an earlier row's key"},
      {menu("3"), "mod.json's menu, row 1: must be an object"},
      {menu("{\"key\":\"a\",\"label\":\"\",\"type\":\"toggle\"}"), "mod.json's menu, row 1 (a): label must not be empty"},
      {menu("{\"key\":\"a\",\"label\":\"x\",\"type\":\"slider\"}"),
       "mod.json's menu, row 1 (a): type must be toggle, number or choice"},
      {menu("{\"key\":\"a\",\"label\":\"x\",\"type\":\"toggle\",\"default\":1}"),
       "mod.json's menu, row 1 (a): default must be a boolean"},
      {menu("{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"min\":0,\"max\":256,\"step\":1}"), ""},
      {menu("{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"min\":0,\"max\":257,\"step\":1}"),
       "mod.json's menu, row 1 (n): min to max is more than 256 steps"},
      {menu("{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"min\":1,\"max\":1,\"step\":1}"),
       "mod.json's menu, row 1 (n): min must be below max"},
      {menu("{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"max\":1,\"step\":1}"),
       "mod.json's menu, row 1 (n): min must be a finite number"},
      {menu("{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"min\":0,\"max\":4,\"step\":1,\"default\":5}"),
       "mod.json's menu, row 1 (n): default must be from min to max"},
      {menu("{\"key\":\"c\",\"label\":\"x\",\"type\":\"choice\",\"choices\":[{\"value\":1,\"label\":\"a\"}]}"),
       "mod.json's menu, row 1 (c): choices must have 2 to 16 entries"},
      {menu("{\"key\":\"c\",\"label\":\"x\",\"type\":\"choice\",\"choices\":[{\"value\":1,\"label\":\"a\"},"
            "{\"value\":\"s\",\"label\":\"b\"}]}"),
       "mod.json's menu, row 1 (c): choice 2: value is not the same type as choice 1's"},
      {menu("{\"key\":\"c\",\"label\":\"x\",\"type\":\"choice\",\"choices\":[{\"value\":1,\"label\":\"a\"},"
            "{\"value\":2,\"label\":\"b\"},{\"value\":1,\"label\":\"c\"}]}"),
       "mod.json's menu, row 1 (c): choice 3: value repeats choice 1's value"},
      {menu("{\"key\":\"c\",\"label\":\"x\",\"type\":\"choice\",\"default\":3,\"choices\":[{\"value\":1,\"label\":"
            "\"a\"},{\"value\":2,\"label\":\"b\"}]}"),
       "mod.json's menu, row 1 (c): default must be one of the choices' values"},
      {menu("{\"key\":\"j\",\"label\":\"x\",\"type\":\"toggle\",\"japanese\":\"" + std::string(48, 'j') + "\"}"), ""},
      {menu("{\"key\":\"j\",\"label\":\"x\",\"type\":\"toggle\",\"japanese\":\"" + std::string(49, 'j') + "\"}"),
       "mod.json's menu, row 1 (j): japanese must be at most 48 bytes"},
  };
  for (const Case& c : cases) {
    // Cut short because the 33-row text runs to over a thousand characters.
    SCOPED_TRACE(c.text.substr(0, 120));
    const quenlor::ModMenuParse parse = quenlor::mod_menu_parse(c.text);
    EXPECT_EQ(parse.error, c.error);
    // One bad row discards the whole menu, even when a valid row such as "a" came before it.
    // Accepted texts are not checked for rows, since "{}" has none to give.
    if (!c.error.empty()) {
      EXPECT_TRUE(parse.rows.empty());
    }
  }
}

// No row here states a default, so each value checked comes from the row's type.
TEST(ModMenu, FillsDefaults) {
  const quenlor::ModMenuParse parse = quenlor::mod_menu_parse(menu(
      toggle("t") + ",{\"key\":\"n\",\"label\":\"x\",\"type\":\"number\",\"min\":2,\"max\":4,\"step\":0.5}," +
      "{\"key\":\"c\",\"label\":\"x\",\"type\":\"choice\",\"choices\":[{\"value\":\"lo\",\"label\":\"a\"},"
      "{\"value\":\"hi\",\"label\":\"b\",\"japanese\":\"j\"}]}"));
  ASSERT_EQ(parse.error, "");
  // Stops the test here on a wrong count, before the lines below index the rows.
  ASSERT_EQ(parse.rows.size(), 3u);
  EXPECT_EQ(parse.rows[0].default_value, quenlor::ModMenuValue(false));
  // A number falls back to its min, here 2, held as a double.
  EXPECT_EQ(parse.rows[1].default_value, quenlor::ModMenuValue(2.0));
  EXPECT_EQ(parse.rows[1].step, 0.5);
  // A choice falls back to the value of its first entry.
  EXPECT_EQ(parse.rows[2].default_value, quenlor::ModMenuValue(std::string("lo")));
  // The first choice has no japanese text and the parse still succeeds, so the field is optional.
  EXPECT_EQ(parse.rows[2].choices[1].japanese, "j");
}
