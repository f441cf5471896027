// tests/ext/settings/settings_test.cpp: the settings record's load with clamps and tidying, the kept tree,
// the atomic save and the delayed-save timer.
#include "port/ext/settings/settings.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include <cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libquenlor/src/options/option_table.h"
#include "port/ext/extensions.h"
#include "port/ext/options/options.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using qv::ext::Settings;

// Milliseconds, moved by hand. SetUp() sets it to 1000, so a test can count from a known start.
std::uint64_t s_now = 0;
std::uint64_t fake_now() { return s_now; }

class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    qv::ext::settings_forget();
    qv::ext::settings_use_user_dir(folder.path());
    qv::ext::settings_use_clock(fake_now);
    s_now = 1000;
  }
  void TearDown() override {
    qv::ext::settings_forget();
    qv::ext::settings_use_user_dir({});
    qv::ext::settings_use_clock(nullptr);
  }
  // Loads `text` as the settings file (none when null); returns what the load printed.
  std::string load(const char* text) {
    // Null writes nothing but leaves a file that is already there. Several tests write or save the
    // file themselves and then load it this way.
    if (text != nullptr) qvtest::write_file(file(), text);
    testing::internal::CaptureStdout();
    // The file is read once only, so a test that loads again must call settings_forget() first;
    // otherwise this returns without looking at the file.
    qv::ext::settings_load();
    return testing::internal::GetCapturedStdout();
  }
  fs::path file() const { return folder / "settings.json"; }
  // The saved file, parsed; the caller deletes it.
  cJSON* saved() const {
    cJSON* tree = cJSON_Parse(qvtest::read_file(file()).c_str());
    EXPECT_TRUE(cJSON_IsObject(tree));
    return tree;
  }
  qvtest::TempDir folder;
};

// Lists the keys in file order; a null object gives an empty list. The argument must be an object:
// the elements of an array have no name, and a string cannot be made from that null pointer.
std::vector<std::string> keys_of(const cJSON* object) {
  std::vector<std::string> keys;
  for (const cJSON* item = object != nullptr ? object->child : nullptr; item; item = item->next) {
    keys.push_back(item->string);
  }
  return keys;
}

TEST_F(SettingsStore, WithoutAFileTheDefaultsHoldAndTheFirstSaveWritesEverySection) {
  // A missing file is the normal first start and prints nothing.
  EXPECT_EQ(load(nullptr), "");
  const Settings& s = qv::ext::settings();
  EXPECT_EQ(s.aspect, "4:3");
  EXPECT_EQ(s.anisotropy, 16);
  EXPECT_FLOAT_EQ(s.enemy_turn, 1.5f);
  EXPECT_FLOAT_EQ(s.analog.look_curve, 1.35f);
  EXPECT_TRUE(s.subpixel);
  EXPECT_FALSE(s.classic_mode);

  qv::ext::settings_save();
  cJSON* tree = saved();
  EXPECT_EQ(keys_of(tree), (std::vector<std::string>{"display", "audio", "controls", "analog",
                                                     "gameplay", "map", "overlay", "discord",
                                                     "online"}));
  // The counts are exact, so a new stored setting in these sections has to be counted here too.
  EXPECT_EQ(keys_of(cJSON_GetObjectItem(tree, "display")).size(), 24u);
  EXPECT_EQ(keys_of(cJSON_GetObjectItem(tree, "analog")).size(), 18u);
  EXPECT_EQ(keys_of(cJSON_GetObjectItem(tree, "map")).size(), 0u);
  // The stick kind is stored as a word although the record holds a number, 0 for "twin".
  EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "analog"), "sticks")->valuestring,
               "twin");
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "gameplay"), "fix_ceiling_fall"),
            nullptr);  // not stored
  // The save writes this temporary file and moves it into place, so none may remain afterwards.
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
  cJSON_Delete(tree);
}

