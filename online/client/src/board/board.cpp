// online/client/src/board/board.cpp: the message board client's records connection, its requests and
// answers, posting and rating, and the own lists.
#include "online/client/src/board/board_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "online/client/src/board/rated_ids.h"
#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/shown_text.h"
#include "online/client/src/records/seed_file.h"

namespace qo {
namespace {
// Runs the client for one floor's message board, with own posts, ratings and serial numbers. The
// caller's regular copy calls drive everything: each pumps the socket mailbox and the mesh, and
// events flow through handle_socket into handle_frame, which updates the record pool and the own
// lists. Requests wait in m_queued until the connection opens, then in m_unanswered until an
// answer takes them off. An own record sits in m_pending from posting until the service has
// confirmed and listed it, after which m_mine holds it. Each change raises one of two counters,
// which the copy calls compare with the value they last reported.
constexpr std::int64_t MINE_EVERY_NS = 5'000'000'000;
constexpr std::size_t MAX_MESSAGE_BYTES = 65536;
// The longest valid file is ten digits and a newline, 11 bytes, so reading up to 16 is enough to
// tell an overlong file from a valid one.
constexpr std::size_t MAX_SERIAL_FILE_READ = 16;

// Appends to the whole name and replaces no extension: "a.key" with ".serial" gives
// "a.key.serial".
std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path out = path;
  out += suffix;
  return out;
}

// The records of one frame that were refused, by reason.
struct Refused {
  std::size_t forged = 0, elsewhere = 0, others = 0;
};

// The line for a frame whose records were refused; none when none was.
std::optional<std::string> refused_line(const Refused& refused, std::size_t listed,
                                        const char* type) {
  const std::size_t count = refused.forged + refused.elsewhere + refused.others;
  if (count == 0) return std::nullopt;
  std::string reasons;
  // Reasons with a count of zero are left out. Two forged and one of another author read "2 with a
  // signature that does not hold, 1 of another author".
  const auto add = [&reasons](std::size_t n, const char* why) {
    if (n == 0) return;
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + why;
  };
  add(refused.forged, "with a signature that does not hold");
  add(refused.elsewhere, "of another floor");
  add(refused.others, "of another author");
  return "[ONLINE] the floor's records: refused " + std::to_string(count) + " of " +
         std::to_string(listed) + " records in a \"" + type + "\" frame: " + reasons;
}
}  // namespace

