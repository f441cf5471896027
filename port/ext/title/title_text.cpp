// port/ext/title/title_text.cpp: the title menu's page as finished English or Japanese texts: heading,
// rows with values, grid size, introduction, details of the selected row, a note and the figure.
#include <ctime>
#include <string>
#include <string_view>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/wire/profiles.h"
#include "port/ext/mods/mod_menu.h"
#include "port/ext/options/settings_page.h"
#include "port/ext/title/title.h"
#include "port/platform/languages/language_tasks.h"
#include "src/game/saves/save_card.h"

namespace qv {
namespace {
using quenlor::TitlePage;
using K = quenlor::TitleRowKind;

// Turns the menu's current view into finished texts. title_text asks the menu for one view and
// passes it to the helpers for heading, rows, values, details and note, which pick from the word
// pairs below by page and row kind. Save slots also read the catalog from title_catalog, and a few
// notes ask the co-op and language tasks for their state, so the result can change between calls
// while the menu stays the same.
struct Words {
  const char* english;
  const char* japanese;
};
// Every language other than English gets the Japanese text.
std::string in(const Words& w, Language language) {
  return language == Language::English ? w.english : w.japanese;
}

// The id is the key that failure_id, the menu's notices and the co-op notes use; it is never shown
// to the player.
struct Failure {
  const char* id;
  Words words;
};
// title_failure_text falls back to the entry at position 13, "other", so a new line belongs after
// it or that index has to move too. The size must equal the number of entries: more do not
// compile, and fewer would leave entries with a null id for the search to compare.
constexpr Failure failures[17] = {
    {"no_host", {"NO ONE IS HOSTING THAT ROOM", "そのルームにホストがいません"}},
    {"in_use", {"THAT ROOM IS ALREADY IN USE", "そのルームはつかわれています"}},
    {"full", {"THAT ROOM IS FULL", "そのルームはまんいんです"}},
    {"other_build", {"THAT ROOM HAS ANOTHER VERSION", "ゲームのはんがちがいます"}},
    {"unreachable", {"THE SERVER CANNOT BE REACHED", "サーバーにつながりません"}},
    {"no_online", {"THIS BUILD HAS NO ONLINE PLAY", "オンラインはつかえません"}},
    {"no_answer", {"THE HOST DID NOT ANSWER", "ホストのへんじがありません"}},
    {"needs_english", {"COOP NEEDS THE ENGLISH FILES", "マルチプレイには えいごばんが いります"}},
    {"adding_english", {"ADDING THE ENGLISH FILES", "えいごばんを ついかしています"}},
    {"english_ready", {"THE ENGLISH FILES ARE READY", "えいごばんの じゅんびが できました"}},
    {"room_closed", {"THE ROOM IS CLOSED", "ルームは しめきりです"}},
    {"sent_away", {"THE HOST SENT YOU AWAY", "ホストに おいだされました"}},
    {"delete_failed", {"THE WORLD COULD NOT BE DELETED", "ワールドをけせませんでした"}},
    {"other", {"COULD NOT JOIN THE ROOM", "さんかできませんでした"}},
    {"already_in", {"YOU ARE ALREADY IN THAT ROOM", "もう そのルームに います"}},
    {"host_left", {"THE HOST LEFT, SO THE SESSION ENDED.", "ホストが ぬけたので セッションが おわりました"}},
    {"service_lost", {"THE ONLINE SERVICE WAS LOST", "サービスとの つながりが きれました"}},
};

constexpr Words load_word{"LOAD", "ロード"};
constexpr Words coop_word{"COOP", "マルチプレイ"};
constexpr Words host_word{"HOST", "ホスト"};
constexpr Words room_code_word{"ROOM CODE", "ルームコード"};
constexpr Words room_list_word{"PUBLIC ROOMS", "こうかいルーム"};
constexpr Words connecting_word{"CONNECTING", "つないでいます"};
constexpr Words profile_word{"PROFILE", "プレイヤー"};
constexpr Words name_word{"NAME", "なまえ"};
constexpr Words mods_word{"MODS", "かいぞう"};
constexpr Words warning_word{"WARNING", "ちゅうい"};
constexpr Words delete_word{"DELETE", "けす"};
constexpr Words new_world_word{"NEW WORLD", "あたらしいワールド"};
constexpr Words options_word{"OPTIONS", "そのた"};
constexpr Words settings_word{"SETTINGS", "せつてい"};
constexpr Words room_settings_word{"ROOM SETTINGS", "ルームのせつてい"};
constexpr Words continue_word{"CONTINUE", "つづきから"};
constexpr Words new_game_word{"NEW GAME", "はじめから"};
// The main page uses this shorter form; only the Japanese text differs from coop_word, which heads
// the co-op pages.
constexpr Words coop_short_word{"COOP", "マルチ"};
constexpr Words enabled_word{"SWITCH", "スイッチ"};
constexpr Words load_anyway_word{"LOAD ANYWAY", "それでもロード"};
constexpr Words enter_word{"ENTER", "はいる"};
constexpr Words back_word{"BACK", "もどる"};
constexpr Words join_code_word{"JOIN BY CODE", "コードでさんか"};
constexpr Words private_word{"PRIVATE", "ひこうかい"};
constexpr Words public_word{"PUBLIC", "こうかい"};
constexpr Words start_word{"START", "はじめる"};
constexpr Words join_word{"JOIN", "さんか"};
constexpr Words colour_word{"COLOUR", "いろ"};
constexpr Words helmet_word{"HELMET", "かぶと"};
constexpr Words symbol_word{"SYMBOL", "しるし"};
constexpr Words done_word{"DONE", "おわり"};
constexpr Words next_word{"NEXT", "つぎへ"};
constexpr Words empty_word{"EMPTY", "データなし"};
constexpr Words damaged_word{"DAMAGED", "こわれています"};
constexpr Words experience_word{"EXP", "けいけんち"};
constexpr Words solo_word{"SOLO", "ソロ"};
// Joins a name to the number of people not named, as in "BOB AND 2". The spaces are part of the
// text, so callers add none.
constexpr Words and_word{" AND ", " ほか "};
constexpr Words off_word{"OFF", "オフ"};
constexpr Words on_word{"ON", "オン"};
constexpr Words error_word{"ERROR", "エラー"};
constexpr Words held_word{"HELD", "ていし"};
constexpr Words off_now_word{"OFF NOW", "いまはオフ"};
constexpr Words new_word{"NEW", "あたらしい"};
constexpr Words changed_word{"CHANGED", "はんがちがう"};
constexpr Words new_world_details{"PRIVATE OR PUBLIC", "ひこうかい こうかい"};
constexpr Words host_options_details{"SETTINGS AND DELETE", "せつていと けす"};
constexpr Words new_private_details{"FRIENDS JOIN BY CODE", "コードでさんかします"};
constexpr Words new_public_details[2] = {{"ANYONE CAN JOIN", "だれでもさんかできます"},
                                         {"STARTS AT ONCE", "すぐにはじまります"}};
constexpr Words delete_worlds_details{"REMOVE A WORLD", "ワールドをけします"};
constexpr Words host_busy_details[2] = {{"THE HOST IS BUSY", "ホストは いそがしいです"},
                                        {"YOU JOIN WHEN IT GOES ON", "ホストが もどると さんかします"}};
// This word and with_word and played_word end in a space because the value is appended directly.
constexpr Words saved_word{"SAVED ", "セーブ "};
constexpr Words with_word{"WITH ", "なかま "};
constexpr Words played_minutes_word{"M", "ふん"};
constexpr Words played_hours_word{"H", "じかん"};
constexpr Words played_word{"PLAYED ", "プレイ "};
constexpr Words just_now_word{"JUST NOW", "いま"};
constexpr Words share_word{"TELL YOUR FRIENDS THIS CODE", "このコードをともだちに"};
constexpr Words no_list_word{"THE LIST CANNOT BE REACHED", "いちらんがよめません"};
constexpr Words no_rooms_word{"NO PUBLIC ROOMS", "ルームはありません"};
constexpr Words no_mods_word{"NO MODS YET", "かいぞうはありません"};
constexpr Words held_note_word{"OFF IN CLASSIC MODE", "クラシックではていし"};
constexpr Words other_mods_word{"THIS SAVE WAS MADE WITH OTHER MODS", "べつのかいぞうのセーブです"};
constexpr Words coop_mods_word{"YOUR MODS STAY OFF WHILE IN COOP", "マルチプレイではかいぞうはオフです"};
constexpr Words delete_note_word{"ITS CHARACTERS GO TOO", "なかまのデータもきえます"};
// The third pair is empty on purpose: it becomes a blank line between the two sentences. Each line
// is its own string, since the drawn text is not wrapped here.
constexpr Words coop_intro_lines[6] = {
    {"COOP IS DIFFERENT FROM", "マルチプレイは ふつうの"},
    {"THE STANDARD GAME", "ゲームとは ちがいます"},
    {"", ""},
    {"IT IS STREAMLINED TO BE MORE", "オンラインで あそびやすいように"},
    {"CASUAL AND APPROACHABLE", "かんたんで きがるな"},
    {"FOR ONLINE PLAY", "つくりに なつています"},
};

// The number comes after the word in English and before it in Japanese: 12 gives "FLOOR 12" or
// "12かい".
std::string floor_text(std::uint64_t n, Language language) {
  return language == Language::English ? "FLOOR " + std::to_string(n) : std::to_string(n) + "かい";
}

// A mod's name as the menu font draws it: its first 16 characters, in capitals.
std::string mod_name_text(const std::string& name) {
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < name.size(); ++end) {
    const unsigned char c = static_cast<unsigned char>(name[end]);
    // Bytes 0x80 to 0xBF continue a UTF-8 character and are not counted. The loop therefore stops
    // at the first byte of the 17th character, never inside one: 20 Latin letters are cut at byte
    // 16, and 20 kana of three bytes each at byte 48.
    if (c >= 0x80 && c <= 0xBF) continue;
    if (characters == 16) break;
    ++characters;
  }
  return ext::mod_menu_capitals(name.substr(0, end));
}

// Gives the page's title. There is no default case, so a compiler that checks switches over enums
// can point out a page that was added without a heading; such a page would show none.
std::string heading(const quenlor::TitleView& view, Language language) {
  switch (view.page) {
    case TitlePage::Main: return {};
    case TitlePage::Load: return in(load_word, language);
    case TitlePage::Coop:
    case TitlePage::CoopIntro: return in(coop_word, language);
    case TitlePage::Host: return in(host_word, language);
    case TitlePage::NewWorld: return in(new_world_word, language);
    case TitlePage::HostOptions: return in(options_word, language);
    case TitlePage::PrivateCode:
    case TitlePage::JoinCode: return in(room_code_word, language);
    case TitlePage::PublicRooms: return in(room_list_word, language);
    case TitlePage::Connecting: return in(connecting_word, language);
    case TitlePage::Profile: return in(profile_word, language);
    case TitlePage::Name: return in(name_word, language);
    case TitlePage::Mods: return in(mods_word, language);
    case TitlePage::Mod:
      // The page of a single mod has no fixed title: its name comes from the mod that the first
      // row points to, and without such a row the heading stays empty.
      return !view.rows.empty() && view.rows[0].mod != nullptr ? mod_name_text(view.rows[0].mod->name)
                                                                : std::string();
    case TitlePage::SaveModsWarning:
    case TitlePage::CoopModsWarning:
    case TitlePage::DeleteWarning: return in(warning_word, language);
    case TitlePage::Settings: return in(settings_word, language);
    case TitlePage::RoomSettings: return in(room_settings_word, language);
    case TitlePage::DeleteWorld: return in(delete_word, language);
  }
  return {};
}

// Describes a save slot from the catalog and not from the row, because TitleSave carries no floor
// or experience. A filled slot reads like "1  FLOOR 12  EXP 3400".
std::string slot_text(std::size_t i, Language language) {
  std::string text = std::to_string(i + 1) + "  ";
  // i is the row's position on the page, so the save rows have to come first and in slot order for
  // the right slot to be shown.
  const QvSaveSlotSummary& slot = title_catalog()[i];
  switch (slot.status) {
    case QV_SAVE_SLOT_PRESENT:
      return text + floor_text(slot.floor, language) + "  " + in(experience_word, language) + " " +
             std::to_string(slot.experience);
    case QV_SAVE_SLOT_UNREADABLE: return text + in(damaged_word, language);
    default: return text + in(empty_word, language);
  }
}

// Names a world by the other players in it. With BOB, EVE and SAM the label is "BOB AND 2".
std::string world_label(const quenlor::TitleWorld& w, Language language) {
  if (w.others.empty()) return in(solo_word, language);
  // A first name longer than 7 bytes stands alone, as the count would make the label too long:
  // MARGARET has 8, so no "AND" follows even when there are more players. size() counts bytes, not
  // characters.
  if (w.others.size() == 1 || w.others[0].size() > 7) return w.others[0];
  return w.others[0] + in(and_word, language) + std::to_string(w.others.size() - 1);
}

std::string mod_state_word(quenlor::TitleModState state, Language language) {
  switch (state) {
    case quenlor::TitleModState::Off: return in(off_word, language);
    case quenlor::TitleModState::On: return in(on_word, language);
    case quenlor::TitleModState::Error: return in(error_word, language);
    case quenlor::TitleModState::Held: return in(held_word, language);
  }
  return {};
}

// Gives a row's label from its kind. Kinds that show an object follow the matching pointer (world,
// room, mod, setting or save_mod) without a null test, so the menu has to set it for those rows.
// index matters only for save rows.
std::string row_text(const quenlor::TitleRowView& r, std::size_t index, Language language) {
  switch (r.kind) {
    case K::Continue: return in(continue_word, language);
    case K::NewGame: return in(new_game_word, language);
    case K::Coop: return in(coop_short_word, language);
    case K::Mods: return in(mods_word, language);
    case K::Save: return slot_text(index, language);
    case K::Host: return in(host_word, language);
    case K::JoinByCode: return in(join_code_word, language);
    case K::PublicRooms: return in(room_list_word, language);
    case K::Profile: return in(profile_word, language);
    case K::Settings: return in(settings_word, language);
    case K::World:
    case K::WorldToDelete: return world_label(*r.world, language);
    case K::NewWorld: return in(new_world_word, language);
    case K::HostOptions: return in(options_word, language);
    case K::Private: return in(private_word, language);
    case K::Public: return in(public_word, language);
    case K::RoomSettings: return in(room_settings_word, language);
    case K::DeleteWorlds:
    case K::ConfirmDelete:
    case K::Erase: return in(delete_word, language);
    case K::Start: return in(start_word, language);
    case K::Join: return in(join_word, language);
    // Makes a string of exactly one character; each cell of the letter grid is a row of its own.
    case K::Letter: return std::string(1, r.letter);
    case K::Room: return r.room->name;
    case K::Name: return in(name_word, language);
    case K::Colour: return in(colour_word, language);
    case K::Helmet: return in(helmet_word, language);
    case K::Symbol: return in(symbol_word, language);
    case K::ProfileDone:
    case K::NameDone: return in(done_word, language);
    case K::Next: return in(next_word, language);
    case K::Mod: return mod_name_text(r.mod->name);
    case K::ModSwitch: return in(enabled_word, language);
    case K::ModSetting:
    case K::CoopSetting: return r.setting->label;
    case K::LoadAnyway: return in(load_anyway_word, language);
    case K::Enter: return in(enter_word, language);
    case K::Back: return in(back_word, language);
    case K::SaveMod: return mod_name_text(r.save_mod->name);
  }
  return {};
}

// Gives the text beside a row's label; kinds without a value fall to the default and get an empty
// string. Like row_text, it relies on the pointer that belongs to the kind being set.
std::string row_value(const quenlor::TitleRowView& r, const quenlor::TitleProfile& profile,
                      Language language) {
  const bool english = language == Language::English;
  switch (r.kind) {
    case K::Save:
      // The value appears only for saves that were made with mods: 3 gives "3 MODS", and 0 leaves
      // it empty.
      return r.save->mods_saved != 0 ? std::to_string(r.save->mods_saved) + " " + in(mods_word, language)
                                     : std::string();
    case K::World:
    case K::WorldToDelete: return floor_text(r.world->highest_floor, language);
    case K::Room:
      // Reads like "FLOOR 12  2/4": the room's floor, then players present and places in total.
      return floor_text(r.room->floor, language) + "  " + std::to_string(r.room->players) + "/" +
             std::to_string(r.room->capacity);
    case K::Name: return profile.name;
    case K::Colour:
      // coop_colours is indexed directly below, so a colour outside 0 to 7 has to be stopped here.
      // The test for helmet and symbol does the same with 0 and 1.
      if (profile.colour > 7) return {};
      return std::string(english ? ext::coop_colours()[profile.colour].english
                                 : ext::coop_colours()[profile.colour].japanese);
    case K::Helmet:
    case K::Symbol: {
      const auto& names = r.kind == K::Helmet ? ext::coop_helmet_names() : ext::coop_symbol_names();
      const std::uint64_t i = r.kind == K::Helmet ? profile.helmet : profile.symbol;
      if (i > 1) return {};
      return std::string(english ? names[i].english : names[i].japanese);
    }
    case K::Mod:
    case K::ModSwitch: return mod_state_word(r.mod->state, language);
    case K::ModSetting:
    case K::CoopSetting: return r.setting->value;
    case K::SaveMod:
      switch (r.save_mod->change) {
        case quenlor::SaveModChange::OffNow: return in(off_now_word, language);
        case quenlor::SaveModChange::New: return in(new_word, language);
        case quenlor::SaveModChange::Changed: return in(changed_word, language);
      }
      // Reached only if the change is none of the three values above; the row then has no value.
      return {};
    default: return {};
  }
}

// Tells how long ago something happened in one unit. A count of 1 with hours gives "1 HOUR AGO",
// and 3 gives "3 HOURS AGO"; Japanese has no plural and gives "3じかんまえ".
std::string ago_text(std::uint64_t seconds, Language language) {
  const quenlor::TitleTime t = quenlor::title_time_ago(seconds);
  if (t.count == 0 && t.unit == quenlor::TitleTimeUnit::Minutes) return in(just_now_word, language);
  // The unit's number is used as an index into both tables, so their order must stay that of
  // TitleTimeUnit: minutes, hours, days.
  const int unit = static_cast<int>(t.unit);
  if (language == Language::English) {
    static const char* const units[] = {" MINUTE", " HOUR", " DAY"};
    return std::to_string(t.count) + units[unit] + (t.count == 1 ? "" : "S") + " AGO";
  }
  static const char* const units[] = {"ふん", "じかん", "にち"};
  return std::to_string(t.count) + units[unit] + "まえ";
}

// Builds up to four lines about a world: its kind of room, the saved floor, the other players, and
// the time played with its age. Lines without data are left out, so a line's position does not
// tell what it holds.
std::vector<std::string> world_details(const quenlor::TitleWorld& w, Language language) {
  std::vector<std::string> lines;
  // Only a private room shows its code, since friends need it to join; a public one shows just the
  // word.
  lines.push_back(quenlor::room_code_is_public(w.room) ? in(public_word, language)
                                                        : in(private_word, language) + " " + w.room);
  if (w.save_floor != 0) lines.push_back(in(saved_word, language) + floor_text(w.save_floor, language));
  // A single other player is already named in the row's label by world_label, so this line starts
  // at two.
  if (w.others.size() >= 2) {
    // k is how many names fit into the width of 22. With four others and k = 2 the line reads
    // "WITH BOB EVE AND 2".
    const std::uint64_t k = quenlor::title_names_that_fit(w.others, 22);
    std::string line = in(with_word, language);
    for (std::uint64_t i = 0; i < k; ++i) line += (i == 0 ? "" : " ") + w.others[i];
    if (k < w.others.size()) line += in(and_word, language) + std::to_string(w.others.size() - k);
    lines.push_back(line);
  }
  // 0 means the world has no save time, and then the time played is left out as well.
  if (w.saved_at != 0) {
    const quenlor::TitleTime played = quenlor::title_time_played(w.played_s);
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    lines.push_back(in(played_word, language) + std::to_string(played.count) +
                    in(played.unit == quenlor::TitleTimeUnit::Hours ? played_hours_word
                                                                    : played_minutes_word,
                       language) +
                    "  " + ago_text(now > w.saved_at ? now - w.saved_at : 0, language));
  }
  return lines;
}

// Gives the lines that explain the selected row. Only the pages listed in the first switch have
// them; the others get none.
std::vector<std::string> details(const quenlor::TitleView& view, Language language) {
  // This comes before the page filter because the connecting page is not in its list and shows
  // details only while the host is busy.
  if (view.page == TitlePage::Connecting && ext::coop_waiting_for_host()) {
    return {in(host_busy_details[0], language), in(host_busy_details[1], language)};
  }
  switch (view.page) {
    case TitlePage::Host:
    case TitlePage::NewWorld:
    case TitlePage::HostOptions:
    case TitlePage::DeleteWorld:
    case TitlePage::DeleteWarning: break;
    default: return {};
  }
  const quenlor::TitleRowView* selected = nullptr;
  for (const quenlor::TitleRowView& r : view.rows) {
    if (r.selected) selected = &r;
  }
  if (selected == nullptr) return {};
  // The rows here are answers such as delete or back, so the world is taken from the first row
  // whichever one is selected. rows[0] exists at this point because a selected row was found
  // above.
  if (view.page == TitlePage::DeleteWarning) {
    return view.rows[0].world != nullptr ? world_details(*view.rows[0].world, language)
                                         : std::vector<std::string>();
  }
  switch (selected->kind) {
    case K::NewWorld: return {in(new_world_details, language)};
    case K::HostOptions: return {in(host_options_details, language)};
    case K::Private: return {in(new_private_details, language)};
    case K::Public: return {in(new_public_details[0], language), in(new_public_details[1], language)};
    case K::RoomSettings: {
      std::vector<std::string> lines;
      const std::vector<quenlor::TitleModSetting> rows = ext::title_coop_settings(ext::TitleCoopRows::Room, language);
      // The preview is cut at four settings; the room settings page itself lists its rows
      // separately.
      for (std::size_t i = 0; i < rows.size() && i < 4; ++i) lines.push_back(rows[i].label + "  " + rows[i].value);
      return lines;
    }
    case K::DeleteWorlds: return {in(delete_worlds_details, language)};
    case K::World:
    case K::WorldToDelete: return world_details(*selected->world, language);
    default: return {};
  }
}

}  // namespace