TEST_F(SettingsStore, LoadClampsAndTidies) {
  struct Case {
    const char* json;
    std::function<void(const Settings&)> expect;
  };
  // Anisotropy goes down to a power of two: 12 to 8, 3 to 2, 0 to 1. Above 1 it needs mipmaps and
  // switches them on, and without subpixel there is no perspective either. The enemy turn lands on
  // quarter steps from 1 to 4: 3.9 to 4, 2.6 to 2.5, and 1.125, halfway, up to 1.25. Whole-number
  // settings drop the fraction, 42.9 to 42. A value of the wrong type, such as a 1 for a switch,
  // leaves the default.
  const Case cases[] = {
      {R"({"display": {"anisotropy": 12, "subpixel": false, "mipmaps": false}})",
       [](const Settings& s) {
         EXPECT_EQ(s.anisotropy, 8);
         EXPECT_TRUE(s.mipmaps);
         EXPECT_FALSE(s.subpixel);
         EXPECT_FALSE(s.perspective);
       }},
      {R"({"display": {"anisotropy": 3, "mipmaps": false}})",
       [](const Settings& s) { EXPECT_EQ(s.anisotropy, 2); }},
      {R"({"display": {"anisotropy": 0, "mipmaps": false}})",
       [](const Settings& s) {
         EXPECT_EQ(s.anisotropy, 1);
         EXPECT_FALSE(s.mipmaps);
       }},
      {R"({"online": {"revive_wait_s": 45, "name_bars": 7}, "display": {"ao_quality": -3}})",
       [](const Settings& s) {
         // The waiting time takes set values only: 45 goes to 30, while the 60 of the next case
         // stays.
         EXPECT_EQ(s.revive_wait_s, 30);
         EXPECT_EQ(s.name_bars, 2);
         EXPECT_EQ(s.ao_quality, 0);
       }},
      {R"({"online": {"revive_wait_s": 60}})",
       [](const Settings& s) { EXPECT_EQ(s.revive_wait_s, 60); }},
      {R"({"gameplay": {"enemy_turn": 3.9}})",
       [](const Settings& s) { EXPECT_FLOAT_EQ(s.enemy_turn, 4.0f); }},
      {R"({"gameplay": {"enemy_turn": 0.5}})",
       [](const Settings& s) { EXPECT_FLOAT_EQ(s.enemy_turn, 1.0f); }},
      {R"({"gameplay": {"enemy_turn": 2.6}})",
       [](const Settings& s) { EXPECT_FLOAT_EQ(s.enemy_turn, 2.5f); }},
      {R"({"gameplay": {"enemy_turn": 1.125}, "controls": {"look_limit": 42.9},
          "display": {"resolution": -0.5}})",
       [](const Settings& s) {
         EXPECT_FLOAT_EQ(s.enemy_turn, 1.25f);
         EXPECT_EQ(s.look_limit, 42);
         EXPECT_EQ(s.resolution, 0);
       }},
      {R"({"analog": {"sticks": "Tank"}})",
       [](const Settings& s) { EXPECT_EQ(s.analog.sticks, 0); }},
      {R"({"analog": {"sticks": "tank", "look_curve": 2.8}})",
       [](const Settings& s) {
         EXPECT_EQ(s.analog.sticks, 1);
         EXPECT_FLOAT_EQ(s.analog.look_curve, 2.8f);
       }},
      {R"({"analog": {"sticks": 1}, "display": {"vsync": 1, "aspect": 7}})",
       [](const Settings& s) {
         EXPECT_EQ(s.analog.sticks, 0);
         EXPECT_FALSE(s.vsync);
         EXPECT_EQ(s.aspect, "4:3");
       }},
      // Huge numbers are range-checked before any conversion to an integer or a float.
      {R"({"audio": {"volume": 1e300}, "controls": {"look_limit": -1e300},
          "overlay": {"ui_scale": 1e999}, "analog": {"move_curve": -1e300}})",
       [](const Settings& s) {
         EXPECT_EQ(s.volume, 100);
         EXPECT_EQ(s.look_limit, 17);
         // 1e999 is too large for a double and is read as infinity; it still ends at the largest
         // scale.
         EXPECT_FLOAT_EQ(s.ui_scale, 2.5f);
         EXPECT_FLOAT_EQ(s.analog.move_curve, 0.5f);
       }},
      {R"({"audio": {"volume": -4}, "overlay": {"ui_scale": 0.8}})",
       [](const Settings& s) {
         EXPECT_EQ(s.volume, 0);
         EXPECT_FLOAT_EQ(s.ui_scale, 0.8f);
       }},
      {R"({"display": [1, 2], "gameplay": {"language": "ja", "classic_mode": true}})",
       [](const Settings& s) {
         // A section of the wrong type is passed over, and the sections after it are still read.
         EXPECT_EQ(s.language, "ja");
         EXPECT_TRUE(s.classic_mode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Without this the second case would still see the record loaded by the first.
    qv::ext::settings_forget();
    EXPECT_EQ(load(c.json), "");
    c.expect(qv::ext::settings());
  }
}

TEST_F(SettingsStore, SaveKeepsUnknownKeysAndSectionsAndAddsMissingKeysAfterExistingOnes) {
  // Mixes what a save must keep (unknown keys, an unknown section, a list inside "map") with what
  // it must put right: an anisotropy of 12, a number for a switch and a section that is no object.
  load(R"({"display": {"anisotropy": 12, "custom_key": "kept", "subpixel": false, "vsync": 1},
           "custom": {"x": 1}, "map": {"seen": [1, 2]}, "online": 5})");
  qv::ext::settings_mod_entry("lanterns");
  // The entry is part of the kept tree, which owns it. Nothing is deleted here, and what is added
  // to it goes out with the next save.
  cJSON_AddBoolToObject(qv::ext::settings_mod_entry("lanterns"), "enabled", true);
  qv::ext::settings_save();
  cJSON* tree = saved();
  const std::vector<std::string> display = keys_of(cJSON_GetObjectItem(tree, "display"));
  ASSERT_GE(display.size(), 5u);
  // The four keys of the file stay in their places, the unknown one among them, and "fullscreen"
  // is the first of the missing keys added behind them.
  EXPECT_EQ(display[0], "anisotropy");
  EXPECT_EQ(display[1], "custom_key");
  EXPECT_EQ(display[2], "subpixel");
  EXPECT_EQ(display[3], "vsync");
  EXPECT_EQ(display[4], "fullscreen");
  const cJSON* section = cJSON_GetObjectItem(tree, "display");
  // The save writes the tidied value back, so the file changes from 12 to 8.
  EXPECT_EQ(cJSON_GetObjectItem(section, "anisotropy")->valuedouble, 8);
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(section, "vsync")));
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(section, "perspective")));
  EXPECT_STREQ(cJSON_GetObjectItem(section, "custom_key")->valuestring, "kept");
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "custom"), "x")->valuedouble, 1);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "map"), "seen")), 2);
  EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItem(tree, "online")));  // replaced by an object
  const cJSON* mod = cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "mods"), "lanterns");
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(mod, "enabled")));
  cJSON_Delete(tree);
}

