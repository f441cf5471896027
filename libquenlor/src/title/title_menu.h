// libquenlor/src/title/title_menu.h: the title screen's menu as a pure model (pages of typed rows with a
// cursor, six inputs, one pending choice for its driver), with the room codes, the player-name rule
// and the duration texts' counts it uses.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
inline constexpr std::string_view private_code_digits = "0123456789";
inline constexpr std::string_view public_code_letters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::string_view name_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

enum class TitleTimeUnit : std::uint8_t { Minutes = 0, Hours = 1, Days = 2 };
struct TitleTime {
  std::uint64_t count = 0;
  TitleTimeUnit unit = TitleTimeUnit::Minutes;
  bool operator==(const TitleTime&) const = default;
};

std::uint64_t next_random(std::uint64_t& state);  // one SplitMix64 step
std::string room_code_private(std::uint64_t n);
std::string room_code_public(std::uint64_t n);
bool room_code_is_public(std::string_view code);
bool room_code_valid(std::string_view code);
bool name_valid(std::string_view name);
TitleTime title_time_played(std::uint64_t seconds);
TitleTime title_time_ago(std::uint64_t seconds);
// How many of the first names fit on a line of `width` characters with one-character gaps; the
// first name always counts.
std::uint64_t title_names_that_fit(std::span<const std::string> names, std::uint64_t width);

enum class TitlePage : std::uint8_t {
  Main = 0,
  Load = 1,
  Coop = 2,
  CoopIntro = 3,
  Host = 4,
  NewWorld = 5,
  HostOptions = 6,
  PrivateCode = 7,
  JoinCode = 8,
  PublicRooms = 9,
  Connecting = 10,
  Profile = 11,
  Name = 12,
  Mods = 13,
  Mod = 14,
  SaveModsWarning = 15,
  CoopModsWarning = 16,
  Settings = 17,
  RoomSettings = 18,
  DeleteWorld = 19,
  DeleteWarning = 20,
};

enum class TitleRowKind : std::uint8_t {
  Continue, NewGame, Coop, Mods, Save, Host, JoinByCode, PublicRooms, Profile, Settings, World,
  NewWorld, HostOptions, Private, Public, RoomSettings, DeleteWorlds, WorldToDelete, ConfirmDelete,
  Start, Letter, Erase, Join, Room, Name, Colour, Helmet, Symbol, ProfileDone, Next, NameDone, Mod,
  ModSwitch, ModSetting, CoopSetting, LoadAnyway, SaveMod, Enter, Back,
};
static_assert(static_cast<int>(TitleRowKind::Back) == 38);

enum class TitleInput : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Back = 5 };
enum class TitleHosting : std::uint8_t { Allowed = 0, NotAllowed = 1 };
enum class RoomListState : std::uint8_t { Waiting = 0, Listed = 1, Unreachable = 2 };
enum class TitleChoiceKind : std::uint8_t {
  NewGame, Load, Host, Join, StopWaiting, ChangeProfile, SetUpProfile, EnableMod, DisableMod,
  StepModSetting, StepCoopSetting, DeleteWorld,
};
enum class TitleModState : std::uint8_t { Off = 0, On = 1, Error = 2, Held = 3 };
enum class SaveModChange : std::uint8_t { OffNow = 0, New = 1, Changed = 2 };

struct TitleSaveMod {
  std::string name;
  SaveModChange change = SaveModChange::OffNow;
};
struct TitleSave {
  bool used = false;
  std::uint64_t mods_saved = 0;
  std::vector<TitleSaveMod> mod_changes;
};
struct TitleWorld {
  std::string room;
  std::uint32_t highest_floor = 0;
  std::vector<std::string> others;
  std::uint32_t save_floor = 0;
  std::uint64_t played_s = 0;
  std::uint64_t saved_at = 0;
};
struct TitleRoom {
  std::string code;
  std::string name;
  std::uint32_t floor = 0;
  std::uint32_t players = 0;
  std::uint32_t capacity = 0;
};
struct TitleModSetting {
  std::string label;
  std::string value;
  bool enabled = true;
};
struct TitleMod {
  std::string id;
  std::string name;
  TitleModState state = TitleModState::Off;
  std::vector<TitleModSetting> settings;
};
struct TitleProfile {
  std::string name;
  std::uint64_t colour = 0, colours = 1;
  std::uint64_t helmet = 0, helmets = 1;
  std::uint64_t symbol = 0, symbols = 1;
  bool set_up = true;
};
struct TitleChoice {
  TitleChoiceKind kind = TitleChoiceKind::NewGame;
  std::uint64_t index = 0;
  std::string text;
  bool flag = false;
  TitleProfile profile;
  std::int32_t step = 0;
};

