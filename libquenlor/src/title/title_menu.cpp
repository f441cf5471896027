// libquenlor/src/title/title_menu.cpp: the title screen's menu model and its small formats.
#include "libquenlor/src/title/title_menu.h"

#include <algorithm>

namespace quenlor {
namespace {
using Kind = TitleRowKind;

bool in(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

// The grid page's letters and line width; empty letters on other pages.
struct Grid {
  // A width of 0 marks a page without a letter grid, and the typing and grid functions test it
  // before doing anything else.
  std::string_view letters;
  std::uint64_t width = 0;
  std::size_t limit = 0;
};
// Ten digits in lines of 5 make two lines, and 36 name characters in lines of 12 make three.
// view() sets the same widths as its column counts, so change both together. The name limit of 12
// matches name_valid.
Grid grid_of(TitlePage page) {
  if (page == TitlePage::JoinCode) return {private_code_digits, 5, 8};
  if (page == TitlePage::Name) return {name_letters, 12, 12};
  return {};
}

TitleRowView row(Kind kind, bool enabled = true) {
  TitleRowView r;
  r.kind = kind;
  r.enabled = enabled;
  return r;
}

TitleChoice choice_of(TitleChoiceKind kind) {
  TitleChoice c;
  c.kind = kind;
  return c;
}

// Newest first. Equal times fall back to the room code, so the order does not depend on how the
// list arrived.
bool world_before(const TitleWorld& a, const TitleWorld& b) {
  if (a.saved_at != b.saved_at) return a.saved_at > b.saved_at;
  return a.room < b.room;
}
}  // namespace

// The state moves on by a fixed odd step and the mixing works on a copy, so the sequence depends
// only on the starting seed.
std::uint64_t next_random(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Digits come out lowest first and short numbers are padded with zeros: 123 gives "32100000". Only
// n modulo 100,000,000 matters.
std::string room_code_private(std::uint64_t n) {
  std::string code(8, '0');
  for (char& c : code) {
    c = private_code_digits[n % 10];
    n /= 10;
  }
  return code;
}

// Takes seven groups of 5 bits, lowest first, so the low 35 bits of n decide the code. The
// alphabet has exactly 32 letters, which keeps the masked index in range: 33 gives "PBBAAAAA".
std::string room_code_public(std::uint64_t n) {
  std::string code = "P";
  for (int i = 0; i < 7; ++i) code += public_code_letters[(n >> (5 * i)) & 31];
  return code;
}

// The leading P is itself one of the public letters, so checking the whole string is enough.
// Private codes hold only digits, so no code can be of both kinds.
bool room_code_is_public(std::string_view code) {
  return code.size() == 8 && code[0] == 'P' &&
         std::all_of(code.begin(), code.end(), [](char c) { return in(public_code_letters, c); });
}

bool room_code_valid(std::string_view code) {
  return room_code_is_public(code) ||
         (code.size() == 8 &&
          std::all_of(code.begin(), code.end(), [](char c) { return in(private_code_digits, c); }));
}

bool name_valid(std::string_view name) {
  return !name.empty() && name.size() <= 12 &&
         std::all_of(name.begin(), name.end(), [](char c) { return in(name_letters, c); });
}

// Rounds down: 59 seconds gives 0 minutes, 3599 gives 59 minutes and 3600 gives 1 hour.
TitleTime title_time_played(std::uint64_t seconds) {
  if (seconds >= 3600) return {seconds / 3600, TitleTimeUnit::Hours};
  return {seconds / 60, TitleTimeUnit::Minutes};
}

// Below one day this uses the hours and minutes rule, so 86399 seconds gives 23 hours and 90000
// gives 1 day.
TitleTime title_time_ago(std::uint64_t seconds) {
  if (seconds >= 86400) return {seconds / 86400, TitleTimeUnit::Days};
  return title_time_played(seconds);
}

std::uint64_t title_names_that_fit(std::span<const std::string> names, std::uint64_t width) {
  if (names.empty()) return 0;
  // The first name is taken without a width check. With lengths 5, 4 and 6 and a width of 10, the
  // second brings the line to 5 + 1 + 4 = 10 and fits, the third would need 17, and the result is
  // 2.
  std::uint64_t used = names[0].size();
  std::uint64_t k = 1;
  while (k < names.size() && used + 1 + names[k].size() <= width) used += 1 + names[k++].size();
  return k;
}

TitleMenu::TitleMenu(std::uint64_t seed, TitleHosting hosting) : seed_(seed), hosting_(hosting) {}

// Restarts the menu with fresh data and drops a choice not yet taken. The random seed and both
// co-op setting lists carry over from before.
void TitleMenu::open(std::vector<TitleSave> saves, std::vector<TitleWorld> worlds,
                     TitleProfile profile, std::vector<TitleMod> mods) {
  saves_ = std::move(saves);
  worlds_ = std::move(worlds);
  std::sort(worlds_.begin(), worlds_.end(), world_before);
  profile_ = std::move(profile);
  mods_ = std::move(mods);
  rooms_.clear();
  room_list_ = RoomListState::Waiting;
  typed_.clear();
  notice_.clear();
  choice_.reset();
  const bool any = std::any_of(saves_.begin(), saves_.end(), [](const TitleSave& s) { return s.used; });
  // This comes last because go() looks for the row in a view built from the lists just stored.
  go(TitlePage::Main, any ? Kind::Continue : Kind::NewGame);
}

// Without a kind, or when the page has no row of that kind, the cursor stays on the first row. The
// typed text is left alone, so callers clear or fill typed_ themselves.
void TitleMenu::go(TitlePage page, std::optional<TitleRowKind> kind) {
  page_ = page;
  cursor_ = 0;
  name_untouched_ = false;
  if (!kind) return;
  const TitleView v = view();
  for (std::size_t i = 0; i < v.rows.size(); ++i) {
    if (v.rows[i].kind == *kind) {
      cursor_ = i;
      return;
    }
  }
}

// The position is taken unchecked. A cursor past the end selects no row in view(), and confirm()
// ignores it.
void TitleMenu::go_cursor(TitlePage page, std::uint64_t cursor) {
  page_ = page;
  cursor_ = cursor;
  name_untouched_ = false;
}

// The order is fixed: letters from index 0, then Erase at index letters.size(), then Join or
// NameDone last. move_in_grid() and finish_typing() rely on these positions.
std::vector<TitleRowView> TitleMenu::grid_rows(std::string_view letters) const {
  std::vector<TitleRowView> rows;
  for (char c : letters) {
    TitleRowView r = row(Kind::Letter);
    r.letter = c;
    rows.push_back(r);
  }
  rows.push_back(row(Kind::Erase, !typed_.empty()));
  if (page_ == TitlePage::JoinCode) {
    rows.push_back(row(Kind::Join, typed_.size() == 8));
  } else {
    rows.push_back(row(Kind::NameDone, name_valid(typed_)));
  }
  return rows;
}

// Builds the rows afresh from the current state; the cursor is an index into them. Rows point into
// the menu's own lists, so a view must not be used after open() or a setter has replaced the list
// it points into.
TitleView TitleMenu::view() const {
  TitleView v;
  v.page = page_;
  v.typed = typed_;
  v.room_list = room_list_;
  v.notice = notice_;
  v.profile = profile_;
  auto& rows = v.rows;
  auto world_rows = [&](Kind kind) {
    for (const TitleWorld& w : worlds_) {
      TitleRowView r = row(kind);
      r.world = &w;
      rows.push_back(r);
    }
  };
  auto setting_rows = [&](const std::vector<TitleModSetting>& settings, Kind kind) {
    for (const TitleModSetting& s : settings) {
      TitleRowView r = row(kind, s.enabled);
      r.setting = &s;
      rows.push_back(r);
    }
  };
  switch (page_) {
    case TitlePage::Main:
      rows.push_back(row(Kind::Continue, std::any_of(saves_.begin(), saves_.end(),
                                                     [](const TitleSave& s) { return s.used; })));
      rows.push_back(row(Kind::NewGame));
      rows.push_back(row(Kind::Coop));
      rows.push_back(row(Kind::Mods));
      break;
    case TitlePage::Load:
      // Unused saves still get a disabled row, so a row's index equals its save's index. confirm()
      // passes the cursor on as the save index because of this.
      for (const TitleSave& s : saves_) {
        TitleRowView r = row(Kind::Save, s.used);
        r.save = &s;
        rows.push_back(r);
      }
      break;
    case TitlePage::Coop:
      if (hosting_ == TitleHosting::Allowed) rows.push_back(row(Kind::Host));
      for (Kind k : {Kind::JoinByCode, Kind::PublicRooms, Kind::Profile, Kind::Settings}) {
        rows.push_back(row(k));
      }
      break;
    case TitlePage::CoopIntro:
      rows.push_back(row(Kind::Next));
      break;
    case TitlePage::Host:
      world_rows(Kind::World);
      rows.push_back(row(Kind::NewWorld));
      rows.push_back(row(Kind::HostOptions));
      // Counts the rows that follow the list of worlds.
      v.fixed_rows = 2;
      break;
    case TitlePage::NewWorld:
      rows.push_back(row(Kind::Private));
      rows.push_back(row(Kind::Public));
      break;
    case TitlePage::HostOptions:
      rows.push_back(row(Kind::RoomSettings));
      if (!worlds_.empty()) rows.push_back(row(Kind::DeleteWorlds));
      break;
    case TitlePage::PrivateCode:
      rows.push_back(row(Kind::Start));
      break;
    case TitlePage::JoinCode:
      rows = grid_rows(private_code_digits);
      v.columns = 5;
      break;
    case TitlePage::PublicRooms:
      for (const TitleRoom& room : rooms_) {
        // A full room, such as 4 players of 4, stays listed but cannot be chosen.
        TitleRowView r = row(Kind::Room, room.players < room.capacity);
        r.room = &room;
        rows.push_back(r);
      }
      rows.push_back(row(Kind::Back));
      v.fixed_rows = 1;
      break;
    case TitlePage::Connecting:
      break;
    case TitlePage::Profile:
      rows.push_back(row(Kind::Name));
      // With a single option there is nothing to step through, so the row is disabled.
      rows.push_back(row(Kind::Colour, profile_.colours > 1));
      rows.push_back(row(Kind::Helmet, profile_.helmets > 1));
      rows.push_back(row(Kind::Symbol, profile_.symbols > 1));
      if (!profile_.set_up) rows.push_back(row(Kind::ProfileDone));
      break;
    case TitlePage::Name:
      rows = grid_rows(name_letters);
      v.columns = 12;
      break;
    case TitlePage::Mods:
      for (const TitleMod& m : mods_) {
        TitleRowView r = row(Kind::Mod);
        r.mod = &m;
        rows.push_back(r);
      }
      rows.push_back(row(Kind::Back));
      break;
    case TitlePage::Mod:
      // If the mod has gone from the list the page has no rows. The switch comes first, so setting
      // i sits on row i + 1, and step_mod_row() subtracts that 1 again.
      if (const TitleMod* m = shown_mod()) {
        TitleRowView r = row(Kind::ModSwitch);
        r.mod = m;
        rows.push_back(r);
        setting_rows(m->settings, Kind::ModSetting);
      }
      break;
    case TitlePage::SaveModsWarning:
      rows.push_back(row(Kind::LoadAnyway));
      rows.push_back(row(Kind::Back));
      // The saves can be replaced while this page is open, so the remembered index is checked
      // again before use.
      if (warned_save_ < saves_.size()) {
        for (const TitleSaveMod& change : saves_[warned_save_].mod_changes) {
          // These rows only list what changed; being disabled, they cannot be confirmed.
          TitleRowView r = row(Kind::SaveMod, false);
          r.save_mod = &change;
          rows.push_back(r);
        }
      }
      break;
    case TitlePage::CoopModsWarning:
      rows.push_back(row(Kind::Enter));
      rows.push_back(row(Kind::Back));
      break;
    case TitlePage::Settings:
      setting_rows(coop_settings_, Kind::CoopSetting);
      break;
    case TitlePage::RoomSettings:
      setting_rows(room_settings_, Kind::CoopSetting);
      break;
    case TitlePage::DeleteWorld:
      world_rows(Kind::WorldToDelete);
      break;
    case TitlePage::DeleteWarning: {
      TitleRowView r = row(Kind::ConfirmDelete);
      // This is null once the world is no longer in the list. Confirming uses the stored room code
      // and not this pointer.
      r.world = warned_world();
      rows.push_back(r);
      rows.push_back(row(Kind::Back));
      break;
    }
  }
  if (cursor_ < rows.size()) rows[cursor_].selected = true;
  return v;
}

// One input clears the last notice, even if it changes nothing else. The row count is read before
// the input acts.
void TitleMenu::press(TitleInput input) {
  notice_.clear();
  const std::uint64_t n = view().rows.size();
  switch (input) {
    case TitleInput::Up:
    case TitleInput::Down:
      move_vertically(input == TitleInput::Up ? -1 : 1, n);
      break;
    case TitleInput::Left:
    case TitleInput::Right: {
      const int d = input == TitleInput::Left ? -1 : 1;
      move_sideways(d, n);
      // Main uses Left and Right to move between its rows. Elsewhere they change a value: each
      // step function checks the page for itself, so at most one of the three acts.
      if (page_ != TitlePage::Main) {
        step_profile(d);
        step_mod_row(d);
        step_coop_setting(d);
      }
      break;
    }
    case TitleInput::Confirm:
      confirm();
      break;
    case TitleInput::Back:
      back();
      break;
  }
}

// Main moves sideways only. On a grid page the letters and Erase use the grid rules, while the
// last row falls through to the plain list: Up reaches Erase and Down wraps to the first letter.
void TitleMenu::move_vertically(int direction, std::uint64_t n) {
  if (page_ == TitlePage::Main || n == 0) return;
  const Grid g = grid_of(page_);
  const std::uint64_t cells = g.letters.size();
  if (g.width != 0 && cursor_ <= cells) {
    move_in_grid(direction);
    return;
  }
  if (direction < 0) {
    // The inner limit pulls in a cursor left beyond a list that shrank: from 9 with 4 rows, Up
    // lands on 3.
    cursor_ = cursor_ == 0 ? n - 1 : std::min(cursor_ - 1, n - 1);
  } else {
    cursor_ = cursor_ + 1 >= n ? 0 : cursor_ + 1;
  }
}

void TitleMenu::move_in_grid(int direction) {
  const Grid g = grid_of(page_);
  const std::uint64_t cells = g.letters.size();
  if (g.width == 0 || cursor_ > cells) return;
  // The index of Join or NameDone, one past Erase: 11 on the code page and 37 on the name page.
  const std::uint64_t last_row = cells + 1;
  if (cursor_ == cells) {  // Erase
    if (direction < 0) {
      // Goes to the first letter of the bottom line: 35 / 12 * 12 = 24 on the name page, 9 / 5 * 5
      // = 5 on the code page.
      cursor_ = (cells - 1) / g.width * g.width;
    } else {
      cursor_ = last_row;
    }
    return;
  }
  if (direction < 0) {
    // Up from the top line wraps round to Join or NameDone.
    cursor_ = cursor_ >= g.width ? cursor_ - g.width : last_row;
  } else {
    // Down from the bottom line would pass the letters, so the limit sends it to Erase from
    // whichever column: 30 + 12 = 42 becomes 36.
    cursor_ = std::min(cursor_ + g.width, cells);
  }
}

void TitleMenu::move_sideways(int direction, std::uint64_t n) {
  if (n == 0) return;
  if (page_ == TitlePage::Main) {
    // Adding n before the direction keeps the unsigned sum from ending below zero: from 0 with 4
    // rows, Left gives (0 + 4 - 1) % 4 = 3.
    cursor_ = (std::min(cursor_, n - 1) + n + direction) % n;
    return;
  }
  const Grid g = grid_of(page_);
  const std::uint64_t cells = g.letters.size();
  // Erase and the row after it stand alone on their lines, so sideways moves do nothing there.
  if (g.width == 0 || cursor_ >= cells) return;
  const std::uint64_t start = cursor_ / g.width * g.width;
  // Wraps within the current line, whose length is cut down if the letters run out before the
  // width. On the name page, Left from 12 gives 12 + (0 + 12 - 1) % 12 = 23.
  const std::uint64_t len = std::min(g.width, cells - start);
  cursor_ = start + (cursor_ - start + len + direction) % len;
}

void TitleMenu::point(std::uint64_t r) {
  if (r < view().rows.size()) cursor_ = r;
}

// Both grid picks and keyboard characters end up here. Characters outside the page's letters, and
// those beyond its limit, are dropped without a message.
void TitleMenu::type(char c) {
  const Grid g = grid_of(page_);
  if (g.width == 0) return;
  notice_.clear();
  if (page_ == TitlePage::Name && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!in(g.letters, c)) return;
  name_untouched_ = false;
  if (typed_.size() < g.limit) typed_ += c;
}

// The old name is cleared only when the character is one the page accepts, so a stray space leaves
// it whole. Clearing must come before type(), which resets the flag and needs room under the
// limit.
void TitleMenu::type_key(char c) {
  const char letter = page_ == TitlePage::Name && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (name_untouched_ && page_ == TitlePage::Name && in(name_letters, letter)) typed_.clear();
  type(c);
}

bool TitleMenu::finish_typing() {
  if (grid_of(page_).width == 0 || typed_.empty()) return false;
  const TitleView v = view();
  // The last row of a grid page is Join or NameDone. When it is disabled the cursor stays put, yet
  // the result is still true because there was typed text.
  if (!v.rows.empty() && v.rows.back().enabled) {
    cursor_ = v.rows.size() - 1;
    confirm();
  }
  return true;
}

void TitleMenu::erase() {
  if (grid_of(page_).width == 0) return;
  notice_.clear();
  // After an erase the name counts as edited, so the next key adds to it.
  name_untouched_ = false;
  if (!typed_.empty()) typed_.pop_back();
}

std::optional<TitleChoice> TitleMenu::take_choice() {
  std::optional<TitleChoice> c = std::move(choice_);
  // Moving from an optional leaves it holding a moved-from value, so without the reset the next
  // call would hand out a choice again.
  choice_.reset();
  return c;
}

// Acts on the selected row, either changing page, leaving a choice for the driver, or both.
// Disabled rows and a cursor out of range do nothing.
void TitleMenu::confirm() {
  const TitleView v = view();
  if (cursor_ >= v.rows.size() || !v.rows[cursor_].enabled) return;
  const TitleRowView r = v.rows[cursor_];
  switch (r.kind) {
    case Kind::Continue: go(TitlePage::Load); break;
    case Kind::NewGame: choose(choice_of(TitleChoiceKind::NewGame)); break;
    case Kind::Coop:
      // Only the On state leads to the warning; mods in the Error or Held state do not.
      if (std::any_of(mods_.begin(), mods_.end(),
                      [](const TitleMod& m) { return m.state == TitleModState::On; })) {
        go(TitlePage::CoopModsWarning, Kind::Enter);
      } else {
        enter_coop();
      }
      break;
    case Kind::Mods: go(TitlePage::Mods); break;
    case Kind::Save:
      // A save whose mods are unchanged loads at once. Otherwise its index is kept for the warning
      // page, which opens on Back so that a repeated Confirm does not load it.
      if (r.save->mod_changes.empty()) {
        TitleChoice c = choice_of(TitleChoiceKind::Load);
        c.index = cursor_;
        choose(std::move(c));
      } else {
        warned_save_ = cursor_;
        go(TitlePage::SaveModsWarning, Kind::Back);
      }
      break;
    case Kind::Host: go(TitlePage::Host); break;
    case Kind::JoinByCode:
      typed_.clear();
      go(TitlePage::JoinCode);
      break;
    case Kind::PublicRooms:
      // Forgets the earlier list, so the page opens with only Back until set_rooms() delivers.
      room_list_ = RoomListState::Waiting;
      rooms_.clear();
      go(TitlePage::PublicRooms);
      break;
    case Kind::Profile:
    case Kind::Next: go(TitlePage::Profile); break;
    case Kind::Settings: go(TitlePage::Settings); break;
    case Kind::World: {
      TitleChoice c = choice_of(TitleChoiceKind::Host);
      c.text = r.world->room;
      // The flag tells the driver whether to host publicly, and is read from the form of the
      // world's own code.
      c.flag = room_code_is_public(r.world->room);
      wait_for(std::move(c));
      break;
    }
    case Kind::NewWorld: go(TitlePage::NewWorld); break;
    case Kind::HostOptions: go(TitlePage::HostOptions); break;
    case Kind::Private:
      // Each visit draws a new code and advances the seed. The code waits in typed_ until Start
      // sends it.
      typed_ = room_code_private(next_random(seed_));
      go(TitlePage::PrivateCode, Kind::Start);
      break;
    case Kind::Public: {
      TitleChoice c = choice_of(TitleChoiceKind::Host);
      c.text = room_code_public(next_random(seed_));
      c.flag = true;
      wait_for(std::move(c));
      break;
    }
    case Kind::RoomSettings: go(TitlePage::RoomSettings); break;
    case Kind::DeleteWorlds: go(TitlePage::DeleteWorld); break;
    case Kind::WorldToDelete: warn_of_deleting(*r.world); break;
    case Kind::ConfirmDelete: {
      TitleChoice c = choice_of(TitleChoiceKind::DeleteWorld);
      // The world stays in the menu's list until set_worlds() brings a list without it.
      c.text = warned_room_;
      choose(std::move(c));
      go(TitlePage::Host);
      break;
    }
    case Kind::Start: {
      TitleChoice c = choice_of(TitleChoiceKind::Host);
      c.text = typed_;
      wait_for(std::move(c));
      break;
    }
    case Kind::Letter: type(r.letter); break;
    case Kind::Erase: erase(); break;
    case Kind::Join: {
      TitleChoice c = choice_of(TitleChoiceKind::Join);
      c.text = typed_;
      wait_for(std::move(c));
      break;
    }
    case Kind::Room: {
      TitleChoice c = choice_of(TitleChoiceKind::Join);
      c.text = r.room->code;
      wait_for(std::move(c));
      break;
    }
    case Kind::Name:
      typed_ = profile_.name;
      go(TitlePage::Name);
      // Must follow go(), which clears this flag.
      name_untouched_ = true;
      break;
    case Kind::Colour:
    case Kind::Helmet:
    case Kind::Symbol: step_profile(1); break;
    case Kind::ProfileDone: {
      // Set before the copy below so that the choice carries it; it also makes Back from the
      // profile page lead to Coop from now on.
      profile_.set_up = true;
      TitleChoice c = choice_of(TitleChoiceKind::SetUpProfile);
      c.profile = profile_;
      choose(std::move(c));
      go(TitlePage::Coop);
      break;
    }
    case Kind::NameDone:
      profile_.name = typed_;
      typed_.clear();
      choose_profile();
      go(TitlePage::Profile, Kind::Name);
      break;
    case Kind::Mod: confirm_mod(*r.mod); break;
    case Kind::ModSwitch: flip_mod(*r.mod); break;
    case Kind::ModSetting: step_mod_row(1); break;
    case Kind::CoopSetting: step_coop_setting(1); break;
    case Kind::LoadAnyway: {
      TitleChoice c = choice_of(TitleChoiceKind::Load);
      // The cursor now counts rows of the warning page, so the index comes from the one stored on
      // the way in.
      c.index = warned_save_;
      choose(std::move(c));
      break;
    }
    case Kind::SaveMod: break;
    case Kind::Enter: enter_coop(); break;
    case Kind::Back: back(); break;
  }
}

// Leads to the parent page, with the cursor on the row that opened this one where that row is
// known.
void TitleMenu::back() {
  switch (page_) {
    case TitlePage::Main: break;
    case TitlePage::Load: go(TitlePage::Main, Kind::Continue); break;
    case TitlePage::Coop:
    case TitlePage::CoopIntro:
    case TitlePage::CoopModsWarning: go(TitlePage::Main, Kind::Coop); break;
    case TitlePage::Host: go(TitlePage::Coop, Kind::Host); break;
    case TitlePage::NewWorld: go(TitlePage::Host, Kind::NewWorld); break;
    case TitlePage::HostOptions: go(TitlePage::Host, Kind::HostOptions); break;
    case TitlePage::PrivateCode: go(TitlePage::NewWorld, Kind::Private); break;
    case TitlePage::JoinCode: go(TitlePage::Coop, Kind::JoinByCode); break;
    case TitlePage::PublicRooms: go(TitlePage::Coop, Kind::PublicRooms); break;
    case TitlePage::Profile:
      if (profile_.set_up) {
        go(TitlePage::Coop, Kind::Profile);
      } else {
        go(TitlePage::CoopIntro);
      }
      break;
    case TitlePage::Name:
      typed_.clear();
      go(TitlePage::Profile, Kind::Name);
      break;
    case TitlePage::Mods: go(TitlePage::Main, Kind::Mods); break;
    case TitlePage::Mod: {
      // If the mod is no longer listed, the cursor goes to the first row.
      std::uint64_t at = 0;
      for (std::size_t i = 0; i < mods_.size(); ++i) {
        if (mods_[i].id == shown_mod_id_) at = i;
      }
      go_cursor(TitlePage::Mods, at);
      break;
    }
    case TitlePage::SaveModsWarning: go_cursor(TitlePage::Load, warned_save_); break;
    case TitlePage::Settings: go(TitlePage::Coop, Kind::Settings); break;
    case TitlePage::RoomSettings: go(TitlePage::HostOptions, Kind::RoomSettings); break;
    case TitlePage::DeleteWorld: go(TitlePage::HostOptions, Kind::DeleteWorlds); break;
    case TitlePage::DeleteWarning: {
      std::uint64_t at = 0;
      for (std::size_t i = 0; i < worlds_.size(); ++i) {
        if (worlds_[i].room == warned_room_) at = i;
      }
      go_cursor(TitlePage::DeleteWorld, at);
      break;
    }
    case TitlePage::Connecting: {
      TitleChoice c = choice_of(TitleChoiceKind::StopWaiting);
      // The code is copied before return_from_waiting(), which may clear typed_.
      c.text = typed_;
      choose(std::move(c));
      return_from_waiting();
      break;
    }
  }
}

void TitleMenu::step_profile(int d) {
  if (page_ != TitlePage::Profile) return;
  const TitleView v = view();
  if (cursor_ >= v.rows.size()) return;
  std::uint64_t* index = nullptr;
  std::uint64_t count = 0;
  switch (v.rows[cursor_].kind) {
    case Kind::Colour: index = &profile_.colour, count = profile_.colours; break;
    case Kind::Helmet: index = &profile_.helmet, count = profile_.helmets; break;
    case Kind::Symbol: index = &profile_.symbol, count = profile_.symbols; break;
    default: return;
  }
  // Also keeps a count of 0 out of the modulo below. The index is first reduced into range, then
  // stepped with wrap: 0 of 5 going left gives (0 + 5 - 1) % 5 = 4.
  if (count < 2) return;
  *index = (*index % count + count + static_cast<std::uint64_t>(static_cast<std::int64_t>(d))) % count;
  choose_profile();
}

void TitleMenu::step_mod_row(int d) {
  if (page_ != TitlePage::Mod) return;
  const TitleView v = view();
  if (cursor_ >= v.rows.size()) return;
  const TitleRowView& r = v.rows[cursor_];
  if (r.kind == Kind::ModSwitch) {
    // A switch has two sides, so both directions flip it.
    flip_mod(*r.mod);
  } else if (r.kind == Kind::ModSetting && r.enabled) {
    TitleChoice c = choice_of(TitleChoiceKind::StepModSetting);
    c.index = cursor_ - 1;
    c.text = shown_mod_id_;
    c.step = d;
    choose(std::move(c));
  }
}

void TitleMenu::step_coop_setting(int d) {
  if (!shows_coop_settings()) return;
  const TitleView v = view();
  if (cursor_ >= v.rows.size() || !v.rows[cursor_].enabled) return;
  TitleChoice c = choice_of(TitleChoiceKind::StepCoopSetting);
  c.index = cursor_;
  // Tells the driver which of the two setting lists the index refers to.
  c.flag = page_ == TitlePage::RoomSettings;
  c.step = d;
  choose(std::move(c));
}

// Sends the whole profile. Unlike mods and settings, whose new values come back through setters,
// the profile has already been changed here.
void TitleMenu::choose_profile() {
  TitleChoice c = choice_of(TitleChoiceKind::ChangeProfile);
  c.profile = profile_;
  choose(std::move(c));
}

// On, Error and Held all count as switched on here, so flipping them asks for a disable. The shown
// state changes when set_mods() delivers it.
void TitleMenu::flip_mod(const TitleMod& mod) {
  TitleChoice c = choice_of(mod.state == TitleModState::Off ? TitleChoiceKind::EnableMod
                                                : TitleChoiceKind::DisableMod);
  c.text = mod.id;
  choose(std::move(c));
}

void TitleMenu::confirm_mod(const TitleMod& mod) {
  if (mod.settings.empty()) {
    flip_mod(mod);
    return;
  }
  // Kept by id, not by pointer or index, because set_mods() may replace the list while the page is
  // open.
  shown_mod_id_ = mod.id;
  go(TitlePage::Mod);
}

void TitleMenu::enter_coop() { go(profile_.set_up ? TitlePage::Coop : TitlePage::CoopIntro); }

void TitleMenu::wait_for(TitleChoice choice) {
  // Copied first, since the choice is moved away on the next line.
  std::string code = choice.text;
  choose(std::move(choice));
  show_waiting(std::move(code));
}

void TitleMenu::show_waiting(std::string code) {
  // The place to return to is whatever is shown now, so it must be recorded before go() changes
  // it. Call this from a page other than Connecting.
  return_page_ = page_;
  return_cursor_ = cursor_;
  typed_ = std::move(code);
  go(TitlePage::Connecting);
}

void TitleMenu::warn_of_deleting(const TitleWorld& world) {
  warned_room_ = world.room;
  // Opens on Back, so pressing Confirm twice does not delete the world.
  go(TitlePage::DeleteWarning, Kind::Back);
}

void TitleMenu::return_from_waiting() {
  go_cursor(return_page_, return_cursor_);
  // The code pages still show or edit the code, so they keep it. Elsewhere it is a leftover from
  // waiting and is cleared.
  if (page_ != TitlePage::PrivateCode && page_ != TitlePage::JoinCode) typed_.clear();
}

// Keeps the selection on the same room when a refresh reorders the list, by noting its code before
// the old list is replaced.
void TitleMenu::set_rooms(std::vector<TitleRoom> rooms, RoomListState state) {
  const bool shown = page_ == TitlePage::PublicRooms;
  std::optional<std::string> code;
  bool on_back = false;
  if (shown) {
    if (cursor_ < rooms_.size()) code = rooms_[cursor_].code;
    // With an empty list Back is the sole row, so being on it was not the player's choice, and the
    // cursor goes to the first room once rooms arrive.
    on_back = !rooms_.empty() && cursor_ == rooms_.size();
  }
  rooms_ = std::move(rooms);
  room_list_ = state;
  if (!shown) return;
  if (code) {
    for (std::size_t i = 0; i < rooms_.size(); ++i) {
      if (rooms_[i].code == *code) {
        cursor_ = i;
        return;
      }
    }
  }
  // If the selected room has gone, the cursor keeps its index, limited to the Back row: 4 with two
  // rooms left becomes 2.
  cursor_ = on_back ? rooms_.size() : std::min<std::uint64_t>(cursor_, rooms_.size());
}

void TitleMenu::set_mods(std::vector<TitleMod> mods) {
  mods_ = std::move(mods);
  if (page_ == TitlePage::Mod) {
    const TitleMod* m = shown_mod();
    // The mod has gone or has no settings left to show, so the menu returns to the mod list.
    if (m == nullptr || m->settings.empty()) {
      back();
    } else {
      // The switch occupies row 0, so the last valid row equals the number of settings.
      cursor_ = std::min<std::uint64_t>(cursor_, m->settings.size());
    }
  } else if (page_ == TitlePage::Mods) {
    cursor_ = std::min<std::uint64_t>(cursor_, mods_.size());
  }
}

void TitleMenu::set_saves(std::vector<TitleSave> saves) { saves_ = std::move(saves); }

void TitleMenu::set_worlds(std::vector<TitleWorld> worlds) {
  worlds_ = std::move(worlds);
  std::sort(worlds_.begin(), worlds_.end(), world_before);
  const std::uint64_t n = view().rows.size();
  // Removing worlds can leave the cursor past the end. The limit uses the rows of the page now
  // shown, whichever it is.
  cursor_ = n == 0 ? 0 : std::min(cursor_, n - 1);
}

void TitleMenu::set_coop_settings(std::vector<TitleModSetting> coop_settings,
                                  std::vector<TitleModSetting> room_settings) {
  coop_settings_ = std::move(coop_settings);
  room_settings_ = std::move(room_settings);
}

void TitleMenu::failed_to_delete_world(std::string id) { notice_ = std::move(id); }

void TitleMenu::tell(std::string id) { notice_ = std::move(id); }

void TitleMenu::coop_started() {
  // Kept apart from typed_, which later typing may overwrite, so that coop_start_failed() can put
  // the code back.
  started_code_ = typed_;
  go(TitlePage::Main);
}

// Relies on the return page and cursor recorded by the last show_waiting(), which coop_started()
// leaves in place.
void TitleMenu::coop_start_failed(std::string id) {
  go_cursor(return_page_, return_cursor_);
  if (page_ == TitlePage::PrivateCode || page_ == TitlePage::JoinCode) typed_ = started_code_;
  // The list may have shrunk in the meantime, so a cursor that no longer fits goes to the first
  // row.
  if (cursor_ >= view().rows.size()) cursor_ = 0;
  notice_ = std::move(id);
}

void TitleMenu::coop_failed(std::string id) {
  // A failure that arrives after the player has stopped waiting must not move them from their
  // present page.
  if (page_ != TitlePage::Connecting) return;
  return_from_waiting();
  notice_ = std::move(id);
}

// Looks the mod up afresh by id, and gives null when it is not in the list. The pointer lasts
// until the mods are next replaced.
const TitleMod* TitleMenu::shown_mod() const {
  for (const TitleMod& m : mods_) {
    if (m.id == shown_mod_id_) return &m;
  }
  return nullptr;
}

const TitleWorld* TitleMenu::warned_world() const {
  for (const TitleWorld& w : worlds_) {
    if (w.room == warned_room_) return &w;
  }
  return nullptr;
}
}  // namespace quenlor