TEST_F(SettingsStore, NonFiniteValuesAreNeverWritten) {
  load(nullptr);
  // Set directly in the record, past the checks of a load, so only the save can catch it.
  qv::ext::settings().ui_scale = std::numeric_limits<float>::infinity();
  qv::ext::settings().analog.look_curve = std::numeric_limits<float>::quiet_NaN();
  qv::ext::settings_save();
  const std::string text = qvtest::read_file(file());
  // cJSON prints an infinite or undefined number as null, which would lose the setting at the next
  // load.
  EXPECT_EQ(text.find("null"), std::string::npos);
  cJSON* tree = saved();
  // The default is written in its place.
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "overlay"), "ui_scale")->valuedouble, 1);
  cJSON_Delete(tree);
}

TEST_F(SettingsStore, FloatsAreWrittenAsTheShortestDecimalThatReadsBack) {
  struct Case {
    float value;
    double written;
  };
  // Widened straight to a double, 0.15f would be 0.15000000596. A third needs eight digits to read
  // back as the same float, and 16777217 is one past the whole numbers a float can hold without
  // gaps, so it is already 16777216 before the call.
  const Case cases[] = {{0.15f, 0.15},
                        {2.2f, 2.2},
                        {1.35f, 1.35},
                        {1.0f, 1.0},
                        {0.1f, 0.1},
                        {1.0f / 3.0f, 0.33333334},
                        {16777217.0f, 16777216.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(qv::ext::shortest_float_decimal(c.value), c.written);
    EXPECT_EQ(static_cast<float>(qv::ext::shortest_float_decimal(c.value)), c.value);
  }
  load(nullptr);
  qv::ext::settings().ui_scale = 1.25f;
  qv::ext::settings_save();
  const std::string text = qvtest::read_file(file());
  // The tab after the colon is how cJSON formats an object's members.
  EXPECT_NE(text.find("\"look_deadzone\":\t0.15,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"acceleration_max\":\t2.2,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ui_scale\":\t1.25,"), std::string::npos) << text;
  // A run of zeros would be the sign of a float widened without shortening.
  EXPECT_EQ(text.find("0000"), std::string::npos) << text;
}

TEST_F(SettingsStore, AnInvalidFileIsKeptAsideBeforeDefaultsAreSaved) {
  // Some of these start as valid JSON and must still be refused: null and a list are no object,
  // and "{} {}" has more behind the end. The last one is built with its length, because as a plain
  // C string it would end at the zero byte and pass as an empty object.
  const std::string cases[] = {"null",
                               "",
                               "[1]",
                               "{\"display\": ",
                               "{\"audio\": {\"volume\": 40,}}",
                               "{} {}",
                               std::string("{}\0{\"audio\": {}}", 17)};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    qv::ext::settings_forget();
    // Makes the plain name free again; with it taken, the file would get a name with the time and
    // the line below would differ.
    fs::remove(folder / "settings.json.bad");
    qvtest::write_file(file(), text);
    EXPECT_EQ(load(nullptr),
              "[settings] settings.json is not valid JSON; kept it as settings.json.bad and starting "
              "from defaults\n");
    EXPECT_EQ(qv::ext::settings().volume, 100);
    EXPECT_EQ(qvtest::read_file(folder / "settings.json.bad"), text);
    // Once the broken file is kept aside, the save is allowed again and must write a readable
    // object.
    qv::ext::settings_save();
    cJSON_Delete(saved());
  }

  // With a kept file there already, the next one takes a name with the time.
  qv::ext::settings_forget();
  qvtest::write_file(file(), "{,}");
  const std::string line = load(nullptr);
  ASSERT_TRUE(line.starts_with("[settings] settings.json is not valid JSON; kept it as settings.json.bad-")) << line;
  const std::size_t from = line.find("settings.json.bad-");
  // The name ends at the next space of the line, since the time in it is not known beforehand.
  const std::string name = line.substr(from, line.find(' ', from) - from);
  EXPECT_EQ(qvtest::read_file(folder / name), "{,}");
  // The copy kept from the last case above must not be written over by the newer one.
  EXPECT_EQ(qvtest::read_file(folder / "settings.json.bad"), cases[6]);
}

