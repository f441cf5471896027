// tests/libquenlor/mods/mod_saved_test.cpp: the saved list of mods, its text form and its differences.
#include "libquenlor/src/mods/mod_saved.h"

#include <gtest/gtest.h>

using quenlor::SavedMod;
using quenlor::SavedModChange;

// Encoding writes fields as they are, and decoding fills an empty name from the id. An entry
// without a name therefore does not come back unchanged, while an empty version does.
TEST(ModSaved, EncodesAndDecodesTheList) {
  EXPECT_EQ(quenlor::saved_mods_encode({}), "{\"mods\":[]}");
  const std::vector<SavedMod> mods = {{"a", "Alpha", "1.0"}, {"b", "", ""}};
  const std::string text = quenlor::saved_mods_encode(mods);
  EXPECT_EQ(text, "{\"mods\":[{\"id\":\"a\",\"name\":\"Alpha\",\"version\":\"1.0\"},"
                  "{\"id\":\"b\",\"name\":\"\",\"version\":\"\"}]}");
  const auto back = quenlor::saved_mods_decode(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].name, "b");  // an empty name reads as the id
  EXPECT_EQ((*back)[1].version, "");
  // An empty list is a proper result, distinct from the empty optional that stands for a refused
  // text.
  EXPECT_TRUE(quenlor::saved_mods_decode("{\"mods\":[]}")->empty());
}

TEST(ModSaved, RefusesBrokenLists) {
  std::string many = "{\"mods\":[";
  // This makes m0 to m256, one entry more than is allowed. The entries carry an id alone, so the
  // accepted text also shows that name and version may be missing.
  for (int i = 0; i < 257; ++i) many += (i ? "," : "") + std::string("{\"id\":\"m") + std::to_string(i) + "\"}";
  // Cutting at the last ",{" drops m256 and leaves exactly 256 entries; it has to happen before
  // many gets its closing brackets.
  std::string enough = many.substr(0, many.rfind(",{")) + "]}";
  many += "]}";
  EXPECT_TRUE(quenlor::saved_mods_decode(enough));
  const char* refused[] = {
      "", "[]", "{\"mods\":{}}", "{\"mods\":[1]}", "{\"mods\":[{\"id\":\"\"}]}", "{\"mods\":[{\"name\":\"x\"}]}",
      "{\"mods\":[{\"id\":\"a\"},{\"id\":\"a\"}]}",
  };
  for (const char* text : refused) EXPECT_FALSE(quenlor::saved_mods_decode(text)) << text;
  EXPECT_FALSE(quenlor::saved_mods_decode(many));
}

// Missing means saved but not running, added means running but not saved. The saved list is given
// as b, a so that the sorting by name shows.
TEST(ModSaved, ComparesByKindThenName) {
  EXPECT_TRUE(quenlor::saved_mods_compare({}, {}).empty());
  const std::vector<SavedMod> saved = {{"b", "b", "1"}, {"a", "a", "1"}};
  const std::vector<SavedMod> running = {{"c", "c", "1"}};
  const auto differences = quenlor::saved_mods_compare(saved, running);
  ASSERT_EQ(differences.size(), 3u);
  EXPECT_EQ(differences[0].mod.id, "a");
  EXPECT_EQ(differences[0].change, SavedModChange::missing);
  EXPECT_EQ(differences[1].mod.id, "b");
  EXPECT_EQ(differences[2].mod.id, "c");
  EXPECT_EQ(differences[2].change, SavedModChange::added);

  const std::vector<SavedMod> old_a = {{"a", "A", "1.0"}}, new_a = {{"a", "Other", "1.1"}};
  const auto changed = quenlor::saved_mods_compare(old_a, new_a);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].change, SavedModChange::version_changed);
  // For a changed version the entry carries the running mod's data, 1.1, and not the saved 1.0.
  EXPECT_EQ(changed[0].mod.version, "1.1");
  // Mods are matched by id, so a new name with the same version is no difference.
  const std::vector<SavedMod> renamed = {{"a", "Renamed", "1.0"}};
  EXPECT_TRUE(quenlor::saved_mods_compare(old_a, renamed).empty());
}
