// port/ext/settings_page.cpp: the settings pages inside the game's menu, as the settings store sees
// them: whether they hold unsaved edits, and putting those edits back.
#include "port/ext/settings_page.h"

#include <span>

#include "port/ext/options.h"

namespace qv {
// For now: fixed entry texts; the pages that build them come with the settings pages.
std::string settings_page_entry_text(Language language) {
  return language == Language::English ? "SETTINGS" : "せってい";
}
std::string settings_page_multiplayer_entry_text(Language language) {
  return language == Language::English ? "MULTIPLAYER" : "マルチプレイ";
}
}  // namespace qv

namespace qv::ext {
// For now: there are no settings pages in the game's menu, so they never hold edits.
bool settings_page_holding() { return false; }
// For now: there are no edits to put back.
void settings_page_abandon() {}

namespace {
struct ValueText {
  quenlor::OptionValue value;
  const char* english;
  const char* japanese;
};
struct CoopRow {
  const char* id;
  const char* english;
  const char* japanese;
  std::vector<ValueText> texts;
};

const std::vector<CoopRow>& multiplayer_rows() {
  static const std::vector<CoopRow> rows = {
      {"online.name_bars", "NAME BARS", "なまえのひようじ",
       {{2.0, "ALWAYS", "かべごしも"}, {1.0, "IN SIGHT", "みえるとき"}, {0.0, "OFF", "オフ"}}},
      {"online.pickup_feed", "PARTY FEED", "なかまのひろいもの", {}},
  };
  return rows;
}

// The host page less its three send-away rows.
const std::vector<CoopRow>& room_rows() {
  static const std::vector<CoopRow> rows = {
      {"gameplay.tick_rate", "TICK RATE", "せかいのはやさ",
       {{30.0, "30", "30"}, {20.0, "20", "20"}, {15.0, "15", "15"}, {12.0, "12", "12"}}},
      {"online.room_open", "NEW PLAYERS", "あたらしいなかま", {{true, "WELCOME", "さんかできる"}, {false, "CLOSED", "しめきり"}}},
      {"online.revive_wait_s", "REVIVE WAIT", "ふつかつまで",
       {{10.0, "10 SECONDS", "10びよう"}, {30.0, "30 SECONDS", "30びよう"}, {60.0, "60 SECONDS", "60びよう"}}},
  };
  return rows;
}

const std::vector<CoopRow>& chosen(TitleCoopRows rows) {
  return rows == TitleCoopRows::Room ? room_rows() : multiplayer_rows();
}

std::string value_text(const CoopRow& row, const quenlor::OptionValue& value, Language language) {
  const bool english = language == Language::English;
  for (const ValueText& t : row.texts) {
    if (t.value == value) return english ? t.english : t.japanese;
  }
  if (const bool* b = std::get_if<bool>(&value)) return *b ? (english ? "ON" : "オン") : (english ? "OFF" : "オフ");
  if (const double* d = std::get_if<double>(&value)) return std::to_string(static_cast<long long>(*d));
  return std::get<std::string>(value);
}
}  // namespace

std::vector<quenlor::TitleModSetting> title_coop_settings(TitleCoopRows rows, Language language) {
  std::vector<quenlor::TitleModSetting> out;
  for (const CoopRow& row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row.id);
    if (option == nullptr) continue;
    quenlor::TitleModSetting setting;
    setting.enabled = option->state ? option->state().enabled : true;
    setting.label = language == Language::Japanese ? row.japanese : row.english;
    if (option->get) setting.value = value_text(row, option->get(), language);
    out.push_back(std::move(setting));
  }
  return out;
}

void title_coop_setting_step(TitleCoopRows rows, std::size_t index, int delta) {
  std::size_t count = 0;
  for (const CoopRow& row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row.id);
    if (option == nullptr) continue;
    if (count++ != index) continue;
    std::vector<quenlor::OptionValue> values;
    if (option->kind == quenlor::OptionKind::toggle) {
      values = {false, true};
    } else {
      for (const quenlor::OptionChoice& c : option->choices) values.push_back(c.value);
    }
    if (values.empty() || !option->get) return;
    const quenlor::OptionValue now = option->get();
    std::size_t p = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == now) {
        p = i;
        break;
      }
    }
    const std::size_t n = values.size();
    options().set(row.id, values[(p + n + (delta < 0 ? n - 1 : 1)) % n]);
    return;
  }
}
// For now: there are no pages whose labels could be checked.
void settings_page_check() {}
}  // namespace qv::ext