TEST_F(SettingsStore, AFileTooLargeToReadIsKeptAsideAndSaidToBeTooLarge) {
  // Valid JSON, so only its size, 9 MiB against the limit of 8, can be the reason for refusing it.
  const std::string text = "{\"pad\": \"" + std::string(9 * 1024 * 1024, 'x') + "\"}";
  qvtest::write_file(file(), text);
  EXPECT_EQ(
      load(nullptr),
      "[settings] settings.json is larger than 8 MiB; kept it as settings.json.bad and starting "
      "from defaults\n");
  EXPECT_EQ(qvtest::read_file(folder / "settings.json.bad"), text);
}

TEST_F(SettingsStore, NeverSavesAFileTooLargeToRead) {
  constexpr std::size_t LIMIT = 8 * 1024 * 1024;
  // Compact text just under the limit that its formatted saving would take past it.
  std::string text = "{\"custom\":{";
  // Thousands of tiny members make formatting dear: cJSON adds a line break and tabs to each,
  // about four bytes to a dozen. The 64 KiB left free are for the sections that the save adds.
  for (int i = 0; text.size() < LIMIT - 64 * 1024; ++i) text += "\"k" + std::to_string(i) + "\":0,";
  // Turns the comma after the last member into the closing brace of "custom".
  text.back() = '}';
  text += '}';
  EXPECT_EQ(load(text.c_str()), "");
  qv::ext::settings().volume = 30;
  qv::ext::settings_save();
  // The save falls back to compact text when the formatted one would be too large, so that the
  // next load can read it.
  EXPECT_LE(fs::file_size(file()), LIMIT);
  qv::ext::settings_forget();
  EXPECT_EQ(load(nullptr), "");
  EXPECT_EQ(qv::ext::settings().volume, 30);

  // Too large even compact: the readable file stays as it was.
  qv::ext::settings_forget();
  // One long string has nothing to gain from compact text. The file itself is just under the limit
  // and loads, but the sections that a save adds take it past.
  text = "{\"custom\":\"" + std::string(LIMIT - 100, 'x') + "\"}";
  EXPECT_EQ(load(text.c_str()), "");
  testing::internal::CaptureStdout();
  qv::ext::settings_save();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[settings] cannot save settings.json: it would be larger than 8 MiB\n");
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 8 MiB.
  EXPECT_TRUE(qvtest::read_file(file()) == text);
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
}

