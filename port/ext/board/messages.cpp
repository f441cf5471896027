// port/ext/board/messages.cpp: the online message board in the game: when the board is open and which
// floor it shows, the marks of the shown messages, the reach of a message from the player's place,
// the box that reads and rates it, the notices of the player's rated messages, and posting at the
// player's place.
#include "port/ext/board/messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>

#include "libquenlor/src/board/message_sample.h"
#include "libquenlor/src/mods/pickup_feed.h"
#include "online/client/src/board/board.h"
#include "port/ext/coop/coop.h"
#include "port/ext/board/message_box.h"
#include "port/ext/board/message_words.h"
#include "port/ext/online/online.h"
#include "port/ext/settings/settings.h"
#include "port/ext/core/layer_state.h"
#include "port/platform/host/automap.h"

namespace qv::ext {
namespace {
// Mirrors the floor's messages from the board into one shared BoardState and answers the game's
// questions from that copy. messages_poll drives it: it opens the board, enters or leaves a floor
// as the automap's floor changes, and refreshes the copies. Records that decode go into held, and
// a sample of those into shown; marks, reach and reading use shown, so a message outside the
// sample cannot be reached. When the player acts, messages_reach finds a cell,
// messages_open_reached gives its ids to the box, and messages_reading and messages_box_press work
// on the box's current id until it closes.
constexpr int RECORDS_CAPACITY = 512;
constexpr int MINE_CAPACITY = 10;
constexpr quenlor::MessageSampleShape SAMPLE_SHAPE{8, 2, 24};
constexpr quenlor::PickupFeedShape NOTICE_SHAPE{2, 4000, 600, 1500};
// The kinds of notice lines.
constexpr std::uint8_t NOTICE_RATED = 0, NOTICE_UNSENT = 1;

// A record whose place and body both decoded. Entries are copied by value from held into shown, so
// shown holds no pointers into held.
struct Held {
  std::uint64_t id = 0;
  MessageCell cell;
  std::uint8_t facing = 0;
  Message message;
  std::uint32_t good = 0;
  bool own = false, rated = false;
};

struct BoardCloser {
  void operator()(qo_board* board) const { qo_board_close(board); }
};

struct BoardState {
  std::unique_ptr<qo_board, BoardCloser> board;
  // Keeps messages_poll from trying to open the board again at each call after a failure; only
  // messages_stop clears it.
  bool open_failed = false;
  // Empty while no floor is entered. It is set only once the board is open, so a set floor also
  // means that board is not null.
  std::optional<std::uint32_t> floor;
  quenlor::MessageSample sample{0, SAMPLE_SHAPE};
  std::vector<Held> held, shown;
  std::vector<MessageOut> own;
  // The good counts at the last rebuild of the own list, against which rebuild_own measures new
  // ratings.
  std::vector<MessageCount> own_counts;
  MessageBox box;
  // The cell found by the latest messages_reach. The prompt shows while it is set; opening the
  // box, closing it or leaving the floor drops it.
  std::optional<MessageCell> reached;
  PlayerFront front = PlayerFront::Clear;
  // Ids read in the box. They outlive a change of floor, so a message's mark is still "read" when
  // the player returns; messages_stop forgets them.
  std::set<std::uint64_t> read;
  std::set<std::uint64_t> told_unsent;  // own messages the player was told never reached the service
  quenlor::PickupFeed notices{NOTICE_SHAPE};
  // Forces one rebuild after a floor is entered, even when the board reports no change.
  bool refresh = false;
};

BoardState& state() {
  static BoardState s;
  return s;
}

// The steady clock does not jump when the system time is set, which would upset the timing of
// notices. Adding and showing notices must use the same clock.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

const Held* shown_by_id(std::uint64_t id) {
  for (const Held& h : state().shown) {
    if (h.id == id) return &h;
  }
  return nullptr;
}

// No id, an id that is no longer shown, an own message and one already rated all give "may not
// rate".
MessageRating rating_of(std::optional<std::uint64_t> id) {
  const Held* h = id ? shown_by_id(*id) : nullptr;
  if (!h || h->own || h->rated) return MESSAGE_MAY_NOT_RATE;
  return MESSAGE_MAY_RATE;
}

// Drops what belongs to the floor, including the box, whose ids would no longer be found in shown.
// The board stays open, and the own list, the read ids and the notices are kept.
void leave_floor() {
  BoardState& s = state();
  qo_board_leave(s.board.get());
  s.floor.reset();
  s.held.clear();
  s.shown.clear();
  s.box.close();
  s.reached.reset();
}

bool entered_on(int floor) {
  const BoardState& s = state();
  return s.floor && static_cast<int>(*s.floor) == floor;
}

void rebuild_held(const qo_record* records, int count) {
  BoardState& s = state();
  s.held.clear();
  for (int i = 0; i < count; ++i) {
    const qo_record& r = records[i];
    const auto place = message_place_decode(r.place);
    // The length is capped at the size of the body array, so a record that claims more cannot make
    // the decoder read past it.
    const auto message = message_decode({r.body, std::min<std::size_t>(r.length, sizeof(r.body))});
    // A record that fails to decode is left out before sampling, so it takes no place among the
    // shown messages.
    if (!place || !message) continue;
    s.held.push_back(
        {r.id, place->cell, place->facing, *message, r.good, r.own != 0, r.rated != 0});
  }
  std::vector<quenlor::OfferedMessage> offered;
  for (const Held& h : s.held) offered.push_back({h.id, h.cell.x, h.cell.z, h.good, h.own});
  s.shown.clear();
  // The sample returns ids only; each is matched back to its entry in held, and shown keeps the
  // order of the sample.
  for (std::uint64_t id : s.sample.shown(offered)) {
    for (const Held& h : s.held) {
      if (h.id == id) {
        s.shown.push_back(h);
        break;
      }
    }
  }
}

void rebuild_own(const qo_record* records, int count) {
  BoardState& s = state();
  std::vector<MessageCount> counts;
  s.own.clear();
  for (int i = 0; i < count; ++i) {
    // Counted before decoding, so a rating on an own message that does not decode still leads to a
    // notice, though the message is missing from the own list.
    counts.push_back({records[i].id, records[i].good});
    const auto message = message_decode(
        {records[i].body, std::min<std::size_t>(records[i].length, sizeof(records[i].body))});
    if (message) s.own.push_back({*message, records[i].good, records[i].unsent != 0});
    // insert reports true only for a new id, so each unsent message is told once, however often
    // the list is rebuilt.
    if (records[i].unsent != 0 && s.told_unsent.insert(records[i].id).second) {
      quenlor::PickupLine line;
      line.what = NOTICE_UNSENT;
      line.count = 1;
      s.notices.add(line, now_ms());
    }
  }
  // Compares with the counts of the previous rebuild, so own_counts may be replaced only after
  // this. All ratings gained since then go into one notice line with their sum.
  const std::uint32_t gained = message_good_gained(s.own_counts, counts);
  if (gained > 0) {
    quenlor::PickupLine line;
    line.what = NOTICE_RATED;
    line.count = gained;
    s.notices.add(line, now_ms());
  }
  s.own_counts = std::move(counts);
}

// With the messages setting off, the board still runs in a co-op world. Floors outside 1 to 5 have
// no board.
bool active(const AutomapSnapshot& map) {
  if (title_is_open()) return false;
  if (!settings().messages && !coop_world_in_play()) return false;
  return map.floor >= 1 && map.floor <= 5;
}

// Copies the floor's records and rebuilds the shown messages when they changed.
void refresh_records() {
  BoardState& s = state();
  // Static, so that 512 records do not sit on the stack; the buffer is overwritten at each call.
  static qo_record records[RECORDS_CAPACITY];
  int changed = 0;
  const int count = qo_board_records(s.board.get(), records, RECORDS_CAPACITY, &changed);
  if (changed || s.refresh) {
    s.refresh = false;
    rebuild_held(records, count);
  }
}

// Copies the own records when they changed; the copy of `id`, when it is among them.
std::optional<qo_record> refresh_own(std::uint64_t id = 0) {
  qo_record mine[MINE_CAPACITY];
  int changed = 0;
  const int own = qo_board_mine(state().board.get(), mine, MINE_CAPACITY, &changed);
  if (changed) rebuild_own(mine, own);
  for (int i = 0; i < own; ++i) {
    // An id of 0 matches nothing; messages_post_here takes the same value as a failed post.
    if (id != 0 && mine[i].id == id) return mine[i];
  }
  return std::nullopt;
}

const char* in_language(Language language, const char* english, const char* japanese) {
  return language == Language::English ? english : japanese;
}
}  // namespace

// Must run regularly, because the other functions only read the state it maintains. Order matters:
// the board is opened before a floor is entered, and the floor is entered before its records are
// copied.
void messages_poll() {
  BoardState& s = state();
  const AutomapSnapshot& map = *automap_snapshot();
  if (!active(map)) {
    if (s.floor) {
      leave_floor();
      s.sample.clear();
    }
    return;
  }
  if (!s.board) {
    if (s.open_failed) return;
    const std::string key = (user_dir() / "message_key").string();
    s.board.reset(qo_board_open(online_service_url().c_str(), "qv1", key.c_str()));
    if (!s.board) {
      s.open_failed = true;
      std::printf("[messages] the board cannot be opened (key %s)\n", key.c_str());
      return;
    }
    // Two draws are joined into one 64-bit number for the sample: a high of 1 and a low of 2 give
    // 4294967298. It is drawn again whenever the board is opened anew.
    std::random_device random;
    const std::uint64_t high = random(), low = random();
    s.sample = quenlor::MessageSample(high << 32 | low, SAMPLE_SHAPE);
  }
  const auto floor = static_cast<std::uint32_t>(map.floor);
  // An empty optional differs from every number, so the first entry takes this branch too. Going
  // from floor 2 to floor 3 leaves 2 and clears the sample before 3 is entered.
  if (s.floor != floor) {
    if (s.floor) {
      leave_floor();
      s.sample.clear();
    }
    qo_board_enter(s.board.get(), floor);
    s.floor = floor;
    s.refresh = true;
  }
  refresh_records();
  refresh_own();
  s.box.follow(map.player_x, map.player_z);
}

bool messages_stone_offered() {
  const AutomapSnapshot& map = *automap_snapshot();
  return state().board && entered_on(map.floor);
}

MessageLeft messages_post_here(const Message& message) {
  const AutomapSnapshot& map = *automap_snapshot();
  const auto place =
      message_place_encode(message_cell_at(map.player_x, map.player_z), map.player_yaw);
  if (!place) {
    std::printf("[messages] not left: the player is off the map\n");
    return MessageLeft::No;
  }
  const auto bytes = message_encode(message);
  // The board must be open here. messages_leave_here makes sure of it by requiring an entered
  // floor.
  const std::uint64_t id = qo_board_post(state().board.get(), *place, bytes.data(), bytes.size());
  if (id == 0) {
    std::printf("[messages] not left: no floor is entered\n");
    return MessageLeft::No;
  }
  // Shown at once, and the own list says whether the floor's connection to the service had closed
  // or is still opening.
  refresh_records();
  const std::optional<qo_record> own = refresh_own(id);
  // Unsent is tested before waiting, so it wins when both are set. A posted message not found in
  // the own list counts as left.
  if (own && own->unsent != 0) return MessageLeft::Unsent;
  return own && own->waiting != 0 ? MessageLeft::Pending : MessageLeft::Left;
}

MessageLeft messages_leave_here(std::uint8_t template_id, std::uint16_t word1, std::uint16_t word2) {
  // Encoding and decoding again serves as the validity test: ids that do not form a decodable
  // message end in No before anything is posted.
  const auto decoded = message_decode(message_encode({template_id, word1, word2}));
  if (!decoded || !state().floor) return MessageLeft::No;
  return messages_post_here(*decoded);
}

const std::vector<MessageOut>& messages_own() { return state().own; }

std::string messages_json() {
  BoardState& s = state();
  const AutomapSnapshot& map = *automap_snapshot();
  static const char* const FRONTS[] = {"clear", "wall", "world"};
  std::string out = "\"floor\":" + std::to_string(s.floor.value_or(0));
  out += ",\"front\":\"" + std::string(FRONTS[static_cast<int>(s.front) % 3]) + "\"";
  out += ",\"marks\":[";
  bool first = true;
  for (const Held& h : s.shown) {
    const char* kind = h.own ? "mine" : (h.rated || s.read.count(h.id)) ? "read" : "unread";
    out += std::string(first ? "" : ",") + "{\"x\":" + std::to_string(h.cell.x) +
           ",\"z\":" + std::to_string(h.cell.z) + ",\"kind\":\"" + kind +
           "\",\"good\":" + std::to_string(h.good) + ",\"rated\":" + (h.rated ? "true" : "false") +
           "}";
    first = false;
  }
  out += "],\"mine\":[";
  for (std::size_t i = 0; i < s.own.size(); ++i) {
    out += (i ? "," : "") + std::to_string(s.own[i].good);
  }
  out += "],\"prompt\":\"" + qv::messages_prompt(Language::English) + "\",\"box\":";
  // This is more than a query: it passes the player's place to the box, marks the current message
  // as read and may close the box. The marks above were written before that, so they can still say
  // "unread" for it.
  const auto reading = s.floor ? qv::messages_reading(Language::English, static_cast<int>(*s.floor),
                                                      map.player_x, map.player_z)
                               : std::nullopt;
  if (!reading) {
    out += "null";
  } else {
    out += "{\"status\":\"" + reading->rating_line + "\",\"choices\":[";
    for (std::size_t i = 0; i < reading->choices.size(); ++i) {
      out += std::string(i ? "," : "") + "\"" + reading->choices[i] + "\"";
    }
    out += "],\"cursor\":" + std::to_string(reading->cursor) + "}";
  }
  out += ",\"notices\":[";
  const auto notices = qv::messages_notices(Language::English);
  for (std::size_t i = 0; i < notices.size(); ++i) {
    out += std::string(i ? "," : "") + "\"" + notices[i].text + "\"";
  }
  return out + "]";
}

void messages_stop() {
  BoardState& s = state();
  // Comes before the reset, since leaving the floor still uses the board pointer.
  leave_floor();
  s.board.reset();
  // Lets a later messages_poll try to open the board again.
  s.open_failed = false;
  s.own.clear();
  s.own_counts.clear();
  s.read.clear();
  s.told_unsent.clear();
  s.notices.clear();
  s.sample.clear();
}
}  // namespace qv::ext

