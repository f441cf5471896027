// port/ext/coop/coop_feed.cpp: the party's finds feed: lines about the other players' pack changes, and
// the rows the game draws for them in English or Japanese; the players' names, the revive wait and
// the online panel's co-op line.
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_session.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/settings/settings.h"

namespace qv::ext {
namespace {
constexpr std::uint16_t GOLD_LINE = 65535;
constexpr std::uint64_t ENDED_SHOWN_MS = 8000;
constexpr std::uint64_t ENDED_FADE_MS = 600;

// How long a session's end stays told on the screen; a test on a slow machine may ask for longer.
std::uint64_t ended_shown_ms() {
  static const std::uint64_t ms = [] {
    const char* given = std::getenv("QV_TEST_ENDED_NOTICE_MS");
    char* end = nullptr;
    const unsigned long long value = given != nullptr ? std::strtoull(given, &end, 10) : 0;
    return given != nullptr && end != given && *end == '\0' && value > ENDED_FADE_MS &&
                   value <= 600000
               ? static_cast<std::uint64_t>(value)
               : ENDED_SHOWN_MS;
  }();
  return ms;
}

// Why the last session ended; kept outside the session record, which is reset as it ends.
std::string s_ended_english, s_ended_japanese;
std::string s_ended_title_note;  // the title's note for it; empty: the title has none
std::uint64_t s_ended_ms = 0;
bool s_ended_before_leaving = false;  // told, and the room's world not yet left
bool s_ended_on_title = false;        // the title tells it, not the game's notice line
std::string s_title_note_due;         // the note the title shows when it next opens
bool s_title_join_failed = false;     // that note is for a join that failed on its way in

const char* word_of(std::uint8_t cause, bool english) {
  switch (cause) {
    case 0: return english ? "FOUND" : "てにいれました";
    case 1: return english ? "BOUGHT" : "かいました";
    case 2: return english ? "SOLD" : "うりました";
    default: return english ? "USED" : "つかいました";
  }
}
}  // namespace

void coop_feed(std::uint64_t player_id, CoopCause cause, const CoopPackChange& change) {
  if (player_id == coop.own_id) return;
  std::size_t index = 0;
  while (index < coop.feed_players.size() && coop.feed_players[index] != player_id) ++index;
  if (index == coop.feed_players.size()) coop.feed_players.push_back(player_id);
  quenlor::PickupLine line;
  line.who = static_cast<std::int32_t>(index);
  line.what = static_cast<std::uint8_t>(cause);
  line.which = static_cast<std::int16_t>(change.slot == COOP_GOLD_SLOT ? GOLD_LINE : change.slot);
  line.count = static_cast<std::uint32_t>(std::llabs(change.amount));
  coop.feed.add(line, coop_now_ms());
}

void coop_ended_notice(std::string_view english, std::string_view japanese,
                       std::string_view title_note) {
  coop_notice(english, japanese);
  s_ended_title_note = title_note;
  s_ended_before_leaving = true;
}

void coop_ended_notice_from_now() {
  if (s_ended_before_leaving) s_ended_ms = coop_now_ms();
  s_ended_before_leaving = false;
}

void coop_ended_notice_on_title() {
  if (!s_ended_before_leaving) return;
  s_ended_before_leaving = false;
  s_ended_on_title = true;
  s_title_note_due = s_ended_title_note;
  s_title_join_failed = false;
}

void coop_join_failed_on_title() {
  s_title_note_due = s_ended_before_leaving ? s_ended_title_note : std::string();
  s_title_join_failed = true;
  if (s_ended_before_leaving) s_ended_on_title = true;
  s_ended_before_leaving = false;
}

void coop_notice(std::string_view english, std::string_view japanese) {
  s_ended_english = english;
  s_ended_japanese = japanese;
  s_ended_title_note.clear();
  s_ended_ms = coop_now_ms();
  s_ended_before_leaving = s_ended_on_title = false;
}

CoopTitleNote coop_title_note_take() {
  return {std::exchange(s_title_note_due, {}), std::exchange(s_title_join_failed, false)};
}

std::string coop_player_name_of(std::uint64_t player_id) { return coop_profile_of(player_id).name; }

std::uint32_t coop_revive_wait_s() {
  if (coop.role == COOP_ROLE_GUEST) return coop.guest.rules ? coop.guest.rules->revive_wait_s : 30;
  return static_cast<std::uint32_t>(settings().revive_wait_s);
}

std::string coop_panel_line() {
  if (coop.role == COOP_ROLE_HOST) {
    return coop.in_play ? "Your coop world (" + coop.own_profile.name + ")"
                        : "Opening your coop world...";
  }
  if (coop.role == COOP_ROLE_GUEST) {
    return coop.in_play ? "Playing the host's coop world as " + coop.own_profile.name
                        : "Asking the host to join...";
  }
  return {};
}
}  // namespace qv::ext

namespace qv {
std::vector<CoopFeedRow> coop_feed_view(Language language) {
  using namespace qv::ext;
  std::vector<CoopFeedRow> rows;
  const std::vector<quenlor::PickupShown> shown = coop.feed.shown(coop_now_ms());
  if (!settings().pickup_feed) return rows;
  const bool english = language == Language::English;
  for (const quenlor::PickupShown& line : shown) {
    const auto who = static_cast<std::size_t>(line.line.who);
    const std::string name =
        who < coop.feed_players.size() ? coop_profile_of(coop.feed_players[who]).name : "";
    const std::string word = word_of(line.line.what, english);
    const std::string count = std::to_string(line.line.count);
    CoopFeedRow row;
    row.alpha = line.alpha;
    if (static_cast<std::uint16_t>(line.line.which) == GOLD_LINE) {
      row.item = 255;
      row.text = english ? name + " " + word + " " + count + " GOLD"
                         : name + " " + count + " ゴールド " + word;
    } else {
      row.item = static_cast<std::uint8_t>(line.line.which);
      const bool many = line.line.count >= 2;
      if (english) {
        row.text = name + " " + word + " " + (many ? count + " " : "");
      } else {
        row.text = name + " ";
        row.after = (many ? " " + count : "") + " " + word;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {
bool notice_due(std::uint64_t now) {
  using namespace qv::ext;
  return !s_ended_english.empty() && now >= s_ended_ms && now - s_ended_ms < ended_shown_ms();
}
}  // namespace

std::vector<CoopFeedRow> coop_notice_view(Language language) {
  using namespace qv::ext;
  const std::uint64_t now = coop_now_ms();
  if (s_ended_on_title || !notice_due(now)) return {};
  const std::uint64_t left = ended_shown_ms() - (now - s_ended_ms);
  CoopFeedRow row;
  row.text = language == Language::English ? s_ended_english : s_ended_japanese;
  row.alpha = left >= ENDED_FADE_MS ? 1.0f : static_cast<float>(left) / ENDED_FADE_MS;
  return {row};
}
bool coop_session_ending() {
  using namespace qv::ext;
  return coop.room_gone || notice_due(coop_now_ms());
}
}  // namespace qv