// Every value is held to the option row of its key, as the option command holds it: a number to
// the row's range, and a value none of a choice row's choices back to its default with a line.
TEST_F(SettingsStore, LoadHoldsEveryValueToItsOptionRow) {
  const quenlor::OptionTable table(qv::ext::all_pages());
  // Values around zero, both ends of a 32-bit integer, close to the ends of a float, past the end
  // of a double, and a string where a number may be wanted.
  const char* const values[] = {"0",       "-1",     "2147483647", "-2147483648", "3.4e38",
                                "-3.4e38", "0.0001", "1e999",      "\"5:4\""};
  int rows = 0;
  for (const quenlor::OptionPage& page : table.pages()) {
    for (const quenlor::OptionSection& section : page.sections) {
      for (const quenlor::OptionRow& row : section.rows) {
        // The part before the dot is the section and the rest the key: "audio.volume" with -1
        // becomes {"audio": {"volume": -1}}. Rows with a second dot are left out, since this
        // simple JSON cannot express them.
        const std::size_t dot = row.id.find('.');
        if ((row.kind != quenlor::OptionKind::number && row.kind != quenlor::OptionKind::choice) ||
            row.id.find('.', dot + 1) != std::string::npos) {
          continue;
        }
        ++rows;
        for (const char* value : values) {
          SCOPED_TRACE(row.id + " " + value);
          const std::string json = "{\"" + row.id.substr(0, dot) + "\": {\"" +
                                   row.id.substr(dot + 1) + "\": " + value + "}}";
          qv::ext::settings_forget();
          const std::string printed = load(json.c_str());
          // A line is allowed but must name the row that was set; touching one setting may not
          // bring complaints about another.
          EXPECT_TRUE(printed.empty() || printed.starts_with("[settings] " + row.id + ": "))
              << printed;
          const quenlor::OptionValue shown = row.get();
          if (row.kind == quenlor::OptionKind::number) {
            // The row reads the record in force, so this checks what the load stored and not only
            // what it printed.
            EXPECT_GE(std::get<double>(shown), row.min);
            EXPECT_LE(std::get<double>(shown), row.max);
          } else {
            EXPECT_TRUE(
                std::ranges::any_of(row.choices, [&](const auto& c) { return c.value == shown; }));
          }
          // Saved so, and read back the same without a word.
          qv::ext::settings_save();
          qv::ext::settings_forget();
          EXPECT_EQ(load(nullptr), "");
          // Holding a value to its row must settle in one go: the saved value loads unchanged and
          // without a line.
          EXPECT_EQ(row.get(), shown);
        }
      }
    }
  }
  // Guards against a table that is empty or filtered too hard, with which the loops above would
  // pass without checking anything.
  EXPECT_GE(rows, 20);

  qv::ext::settings_forget();
  // A choice row that does not know the value takes its default and says so, while a number row is
  // held to its range in silence: the scale of 0 becomes 0.75 without a line. The lines come with
  // display before gameplay, although the file has them the other way round.
  EXPECT_EQ(load(R"({"gameplay": {"tick_rate": 2147483647}, "display": {"aspect": "5:4"},
                     "overlay": {"ui_scale": 0}})"),
            "[settings] display.aspect: \"5:4\" is not a value it takes; using \"4:3\"\n"
            "[settings] gameplay.tick_rate: 2147483647 is not a value it takes; using 15\n");
  EXPECT_EQ(qv::ext::settings().tick_rate, 15);
  EXPECT_EQ(qv::ext::settings().aspect, "4:3");
  EXPECT_FLOAT_EQ(qv::ext::settings().ui_scale, 0.75f);
}

TEST_F(SettingsStore, AFileThatCannotBeKeptAsideIsNeverSavedOver) {
  // For root the folder's permissions do not hold, so the failure that this test needs would not
  // happen.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  qvtest::write_file(file(), "{broken");
  // The file can still be read, but nothing in the folder can be renamed or created, so keeping it
  // aside fails.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string line = load(nullptr);
  // A changed value makes sure that there is something to save, and the save must still refuse for
  // the rest of the run.
  qv::ext::settings().volume = 20;
  testing::internal::CaptureStdout();
  qv::ext::settings_save();
  const std::string saved_line = testing::internal::GetCapturedStdout();
  // Writable again before the checks, so that the temporary folder can be removed whatever they
  // find.
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(line, "[settings] settings.json is not valid JSON and cannot be kept aside (Permission "
                  "denied); starting from defaults without saving over it\n");
  EXPECT_EQ(saved_line, "[settings] cannot save settings.json: the unreadable file could not be kept aside\n");
  EXPECT_EQ(qvtest::read_file(file()), "{broken");
}