std::string title_failure_text(std::string_view id, Language language) {
  for (const Failure& f : failures) {
    if (id == f.id) return in(f.words, language);
  }
  // Position 13 is "other", so an unknown id still gives the player a sentence.
  return in(failures[13].words, language);
}

namespace {
// Picks the single note line. A notice from the menu, such as a failed join, comes before the
// page's own note.
std::string note(const quenlor::TitleView& view, Language language) {
  if (!view.notice.empty()) {
    std::string id = view.notice;
    if (id == "needs_english") {
      // The missing English files may be on their way already. The notice is then replaced by one
      // about the progress, and as this is asked on every call, the text moves from adding to
      // ready without the menu doing anything.
      const std::uint8_t state = language_task_state(nullptr);
      if (state == LANGUAGE_TASK_RUNNING) id = "adding_english";
      if (state == LANGUAGE_TASK_DONE) id = "english_ready";
    }
    return title_failure_text(id, language);
  }
  auto any = [&](K kind) {
    for (const quenlor::TitleRowView& r : view.rows) {
      if (r.kind == kind) return true;
    }
    return false;
  };
  switch (view.page) {
    case TitlePage::PrivateCode: return in(share_word, language);
    case TitlePage::PublicRooms:
      switch (view.room_list) {
        case quenlor::RoomListState::Waiting: return in(connecting_word, language);
        case quenlor::RoomListState::Unreachable: return in(no_list_word, language);
        // The list has arrived at this point, so the note is needed only when it holds no room;
        // otherwise the rows speak for themselves.
        case quenlor::RoomListState::Listed: return any(K::Room) ? std::string() : in(no_rooms_word, language);
      }
      return {};
    // While connecting, a private code stays visible so the player can still read it out; a public
    // room shows nothing.
    case TitlePage::Connecting: return quenlor::room_code_is_public(view.typed) ? std::string() : view.typed;
    case TitlePage::Mods:
      if (!any(K::Mod)) return in(no_mods_word, language);
      for (const quenlor::TitleRowView& r : view.rows) {
        // The held note belongs to the selected mod alone and goes away when the selection moves
        // to one that is not held.
        if (r.selected && r.kind == K::Mod && r.mod->state == quenlor::TitleModState::Held) {
          return in(held_note_word, language);
        }
      }
      return {};
    case TitlePage::SaveModsWarning: return in(other_mods_word, language);
    case TitlePage::CoopModsWarning: return in(coop_mods_word, language);
    case TitlePage::DeleteWarning: return in(delete_note_word, language);
    default: return {};
  }
}
}  // namespace