// A missing file counts as serial 0, so a new key's first post gets 1. Every other failure gives
// no value, which makes Board::open throw instead of starting again at numbers already used.
std::optional<std::uint32_t> board_read_serial(const std::filesystem::path& path) {
  const SeedFileRead read = seed_file_read(path, MAX_SERIAL_FILE_READ);
  if (read.open == SeedFileOpen::missing) return 0;
  if (read.open != SeedFileOpen::opened || !read.good || read.bytes.empty()) return std::nullopt;
  std::size_t digits = read.bytes.size();
  // The newline is optional and only one is taken off; a file holding just a newline is left with
  // no digits and is refused below.
  if (read.bytes.back() == '\n') --digits;
  // Ten digits keep the value under 10^10, so the 64-bit sum cannot overflow before it is compared
  // with the last serial.
  if (digits < 1 || digits > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t c = read.bytes[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > BOARD_LAST_SERIAL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Writes the form board_read_serial accepts. Callers raise m_serial only after this returns true,
// so memory never runs ahead of the file.
bool board_store_serial(const std::filesystem::path& path, std::uint32_t serial) {
  const std::string text = std::to_string(serial) + "\n";
  return small_file_replace(path,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Reports failure by throwing, which the free function around it turns into a null board. The
// signer is loaded first, and a malformed serial file stops the opening even when the key is good.
std::unique_ptr<Board> Board::open(BoardSetup setup) {
  const std::optional<RecordSigner> signer = RecordSigner::load(setup.key_path);
  if (!signer) throw std::runtime_error("the signing key cannot be loaded or made");
  const std::optional<std::uint32_t> serial =
      board_read_serial(with_suffix(setup.key_path, ".serial"));
  if (!serial) throw std::runtime_error("the record serial file is malformed or unreadable");
  return std::unique_ptr<Board>(new Board(std::move(setup), *signer, *serial));
}

// The paths are built from m_setup because the parameter has been moved from by then; this needs
// m_setup declared ahead of the members that use it.
Board::Board(BoardSetup setup, const RecordSigner& signer, std::uint32_t serial)
    : m_setup(std::move(setup)),
      m_signer(signer),
      m_serial_path(with_suffix(m_setup.key_path, ".serial")),
      m_rated_path(with_suffix(m_setup.key_path, ".rated")),
      m_serial(serial),
      m_pool(m_setup.game, BOARD_POOL_CAP),
      m_rated(read_rated_ids(m_rated_path)) {}

Board::~Board() = default;

// For lines a peer or the service could cause over and over: they go to the tally under their
// kind, and pump flushes what is due.
void Board::log_summed(std::string_view kind, std::string text) {
  m_tally.line(kind, std::move(text), std::chrono::nanoseconds(now()));
}

// A clock given in the setup takes precedence. The fallback is the steady clock, so that the time
// limits do not jump when the system time is changed.
std::int64_t Board::now() const {
  if (m_setup.now_ns) return m_setup.now_ns();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Entering the current floor again does nothing, so it does not reopen a closed records
// connection; that takes a leave first.
void Board::enter(std::uint32_t floor) {
  if (m_floor == floor) return;
  leave();
  m_floor = floor;
  open_records(floor);
  m_mesh.reset();
  m_mesh = m_setup.open_mesh(m_setup.service, m_setup.game, floor);
}

// Clears what belongs to the floor. The ratings, m_mine and the posted entries of m_pending belong
// to the player and stay for the next floor.
void Board::leave() {
  if (!m_floor) return;
  close_records();
  m_mesh.reset();
  m_floor.reset();
  m_pool.clear();
  m_sampled.clear();
  m_ignored.clear();
  m_showed.clear();
  m_peers.clear();
  // Without keep_unsent this also drops posts marked unsent, which are shown only while the player
  // stays on the floor.
  drop_unposted();
  // Makes the next copy_records report a change, so that the game takes the old floor's records
  // off the screen.
  ++m_records_changes;
}

// The unsent flag is set once for each record, so a second failure of the same post neither logs
// again nor counts as a change. `sent` only picks the wording: with true the post went out and may
// have arrived.
void Board::mark_unsent(std::uint64_t id, const char* why, bool sent) {
  for (OwnRecord& own : m_pending) {
    if (own.id != id || own.unsent) continue;
    own.unsent = true;
    ++m_mine_changes;
    std::fprintf(stderr,
                 "[ONLINE] the message %s %s the online service: the floor's records connection "
                 "%s; only the players on the floor's mesh get it\n",
                 peer_hex(own.id).c_str(), sent ? "may not have reached" : "did not reach", why);
  }
}

// With keep_unsent, posts already marked unsent survive, so mark_unsent has to run before this.
void Board::drop_unposted(bool keep_unsent) {
  const auto before = m_pending.size();
  std::erase_if(m_pending,
                [keep_unsent](const OwnRecord& own) { return !own.posted && !(keep_unsent && own.unsent); });
  if (m_pending.size() != before) ++m_mine_changes;
}

void Board::open_records(std::uint32_t floor) {
  const std::optional<std::string> url =
      floor_records_url(m_setup.service, m_setup.game, floor, m_setup.records_seed);
  // Leaves the connection at none, where requests are dropped and post marks its record unsent at
  // once.
  if (!url) return;
  try {
    m_mailbox = std::make_shared<SocketMailbox>();
    m_connection = Connection::connecting;
    // The start of the waiting time that pump measures against BOARD_OPEN_LIMIT_NS.
    m_opened_ns = now();
    m_socket = board_socket_open(*url, m_mailbox, MAX_MESSAGE_BYTES);
    if (!m_socket) throw std::runtime_error("the address cannot be opened");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ONLINE] the floor's records: %s\n", e.what());
    close_records();
  }
}

// Leaves m_queued and m_unanswered alone, so that the closed event pump makes after a timeout can
// still mark their posts unsent.
void Board::drop_socket() {
  if (m_socket) {
    try {
      m_socket.reset();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[ONLINE] closing the floor's records: %s\n", e.what());
    }
  }
  m_socket.reset();
  m_mailbox.reset();
}

// Empties both request lists without marking any post, unlike the closed event; leave removes the
// unposted records itself.
void Board::close_records() {
  drop_socket();
  m_connection = Connection::none;
  m_queued.clear();
  m_unanswered.clear();
}

// With the connection none or closed the request is dropped without a word, which is why post
// looks at the state afterwards.
void Board::request(Request request) {
  if (m_connection == Connection::open) {
    send_now(std::move(request));
  } else if (m_connection == Connection::connecting) {
    m_queued.push_back(std::move(request));
  }
}

void Board::send_now(Request request) {
  try {
    m_socket->send_text(request.text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ONLINE] the floor's records send: %s\n", e.what());
    // A request that failed to go out is not added to m_unanswered. No answer would come for it,
    // and answered() would then pair later answers with the wrong request.
    if (request.kind == Request::Kind::post) mark_unsent(request.id, "could not send it");
    return;
  }
  // Only the kind and id are needed to match the answer, so the frame text is not kept.
  request.text.clear();
  m_unanswered.push_back(std::move(request));
}

void Board::request_mine() {
  // The interval in pump counts from asking, not from the answer, so a slow answer does not lead
  // to a request on every pump.
  m_mine_asked_ns = now();
  request({Request::Kind::mine, 0, mine_frame(m_signer.public_key())});
}

// Pairs an answer with the oldest request, which relies on answers coming in the order of sending.
// Gives nothing when no request waits.
std::optional<Board::Request> Board::answered() {
  if (m_unanswered.empty()) return std::nullopt;
  Request oldest = std::move(m_unanswered.front());
  m_unanswered.pop_front();
  return oldest;
}

void Board::handle_socket(const SocketEvent& event) {
  switch (event.kind) {
    case SocketEvent::Kind::open: {
      // The state changes before the queue is sent, so that request_mine below sends at once
      // instead of queueing.
      m_connection = Connection::open;
      std::deque<Request> queued;
      queued.swap(m_queued);
      // Queued posts go out ahead of the request for the own list, so that the list is asked for
      // after them.
      for (Request& r : queued) send_now(std::move(r));
      request_mine();
      break;
    }
    case SocketEvent::Kind::text: {
      const std::optional<FloorFrame> frame = parse_floor_frame(event.text);
      if (!frame) {
        // An unreadable frame takes nothing off m_unanswered, since it cannot be told which
        // request it would answer.
        log_summed("unknown frame", "[ONLINE] ignoring a records frame the protocol does not have");
        break;
      }
      handle_frame(*frame);
      break;
    }
    case SocketEvent::Kind::closed:
      std::fprintf(stderr, "[ONLINE] the floor's records closed%s%s\n",
                   event.text.empty() ? "" : ": ", shown_text(event.text).c_str());
      m_connection = Connection::closed;
      // Posts still queued never went out; those sent and not yet answered may have arrived, and
      // are told as not sent all the same.
      for (const Request& queued : m_queued) {
        if (queued.kind == Request::Kind::post) mark_unsent(queued.id, "closed before it opened");
      }
      for (const Request& unanswered : m_unanswered) {
        if (unanswered.kind == Request::Kind::post) {
          mark_unsent(unanswered.id, "closed before the service answered", true);
        }
      }
      m_queued.clear();
      m_unanswered.clear();
      drop_unposted(true);  // the unsent stay shown on this floor
      break;
  }
}

// The same record can be in the pool, in m_pending and in m_mine, so the count is set in all
// three. A counter rises only when a value differs, so repeated answers report no change.
void Board::apply_good(std::uint64_t id, std::uint32_t good) {
  for (const RecordPool::Held& held : m_pool.held()) {
    if (held.id == id && held.good != good) {
      m_pool.set_good(id, good);
      ++m_records_changes;
    }
  }
  bool changed = false;
  for (auto* list : {&m_pending, &m_mine}) {
    for (OwnRecord& own : *list) {
      if (own.id == id && own.good != good) {
        own.good = good;
        changed = true;
      }
    }
  }
  if (changed) ++m_mine_changes;
}

void Board::handle_frame(const FloorFrame& frame) {
  switch (frame.kind) {
    case FloorFrame::Kind::records: {
      Refused refused;
      for (const CountedRecord& entry : frame.records) {
        // The floor is compared before the pool sees the record, so one of another floor never
        // takes up room in it.
        if (!m_floor || entry.record.floor != *m_floor) {
          ++refused.elsewhere;
          continue;
        }
        const RecordPool::Verdict verdict = m_pool.add(entry.record);
        if (verdict == RecordPool::Verdict::forged) ++refused.forged;
        // Other verdicts go on, so a record that was not newly kept still gets the service's
        // current count.
        if (verdict == RecordPool::Verdict::stale || verdict == RecordPool::Verdict::forged) {
          continue;
        }
        if (verdict == RecordPool::Verdict::kept) ++m_records_changes;
        const std::uint64_t id = record_id(entry.record);
        // Notes that the service itself sent this record; send_shown passes on only these and own
        // records.
        m_sampled.insert(id);
        apply_good(id, entry.good);
      }
      if (auto line = refused_line(refused, frame.records.size(), "records")) {
        log_summed("refused records", std::move(*line));
      }
      break;
    }
    case FloorFrame::Kind::posted: {
      // The receipt takes the oldest request off the list, while the record is found by the id in
      // the frame.
      answered();
      for (OwnRecord& own : m_pending) {
        if (own.id == frame.id) {
          own.posted = true;
          break;
        }
      }
      apply_good(frame.id, frame.good);
      // Asks for the own list at once, because the record moves from m_pending to m_mine only when
      // handle_mine runs.
      request_mine();
      break;
    }
    case FloorFrame::Kind::rated: {
      // Only a rating of ours that waits for its receipt is kept: a receipt the player never
      // asked for would fill the rated file and push later ratings out of what is read back.
      const auto asked = std::find_if(
          m_unanswered.begin(), m_unanswered.end(),
          [&](const Request& r) { return r.kind == Request::Kind::rate && r.id == frame.id; });
      if (asked == m_unanswered.end()) {
        log_summed("unasked receipt", "[ONLINE] the floor's records: ignoring a \"rated\" receipt for " +
                                          peer_hex(frame.id) + ": no rating of it is waiting");
        break;
      }
      // Found by id, so it may come from the middle of the list; the order of the other requests
      // stays as it was.
      m_unanswered.erase(asked);
      // rate has already put the id in m_rated. The file gets it only with the receipt, so a
      // rating that was never confirmed is not remembered after a restart.
      if (!append_rated_id(m_rated_path, frame.id)) {
        std::fprintf(stderr, "[ONLINE] could not keep a rating in %s\n", m_rated_path.c_str());
      }
      apply_good(frame.id, frame.good);
      break;
    }
    case FloorFrame::Kind::mine:
      answered();
      handle_mine(frame);
      break;
    case FloorFrame::Kind::error: {
      // An error frame is taken to answer the oldest request, and what that request did ahead of
      // its answer is undone below.
      const std::optional<Request> taken = answered();
      log_summed("error", "[ONLINE] the floor's records: " + shown_text(frame.code) + ": " +
                              shown_text(frame.message));
      if (!taken) break;
      if (taken->kind == Request::Kind::post) {
        const auto before = m_pending.size();
        std::erase_if(m_pending, [&](const OwnRecord& own) { return own.id == taken->id; });
        if (m_pending.size() != before) ++m_mine_changes;
      } else if (taken->kind == Request::Kind::rate) {
        // Reverses rate: the id may be rated again, and the one added to the count is taken off. A
        // count of 0 stays 0 instead of going below it.
        m_rated.erase(taken->id);
        for (const RecordPool::Held& held : m_pool.held()) {
          if (held.id == taken->id && held.good > 0) m_pool.set_good(held.id, held.good - 1);
        }
        ++m_records_changes;
      }
      break;
    }
  }
}

// Rebuilds m_mine from the service's list. Only verified records by this key are taken, and the
// highest serial among them can raise the stored one.
void Board::handle_mine(const FloorFrame& frame) {
  m_mine.clear();
  std::uint32_t highest = 0;
  Refused refused;
  for (const CountedRecord& entry : frame.records) {
    if (entry.record.author != m_signer.public_key()) {
      ++refused.others;
      continue;
    }
    // The service is not trusted with the serial: one it made up could end posting for good.
    if (!record_verified(entry.record, m_setup.game)) {
      ++refused.forged;
      continue;
    }
    m_mine.push_back({entry.record, record_id(entry.record), entry.good, true});
    highest = std::max(highest, entry.record.serial);
  }
  if (auto line = refused_line(refused, frame.records.size(), "mine")) {
    log_summed("refused mine", std::move(*line));
  }
  // Posted entries only fill the gap until this list arrives. Unposted ones stay, as they are
  // still waiting or were marked unsent.
  std::erase_if(m_pending, [](const OwnRecord& own) { return own.posted; });
  // The service may know later serials than the file, for example when the same key was used
  // elsewhere. With 4 stored and 7 listed, 7 is stored and the next post gets 8.
  if (highest > m_serial) {
    if (board_store_serial(m_serial_path, highest)) {
      m_serial = highest;
    } else {
      std::fprintf(stderr, "[ONLINE] could not store the record serial in %s\n",
                   m_serial_path.c_str());
    }
  }
  ++m_mine_changes;
  // The loop runs over a copy because apply_good writes to m_mine; it carries the counts over to
  // the pool and to m_pending.
  const std::vector<OwnRecord> listed = m_mine;
  for (const OwnRecord& own : listed) apply_good(own.id, own.good);
}

// Returns 0 before anything is changed when there is no floor, the body is too long, or it is null
// with a length above 0. An empty message is allowed.
std::uint64_t Board::post(std::uint32_t place, const std::uint8_t* body, std::uint32_t length) {
  if (!m_floor || length > RECORD_PAYLOAD_BYTES || (!body && length != 0)) return 0;
  if (m_serial == BOARD_LAST_SERIAL) {
    std::fprintf(stderr, "[ONLINE] not posted: no record serial is left in %s\n",
                 m_serial_path.c_str());
    return 0;
  }
  const std::uint32_t next = m_serial + 1;
  // The number is stored before it is used. With serial 4, the file holds 5 before record 5 is
  // signed, so a crash in between loses a number but never uses one twice.
  if (!board_store_serial(m_serial_path, next)) {
    std::fprintf(stderr, "[ONLINE] could not store the record serial in %s\n",
                 m_serial_path.c_str());
    return 0;
  }
  m_serial = next;
  Record record;
  record.floor = *m_floor;
  record.place = place;
  if (length) std::memcpy(record.payload.data(), body, length);
  // The length check at the top keeps this cast from cutting the value.
  record.length = static_cast<std::uint8_t>(length);
  record.serial = next;
  record = m_signer.sign(record, m_setup.game);
  const std::uint64_t id = record_id(record);
  m_pool.add_own(record);
  ++m_records_changes;
  // The entry must be in m_pending before the request, since a failed send calls mark_unsent,
  // which looks for it there.
  m_pending.push_back({record, id, 0, false});
  ++m_mine_changes;
  request({Request::Kind::post, id, post_frame(record)});
  // In these two states request has dropped the post, so nothing else would mark it unsent.
  if (m_connection == Connection::closed) {
    mark_unsent(id, "has closed");
  } else if (m_connection == Connection::none) {
    mark_unsent(id, "did not open");
  }
  // The mesh gets the record whatever became of the service request. The 0 names no peer to leave
  // out.
  if (m_mesh) forward(record, MAX_GOSSIP_HOPS, 0);
  return id;
}

// Finds own records that the pool does not hold, such as those posted on another floor.
bool Board::own_listed(std::uint64_t id) const {
  for (const auto* list : {&m_pending, &m_mine}) {
    for (const OwnRecord& own : *list) {
      if (own.id == id) return true;
    }
  }
  return false;
}

// Ignores a second rating of the same id and ratings of own records, known by the own lists or by
// the author. A record missing from the pool can still be rated, only without a count to raise.
void Board::rate(std::uint64_t id) {
  if (id == 0 || !m_floor || m_rated.count(id) || own_listed(id)) return;
  const RecordPool::Held* held = nullptr;
  for (const RecordPool::Held& h : m_pool.held()) {
    if (h.id == id) held = &h;
  }
  if (held && held->record.author == m_signer.public_key()) return;
  const Rating rating = rating_sign(m_signer, id, m_setup.game);
  m_rated.insert(id);
  // Shows the rating at once. The receipt later sets the service's count, and an error takes the
  // one off again.
  if (held) m_pool.set_good(id, held->good + 1);
  ++m_records_changes;
  request({Request::Kind::rate, id, rate_frame(rating)});
}

void Board::pump() {
  if (m_mailbox) {
    std::deque<SocketEvent> events;
    {
      const std::lock_guard lock(m_mailbox->mutex);
      // Swapping the list out keeps the lock short: the events are handled without it, so the
      // socket side is not held up.
      events.swap(m_mailbox->events);
    }
    for (const SocketEvent& event : events) {
      handle_socket(event);
      if (!m_mailbox) break;
    }
  }
  if (m_connection == Connection::connecting && now() - m_opened_ns >= BOARD_OPEN_LIMIT_NS) {
    // The socket and its mailbox go first, so that a late answer is never taken.
    drop_socket();
    // Takes the same path as a real close, so the posts still queued are marked unsent and stay
    // shown.
    handle_socket({SocketEvent::Kind::closed,
                   "the service did not answer within " +
                       std::to_string(BOARD_OPEN_LIMIT_NS / 1'000'000'000) + " s"});
  }
  if (m_mesh) {
    MeshEvent event;
    while (m_mesh && m_mesh->poll(event)) handle_mesh(event);
  }
  if (m_connection == Connection::open && now() - m_mine_asked_ns >= MINE_EVERY_NS) request_mine();
  m_tally.flush_due(std::chrono::nanoseconds(now()));
}

namespace {
qo_record copy_out(const Record& record, std::uint64_t id, bool own, std::uint32_t good,
                   bool rated) {
  // Zeroes the whole record, so the body bytes behind the length and the fields not set here are
  // 0.
  qo_record out{};
  out.id = id;
  out.area = record.floor;
  out.place = record.place;
  out.length = std::min<std::uint8_t>(record.length, RECORD_PAYLOAD_BYTES);
  std::memcpy(out.body, record.payload.data(), out.length);
  out.own = own;
  out.good = good;
  out.rated = rated;
  return out;
}

// Each list has its own `seen` value, so reading one list does not use up the other's change.
// Several changes between two calls are reported as one.
void report_change(int* changed, std::uint64_t changes, std::uint64_t& seen) {
  if (changed) *changed = changes != seen;
  seen = changes;
}
}  // namespace

int Board::copy_records(qo_record* out, int capacity, int* changed) {
  if (changed) *changed = 0;
  // A null `out` with capacity 0 is allowed: the call still pumps and reports a change, but that
  // change then counts as seen.
  if (!out && capacity != 0) return 0;
  pump();
  // Comes after pump, so that changes made by the events just handled are reported with the
  // records they belong to.
  report_change(changed, m_records_changes, m_records_seen);
  int count = 0;
  for (const RecordPool::Held& held : m_pool.held()) {
    if (count >= capacity) break;
    out[count++] = copy_out(held.record, held.id, held.record.author == m_signer.public_key(),
                            held.good, m_rated.count(held.id) != 0);
  }
  return count;
}

int Board::copy_mine(qo_record* out, int capacity, int* changed) {
  if (changed) *changed = 0;
  if (!out && capacity != 0) return 0;
  pump();
  report_change(changed, m_mine_changes, m_mine_seen);
  std::vector<const OwnRecord*> all;
  for (const OwnRecord& own : m_mine) all.push_back(&own);
  for (const OwnRecord& own : m_pending) {
    // A record in both lists is copied once, from m_mine, which holds the service's version.
    const bool listed = std::any_of(m_mine.begin(), m_mine.end(),
                                    [&](const OwnRecord& m) { return m.id == own.id; });
    if (!listed) all.push_back(&own);
  }
  // Newest first means highest serial first. The sort is stable, so for equal serials an entry of
  // m_mine stays ahead of one from m_pending.
  std::stable_sort(all.begin(), all.end(), [](const OwnRecord* a, const OwnRecord* b) {
    return a->record.serial > b->record.serial;
  });
  int count = 0;
  for (const OwnRecord* own : all) {
    if (count >= capacity) break;
    out[count] = copy_out(own->record, own->id, true, own->good, false);
    out[count].unsent = own->unsent ? 1 : 0;
    // True only while the post is still in m_queued; once sent it no longer counts as waiting,
    // even before its receipt.
    out[count++].waiting = std::any_of(m_queued.begin(), m_queued.end(), [&](const Request& r) {
      return r.kind == Request::Kind::post && r.id == own->id;
    });
  }
  return count;
}
}  // namespace qo