TEST_F(SettingsStore, SomethingElseInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& path) { fs::create_directories(path / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::ext::settings_forget();
    // Clears the pipe of the case before; remove_all() also does nothing when there is no file
    // yet.
    fs::remove_all(file());
    c.make(file());
    EXPECT_EQ(load(nullptr), "[settings] settings.json is not a regular file; starting from defaults\n");
    EXPECT_EQ(qv::ext::settings().aspect, "4:3");
    testing::internal::CaptureStdout();
    qv::ext::settings_save();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[settings] cannot save settings.json: it is not a regular file\n");
    EXPECT_FALSE(fs::is_regular_file(file()));
    EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
    EXPECT_FALSE(fs::exists(folder / "settings.json.bad"));
  }
}

TEST_F(SettingsStore, LoadsOnlyOnceAndSavesNothingBeforeALoad) {
  // Before a load the record holds only defaults, and saving them would wipe the player's file.
  qv::ext::settings_save();
  EXPECT_FALSE(fs::exists(file()));
  load(R"({"audio": {"volume": 40}})");
  qvtest::write_file(file(), R"({"audio": {"volume": 70}})");
  // The second load is ignored, so a file changed from outside does not replace the record while
  // running.
  qv::ext::settings_load();
  EXPECT_EQ(qv::ext::settings().volume, 40);
}

TEST_F(SettingsStore, DelayedSaveComesHalfASecondAfterTheFirstChange) {
  load(nullptr);
  qv::ext::settings().volume = 30;
  // Starts the timer at 1000, which makes the save due at 1500.
  qv::ext::settings_mark_dirty();
  s_now = 1300;
  qv::ext::settings().volume = 35;
  qv::ext::settings_mark_dirty();  // does not move the start
  // 499 ms after the first change, one short of the half second.
  s_now = 1499;
  qv::ext::settings_save_if_dirty();
  EXPECT_FALSE(fs::exists(file()));
  s_now = 1500;
  qv::ext::settings_save_if_dirty();
  ASSERT_TRUE(fs::exists(file()));
  EXPECT_FALSE(qv::ext::settings_dirty());
  cJSON* tree = saved();
  // The wait counts from the first change, but the save writes the record as it is then, with the
  // later 35.
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "audio"), "volume")->valuedouble, 35);
  cJSON_Delete(tree);
}

TEST_F(SettingsStore, AFailedWriteKeepsTheOldFile) {
  load(R"({"audio": {"volume": 40}})");
  const std::string before = qvtest::read_file(file());
  // A folder in the temporary file's place makes opening it fail for any user, root included.
  fs::create_directories(folder / "settings.json.tmp");  // the temporary file cannot be opened
  qv::ext::settings().volume = 90;
  testing::internal::CaptureStdout();
  qv::ext::settings_save();
  const std::string printed = testing::internal::GetCapturedStdout();
  // rfind() from position 0 can match only at the start, so this asks whether the line begins so;
  // the reason after it depends on the system.
  EXPECT_EQ(printed.rfind("[settings] cannot save settings.json: ", 0), 0u) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
  EXPECT_EQ(qvtest::read_file(file()), before);
  fs::remove(folder / "settings.json.tmp");
  // A failed save drops neither the changed value nor the right to save; once the folder is gone
  // the same call succeeds.
  qv::ext::settings_save();  // the next save point tries again
  cJSON* tree = saved();
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "audio"), "volume")->valuedouble, 90);
  cJSON_Delete(tree);
}

TEST_F(SettingsStore, FoldersFollowTheUserFolder) {
  EXPECT_EQ(qv::ext::mods_dir(), folder.path() / "mods");
  // An empty path ends the override and goes back to the usual user folder, which must have a
  // name.
  qv::ext::settings_use_user_dir({});
  EXPECT_FALSE(qv::ext::user_dir().empty());
}
}  // namespace
