// tests/ext/coop/identity_test.cpp: the player id kept in "coop.id" (read, drawn, kept through a
// rename, refused when too large, cached when it cannot be kept) and the own profile in
// "coop.profile".
#include "port/ext/coop/identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "port/ext/coop/wire/profiles.h"
#include "port/ext/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace qv::ext;
namespace fs = std::filesystem;

class CoopIdentity : public testing::Test {
 protected:
  void SetUp() override { use(dir.path()); }
  void TearDown() override {
    coop_identity_reset_module_state();
    settings_use_user_dir({});
  }
  static void use(const fs::path& folder) {
    settings_use_user_dir(folder);
    coop_identity_reset_module_state();
  }
  static std::uint64_t number_in(const std::string& text) { return std::stoull(text); }
  qvtest::TempDir dir;
};

TEST_F(CoopIdentity, IdFiles) {
  struct Case {
    const char* text;    // null: no file
    std::uint64_t kept;  // 0: a new id is drawn and written
  };
  const Case cases[] = {
      {"12345\n", 12345},
      {"  987", 987},
      {"18446744073709551615\n", 18446744073709551615ull},
      {nullptr, 0},
      {"0\n", 0},
      {"garbage\n", 0},
      {"-5\n", 0},
      {"18446744073709551616\n", 0},  // one past 64 bits: refused, not kept as the largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
    qvtest::TempDir folder;
    use(folder.path());
    if (c.text != nullptr) qvtest::write_file(folder / "coop.id", c.text);
    const std::uint64_t id = coop_own_id();
    EXPECT_NE(id, 0u);
    if (c.kept != 0) {
      EXPECT_EQ(id, c.kept);
      EXPECT_EQ(qvtest::read_file(folder / "coop.id"), c.text);  // not rewritten
    } else {
      EXPECT_NE(id, 18446744073709551615ull);
      EXPECT_EQ(qvtest::read_file(folder / "coop.id"), std::to_string(id) + "\n");
      EXPECT_FALSE(fs::exists(folder / "coop.id.tmp"));
      use(folder.path());
      EXPECT_EQ(coop_own_id(), id);  // the next run reads it
    }
  }
}

TEST_F(CoopIdentity, ANewIdReplacesTheOldFileWhole) {
  // The old file is never cut short in place: a link to it still holds what it held.
  qvtest::write_file(dir / "coop.id", "0\n");
  fs::create_hard_link(dir / "coop.id", dir / "old.id");
  const std::uint64_t id = coop_own_id();
  EXPECT_EQ(qvtest::read_file(dir / "old.id"), "0\n");
  EXPECT_EQ(number_in(qvtest::read_file(dir / "coop.id")), id);
}

TEST_F(CoopIdentity, AnUnwritableIdStaysTheSameForTheRun) {
  use(dir / "missing" / "folder");
  testing::internal::CaptureStdout();
  const std::uint64_t id = coop_own_id();
  EXPECT_EQ(coop_own_id(), id);
  EXPECT_EQ(coop_own_profile().name, coop_profile_default(id).name);
  coop_set_up_own_profile(CoopProfile{"NEW", 1, 0, 0});
  EXPECT_EQ(coop_own_id(), id);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[coop] cannot keep this player's id in "), std::string::npos) << out;
  EXPECT_NE(out.find("[coop] cannot keep this player's profile in "), std::string::npos) << out;
  EXPECT_FALSE(coop_own_profile_is_set_up());
}

TEST_F(CoopIdentity, ProfileFile) {
  qvtest::write_file(dir / "coop.id", "10042\n");
  EXPECT_FALSE(coop_own_profile_is_set_up());
  EXPECT_EQ(coop_own_profile(), (CoopProfile{"PLAYER0042", 0, 0, 0}));
  coop_set_own_profile(coop_own_profile());   // unchanged: nothing written
  coop_set_own_profile({"knight", 1, 0, 0});  // invalid: nothing changes
  EXPECT_FALSE(coop_own_profile_is_set_up());
  EXPECT_EQ(coop_own_profile().name, "PLAYER0042");

  coop_set_up_own_profile({"bad name", 1, 0, 0});  // invalid, yet the file is written
  EXPECT_TRUE(coop_own_profile_is_set_up());
  EXPECT_EQ(qvtest::read_file(dir / "coop.profile"),
            "name=PLAYER0042\ncolour=0\nhelmet=0\nsymbol=0\n");

  coop_set_own_profile({"KNIGHT7", 3, 1, 0});
  EXPECT_EQ(qvtest::read_file(dir / "coop.profile"),
            "name=KNIGHT7\ncolour=3\nhelmet=1\nsymbol=0\n");

  // A file written with CR LF line ends reads alike in the next run.
  qvtest::write_file(dir / "coop.profile", "name=SIR2\r\ncolour=6\r\nhelmet=1\r\nsymbol=1\r\n");
  use(dir.path());
  EXPECT_EQ(coop_own_profile(), (CoopProfile{"SIR2", 6, 1, 1}));
}
TEST_F(CoopIdentity, AProfileReplacesTheOldFileWhole) {
  qvtest::write_file(dir / "coop.id", "10042\n");
  const std::string old_text = "name=OLD1\ncolour=2\nhelmet=0\nsymbol=0\n";
  qvtest::write_file(dir / "coop.profile", old_text);
  // The old file is never cut short in place: a link to it still holds what it held.
  fs::create_hard_link(dir / "coop.profile", dir / "old.profile");
  coop_set_own_profile({"KNIGHT7", 3, 1, 0});
  EXPECT_EQ(qvtest::read_file(dir / "old.profile"), old_text);
  EXPECT_EQ(qvtest::read_file(dir / "coop.profile"),
            "name=KNIGHT7\ncolour=3\nhelmet=1\nsymbol=0\n");
  EXPECT_FALSE(fs::exists(dir / "coop.profile.tmp"));
  // A write that fails leaves the last whole profile, and says so.
  fs::create_directory(dir / "coop.profile.tmp");
  testing::internal::CaptureStdout();
  coop_set_own_profile({"SIR2", 6, 1, 1});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[coop] cannot keep this player's profile in "), std::string::npos) << out;
  EXPECT_EQ(qvtest::read_file(dir / "coop.profile"),
            "name=KNIGHT7\ncolour=3\nhelmet=1\nsymbol=0\n");
}
}  // namespace