struct TitleRowView {
  TitleRowKind kind = TitleRowKind::Back;
  bool enabled = true;
  bool selected = false;
  char letter = 0;
  const TitleSave* save = nullptr;
  const TitleWorld* world = nullptr;
  const TitleRoom* room = nullptr;
  const TitleMod* mod = nullptr;
  const TitleModSetting* setting = nullptr;
  const TitleSaveMod* save_mod = nullptr;
};
struct TitleView {
  TitlePage page = TitlePage::Main;
  std::vector<TitleRowView> rows;
  std::uint64_t fixed_rows = 0;
  std::uint64_t columns = 0;
  std::string typed;
  RoomListState room_list = RoomListState::Waiting;
  std::string notice;
  TitleProfile profile;
};

class TitleMenu {
 public:
  TitleMenu(std::uint64_t seed, TitleHosting hosting);

  void open(std::vector<TitleSave> saves, std::vector<TitleWorld> worlds, TitleProfile profile,
            std::vector<TitleMod> mods);
  void go(TitlePage page, std::optional<TitleRowKind> row = std::nullopt);
  TitleView view() const;
  void press(TitleInput input);
  void point(std::uint64_t row);
  void type(char c);
  // A character typed on the keyboard: as `type`, except that the first one typed on the NAME page
  // replaces the name the page opened with (Backspace or a letter picked on the grid edits it).
  void type_key(char c);
  void erase();
  // Enter typed on the keyboard on the code and name pages: once something is typed, chooses the
  // page's JOIN or DONE when it may be chosen. False, with nothing done, on other pages or with
  // nothing typed.
  bool finish_typing();
  std::optional<TitleChoice> take_choice();

  void set_rooms(std::vector<TitleRoom> rooms, RoomListState state);
  void set_mods(std::vector<TitleMod> mods);
  void set_saves(std::vector<TitleSave> saves);
  void set_worlds(std::vector<TitleWorld> worlds);
  void set_coop_settings(std::vector<TitleModSetting> coop_settings,
                         std::vector<TitleModSetting> room_settings);
  void failed_to_delete_world(std::string id);
  void tell(std::string id);  // a note on the page shown, until the next input
  void coop_started();
  void coop_failed(std::string id);
  // A join that failed after coop_started, on its way into the room: back on the page it was made
  // from (with its code on a code page) and the note.
  void coop_start_failed(std::string id);

  bool wants_room_list() const { return page_ == TitlePage::PublicRooms; }
  bool shows_coop_settings() const {
    return page_ == TitlePage::Settings || page_ == TitlePage::RoomSettings;
  }
  const TitleMod* shown_mod() const;
  const TitleWorld* warned_world() const;
  TitlePage page() const { return page_; }
  std::uint64_t cursor() const { return cursor_; }
  const std::vector<TitleSave>& saves() const { return saves_; }
  const std::vector<TitleWorld>& worlds() const { return worlds_; }

  void move_vertically(int direction, std::uint64_t row_count);
  void move_sideways(int direction, std::uint64_t row_count);
  void move_in_grid(int direction);
  void confirm();
  void back();
  void step_profile(int direction);
  void step_mod_row(int direction);
  void step_coop_setting(int direction);
  void choose_profile();
  void flip_mod(const TitleMod& mod);
  void confirm_mod(const TitleMod& mod);
  void enter_coop();
  void wait_for(TitleChoice choice);
  // The CONNECTING page for a room joined without a choice here (one named at start); back and a
  // failure return to the page shown before.
  void show_waiting(std::string code);
  void warn_of_deleting(const TitleWorld& world);
  void return_from_waiting();
  std::vector<TitleRowView> grid_rows(std::string_view letters) const;

 private:
  void choose(TitleChoice choice) { choice_ = std::move(choice); }
  void go_cursor(TitlePage page, std::uint64_t cursor);

  std::uint64_t seed_;
  TitleHosting hosting_;
  TitlePage page_ = TitlePage::Main;
  TitlePage return_page_ = TitlePage::Main;
  std::uint64_t cursor_ = 0;
  std::uint64_t return_cursor_ = 0;
  std::vector<TitleSave> saves_;
  std::vector<TitleWorld> worlds_;
  std::vector<TitleRoom> rooms_;
  std::vector<TitleMod> mods_;
  std::vector<TitleModSetting> coop_settings_;
  std::vector<TitleModSetting> room_settings_;
  std::string shown_mod_id_;
  std::uint64_t warned_save_ = 0;
  std::string warned_room_;
  RoomListState room_list_ = RoomListState::Waiting;
  std::string typed_;
  std::string started_code_;  // the code of the join last started
  bool name_untouched_ = false;  // the NAME page holds the name it opened with, not yet edited
  std::string notice_;
  TitleProfile profile_;
  std::optional<TitleChoice> choice_;
};
}  // namespace quenlor
