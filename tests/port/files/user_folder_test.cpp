// tests/port/files/user_folder_test.cpp: the per-user folder and its one-time fill from an earlier edition.
#include "port/platform/files/user_folder.h"

#include <gtest/gtest.h>

#include "port/platform/files/build_data.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Builds throwaway folder trees and checks when preparing a user folder copies an earlier edition
// into it. Layout creates the user folder empty but leaves the earlier one uncreated, so each case
// decides by writing files whether there is anything to copy. The outcome is read from the files
// on disk and from the returned note, which stays empty when nothing was copied.
struct Layout {
  qvtest::TempDir root;
  // Members are initialised in declaration order, so root must stay first: both paths are built
  // from it.
  fs::path user = root / "Quenlor" / "Quenlor1/";
  fs::path earlier = root / qv::EARLIER_EDITION_ORGANISATION / qv::EARLIER_EDITION_APPLICATION;
  Layout() { fs::create_directories(user); }
};

TEST(UserFolder, CopiesEarlierEditionIntoEmptyFolder) {
  Layout layout;
  qvtest::write_file(layout.earlier / "settings.json", "{}");
  qvtest::write_file(layout.earlier / "mods" / "a" / "mod.json", "{\"id\":\"a\"}");
  const qv::UserFolder folder = qv::user_folder_prepare(layout.user);
  EXPECT_EQ(qvtest::read_file(layout.user / "mods" / "a" / "mod.json"), "{\"id\":\"a\"}");
  EXPECT_TRUE(fs::exists(layout.user / "settings.json"));
  EXPECT_NE(folder.note.find("Copied the settings, saves and mods of "), std::string::npos);
  EXPECT_NE(folder.note.find(layout.earlier.string()), std::string::npos);
}

TEST(UserFolder, LeavesFolderAloneWhenNotEmptyOrNothingToCopy) {
  {
    Layout layout;
    qvtest::write_file(layout.user / "keep.txt", "x");
    qvtest::write_file(layout.earlier / "settings.json", "{}");
    EXPECT_TRUE(qv::user_folder_prepare(layout.user).note.empty());
    EXPECT_FALSE(fs::exists(layout.user / "settings.json"));
  }
  {
    Layout layout;
    // The earlier path now exists but is no directory.
    qvtest::write_file(layout.earlier, "a file, not a folder");
    EXPECT_TRUE(qv::user_folder_prepare(layout.user).note.empty());
  }
  {
    Layout layout;
    EXPECT_TRUE(qv::user_folder_prepare(layout.user).note.empty());
  }
  EXPECT_TRUE(qv::user_folder_prepare({}).path.empty());
}
}  // namespace