// Builds the whole page anew on every call and keeps nothing between calls. Before the first
// title_open there is no menu, and the result is an empty page without rows.
TitleText title_text(Language language) {
  TitleText text;
  const quenlor::TitleMenu* menu = title_menu();
  if (menu == nullptr) return text;
  const quenlor::TitleView view = menu->view();
  text.heading = heading(view, language);
  // Other pages can carry typed text in the view as well: the connecting page uses it for the room
  // code, which goes into the note instead.
  if (view.page == TitlePage::PrivateCode || view.page == TitlePage::JoinCode || view.page == TitlePage::Name) {
    text.typed = view.typed;
  }
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    const quenlor::TitleRowView& r = view.rows[i];
    // Rows keep the order of the view, as slot_text and the reader of the letter grid both depend
    // on their positions.
    text.rows.push_back({row_text(r, i, language), row_value(r, view.profile, language), r.enabled, r.selected});
    // Only the number of letter cells is kept, not where they stand, so the menu has to put them
    // before its other rows. With 36 letters and 9 columns, the first 36 rows form 4 lines.
    if (r.kind == K::Letter) ++text.letters;
  }
  text.columns = static_cast<std::int32_t>(view.columns);
  if (view.page == TitlePage::CoopIntro) {
    for (const Words& w : coop_intro_lines) text.intro.push_back(in(w, language));
  }
  text.fixed_rows = static_cast<std::int32_t>(view.fixed_rows);
  text.details = details(view, language);
  text.note = note(view, language);
  // Set only on the profile page, so a caller can tell from the empty optional that no figure is
  // to be drawn. The values come from the profile being edited in the menu.
  if (view.page == TitlePage::Profile) {
    text.figure = TitleHelmet{static_cast<std::uint8_t>(view.profile.helmet),
                              static_cast<std::uint8_t>(view.profile.symbol),
                              static_cast<std::uint8_t>(view.profile.colour)};
  }
  return text;
}
}  // namespace qv