namespace qv {
using namespace qv::ext;

bool messages_box_open() { return state().box.is_open(); }

std::vector<MessageNotice> messages_notices(Language language) {
  std::vector<MessageNotice> out;
  for (const quenlor::PickupShown& line : state().notices.shown(now_ms())) {
    if (line.line.what == NOTICE_UNSENT) {
      // The font draws capitals, digits and kana only.
      out.push_back({in_language(language, "YOUR MESSAGE DID NOT REACH THE SERVICE",
                                 "ことばは サービスに とどいて いない"),
                     line.alpha});
      continue;
    }
    std::string text = in_language(language, "YOUR MESSAGE RATED GOOD", "のこした ことばに よい");
    // The number appears only from two on: a count of 3 gives "YOUR MESSAGE RATED GOOD 3".
    if (line.line.count > 1) text += " " + std::to_string(line.line.count);
    out.push_back({text, line.alpha});
  }
  return out;
}

std::vector<MessageNotice> messages_notices() { return messages_notices(game_language()); }

std::optional<MessageReading> messages_reading(Language language, int floor, float x, float z) {
  BoardState& s = state();
  if (!entered_on(floor)) return std::nullopt;
  s.box.follow(x, z);
  const auto id = s.box.current();
  if (!id) return std::nullopt;
  const Held* h = shown_by_id(*id);
  // The message was dropped from shown while it was being read, so the box closes instead of
  // showing an entry that is gone.
  if (!h) {
    s.box.close();
    return std::nullopt;
  }
  s.read.insert(*id);
  MessageReading reading;
  reading.pieces = message_pieces(h->message, language);
  reading.rating_line =
      message_status(language, s.box.page(), s.box.page_count(), h->own, h->rated, h->good);
  const MessageRating rating = h->own || h->rated ? MESSAGE_MAY_NOT_RATE : MESSAGE_MAY_RATE;
  for (MessageChoice choice : s.box.choices(rating)) {
    reading.choices.push_back(message_choice_label(choice, language));
  }
  // The cursor is asked for with the same rating as the choices, so that it refers to the same
  // list.
  reading.cursor = static_cast<int>(s.box.cursor(rating));
  return reading;
}

std::string messages_prompt(Language language) {
  if (!state().reached) return {};
  return in_language(language, "READ MESSAGE", "ことばを よむ");
}

void messages_box_press(MessageBoxKey key) {
  BoardState& s = state();
  // Larger values are dropped before the cast, so the box only sees keys up to MESSAGE_KEY_BACK.
  if (key > MESSAGE_KEY_BACK) return;
  // The right to rate is worked out at the press, not when the box was opened, so a message
  // recorded as rated in between cannot be rated again.
  const auto rate = s.box.press(static_cast<MessageKey>(key), rating_of(s.box.current()));
  if (rate) qo_board_rate(s.board.get(), *rate);
}

void messages_box_close() {
  state().box.close();
  state().reached.reset();
}

bool messages_reach(int floor, float x, float z, float angle, PlayerFront front) {
  BoardState& s = state();
  // Cleared first, so that each early return also takes the prompt away.
  s.reached.reset();
  s.front = front;
  if (front == PlayerFront::World || !entered_on(floor) || s.box.is_open()) return false;
  std::vector<MessageCell> cells;
  for (const Held& h : s.shown) cells.push_back(h.cell);
  // A wall in front limits the reach to the player's own cell, so a message behind it is not
  // offered.
  s.reached = message_cell_for_action(
      cells, x, z, angle,
      front == PlayerFront::Wall ? MESSAGE_REACH_OWN_CELL : MESSAGE_REACH_AHEAD);
  return s.reached.has_value();
}

void messages_open_reached() {
  BoardState& s = state();
  if (!s.reached) return;
  // Every shown message on the reached cell goes into the box, so messages sharing a cell are read
  // together.
  std::vector<std::uint64_t> ids;
  for (const Held& h : s.shown) {
    if (h.cell == *s.reached) ids.push_back(h.id);
  }
  s.box.open(std::move(ids), *s.reached);
  s.reached.reset();
}

std::vector<GroundMark> messages_marks(int floor) {
  std::vector<GroundMark> marks;
  const BoardState& s = state();
  if (!entered_on(floor)) return marks;
  for (const Held& h : s.shown) {
    // An own message stays kind 2 even when it has been read. The order of tests matches the kinds
    // in messages_json.
    const std::uint8_t kind = h.own ? 2 : (h.rated || s.read.count(h.id)) ? 1 : 0;
    marks.push_back(
        {static_cast<std::uint8_t>(h.cell.x), static_cast<std::uint8_t>(h.cell.z), h.facing, kind});
  }
  return marks;
}
}  // namespace qv
