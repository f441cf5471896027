// port/ext/coop/wire/messages.cpp: the 25 co-op control messages, their byte encoding and the checks
// every received packet passes before the session sees it.
#include "port/ext/coop/wire/messages.h"

#include <algorithm>
#include <utility>

#include "port/ext/coop/wire/bytes.h"

namespace qv::ext {
namespace {
using Writer = CoopByteWriter;
using Reader = CoopByteReader;
// Turns a co-op message into packet bytes and back. Encoding writes the protocol number and the
// variant index as two header bytes, then visits the message to call the put of its body; decoding
// checks those bytes and uses the index to pick the matching get from a table. A body's put and
// get must handle the same fields in the same order, since nothing on the wire labels them. A get
// answers for the values it checks, while a short read can stay in the reader's flag until the
// decoder requires that the reader be ok and at its end.
static_assert(COOP_FLOOR_ORDER_BYTES == 22);

// Shared fields. Each get gives false when its value fails its check; a short read shows in the
// reader's flag.
void put_profile(Writer& w, const CoopProfile& p) {
  w.name(p.name);
  w.u8(p.colour);
  w.u8(p.helmet);
  w.u8(p.symbol);
}
bool get_profile(Reader& r, CoopProfile& p) {
  p.name = r.name();
  p.colour = r.u8();
  p.helmet = r.u8();
  p.symbol = r.u8();
  return coop_profile_valid(p);
}
// A short read leaves the array zeroed and stops before the validity check, so those zeros are
// never judged as worn items.
bool get_worn(Reader& r, CoopWorn& worn) { return r.raw(worn) && coop_worn_valid(worn); }
bool get_pack(Reader& r, CoopPackCounts& pack) { return r.raw(pack) && coop_pack_valid(pack); }
bool get_floor(Reader& r, std::uint8_t& floor) {
  floor = r.u8();
  return coop_floor_valid(floor);
}
void put_save_point(Writer& w, const CoopSavePoint& p) {
  w.u8(static_cast<std::uint8_t>(p.floor));
  w.u8(p.x);
  w.u8(p.z);
}
bool get_save_point(Reader& r, CoopSavePoint& p) {
  p.floor = r.u8();
  p.x = r.u8();
  p.z = r.u8();
  return coop_save_point_valid(p);
}
void put_change(Writer& w, const CoopPackChange& c) {
  // Gold has no pack slot of its own, so it travels as 255, which get_change turns back into
  // COOP_GOLD_SLOT.
  w.u8(c.slot == COOP_GOLD_SLOT ? 255 : static_cast<std::uint8_t>(c.slot));
  // The cast keeps a negative amount's bits: -5 travels as 4294967291 and is cast back to -5 on
  // reading.
  w.u32(static_cast<std::uint32_t>(c.amount));
}
bool get_change(Reader& r, CoopPackChange& c) {
  const std::uint8_t slot = r.u8();
  c.slot = slot == 255 ? COOP_GOLD_SLOT : slot;
  c.amount = static_cast<std::int32_t>(r.u32());
  // The raw byte is tested, not c.slot: a value from COOP_PACK_ITEMS up to 254 names neither an
  // item nor gold and is refused.
  return slot < COOP_PACK_ITEMS || slot == 255;
}
bool get_cause(Reader& r, CoopCause& cause) {
  const std::uint8_t value = r.u8();
  cause = static_cast<CoopCause>(value);
  // The cast above may hold a value outside the enum, so the cause is usable only when this gives
  // true. A new cause past 3 needs this limit raised.
  return value <= 3;
}
template <std::size_t N>
void put_values(Writer& w, const std::array<std::uint16_t, N>& values) {
  // No count is written: the array's size is part of the format, so 7 damage values take 14 bytes
  // and changing N changes the packet.
  for (std::uint16_t v : values) w.u16(v);
}
template <std::size_t N>
void get_values(Reader& r, std::array<std::uint16_t, N>& values) {
  for (std::uint16_t& v : values) v = r.u16();
}
// A list's count byte; false when it passes the limit.
bool get_count(Reader& r, std::size_t limit, std::size_t& count) {
  // A short read gives a count of 0, which passes the limit; the reader's flag still refuses the
  // packet later.
  count = r.u8();
  return count <= limit;
}

void put(Writer& w, const CoopHello& m) {
  w.u64(m.player_id);
  put_profile(w, m.profile);
}
bool get(Reader& r, CoopHello& m) {
  m.player_id = r.u64();
  // Id 0 stands for nobody in other messages, so a player may not introduce themselves with it.
  return get_profile(r, m.profile) && m.player_id != 0;
}

void put(Writer& w, const CoopWelcome& m) {
  w.block(m.character);
  w.raw(m.worn);
  w.raw(m.pack);
  w.u32(m.gold);
  w.u8(m.highest_floor);
  w.block(m.world);
  put_save_point(w, m.start);
}
bool get(Reader& r, CoopWelcome& m) {
  m.character = r.block();
  // Raw arrays carry no length, so both ends must agree on their sizes; only the character and the
  // world are blocks with a length of their own.
  if (!get_worn(r, m.worn) || !get_pack(r, m.pack)) return false;
  m.gold = r.u32();
  if (!get_floor(r, m.highest_floor)) return false;
  m.world = r.block();
  return get_save_point(r, m.start);
}

void put(Writer& w, const CoopCharacterUpdate& m) {
  w.u32(m.sequence);
  w.block(m.character);
  w.u8(m.highest_floor);
}
bool get(Reader& r, CoopCharacterUpdate& m) {
  m.sequence = r.u32();
  m.character = r.block();
  return get_floor(r, m.highest_floor);
}

void put(Writer& w, const CoopAcknowledged& m) { w.u32(m.sequence); }
bool get(Reader& r, CoopAcknowledged& m) {
  m.sequence = r.u32();
  return true;
}

void put(Writer& w, const CoopPackRequest& m) {
  w.u32(m.sequence);
  put_change(w, m.change);
  w.u8(static_cast<std::uint8_t>(m.cause));
}
bool get(Reader& r, CoopPackRequest& m) {
  m.sequence = r.u32();
  return get_change(r, m.change) && get_cause(r, m.cause);
}

void put(Writer& w, const CoopWearRequest& m) {
  w.u32(m.sequence);
  w.raw(m.worn);
}
bool get(Reader& r, CoopWearRequest& m) {
  m.sequence = r.u32();
  return get_worn(r, m.worn);
}

void put(Writer& w, const CoopPack& m) {
  w.raw(m.pack);
  w.u32(m.gold);
  w.u8(m.highest_floor);
  w.u8(static_cast<std::uint8_t>(m.players.size()));
  for (const CoopPackPlayer& p : m.players) {
    w.u64(p.player_id);
    w.raw(p.worn);
    w.u32(p.pack_taken);
    w.u32(p.wear_taken);
  }
}
bool get(Reader& r, CoopPack& m) {
  if (!get_pack(r, m.pack)) return false;
  m.gold = r.u32();
  std::size_t count = 0;
  if (!get_floor(r, m.highest_floor) || !get_count(r, COOP_MAX_PLAYERS, count)) return false;
  // The count is already held to COOP_MAX_PLAYERS, so a packet cannot make this list grow further.
  m.players.resize(count);
  for (CoopPackPlayer& p : m.players) {
    p.player_id = r.u64();
    // A truncated list ends here early, because a failed read gives player id 0.
    if (p.player_id == 0 || !get_worn(r, p.worn)) return false;
    p.pack_taken = r.u32();
    p.wear_taken = r.u32();
  }
  return true;
}

void put(Writer& w, const CoopFeedLine& m) {
  w.u64(m.player_id);
  w.u8(static_cast<std::uint8_t>(m.cause));
  put_change(w, m.change);
}
bool get(Reader& r, CoopFeedLine& m) {
  m.player_id = r.u64();
  // The cause comes before the change here, the reverse of a pack request, so the two readers
  // cannot be swapped.
  return get_cause(r, m.cause) && get_change(r, m.change);
}

void put(Writer& w, const CoopSaveRequest& m) { put_save_point(w, m.point); }
bool get(Reader& r, CoopSaveRequest& m) { return get_save_point(r, m.point); }

void put(Writer& w, const CoopRoster& m) {
  w.u8(static_cast<std::uint8_t>(m.players.size()));
  for (const CoopRosterEntry& e : m.players) {
    w.u64(e.player_id);
    w.u64(e.peer_id);
    put_profile(w, e.profile);
  }
}
bool get(Reader& r, CoopRoster& m) {
  std::size_t count = 0;
  if (!get_count(r, COOP_MAX_PLAYERS, count)) return false;
  m.players.resize(count);
  for (CoopRosterEntry& e : m.players) {
    e.player_id = r.u64();
    e.peer_id = r.u64();
    if (!get_profile(r, e.profile) || e.player_id == 0 || e.peer_id == 0) return false;
  }
  return true;
}

void put(Writer& w, const CoopFloorAt& m) {
  w.u8(m.floor);
  w.u64(m.handed_to);
  w.u32(m.stay);
  w.u64(m.handed_age);
  w.u64(m.age);
  w.u8(m.held ? 1 : 0);
}
bool get(Reader& r, CoopFloorAt& m) {
  // The floor's verdict is kept while the remaining fields are read, and is joined with the held
  // byte's at the end.
  const bool floor = get_floor(r, m.floor);
  m.handed_to = r.u64();
  m.stay = r.u32();
  m.handed_age = r.u64();
  m.age = r.u64();
  const std::uint8_t held = r.u8();
  m.held = held == 1;
  // Only 0 and 1 are accepted for the flag, so a byte of 2 refuses the packet rather than passing
  // as false.
  return floor && held < 2;
}

// Declared ahead because the orders below carry lists of floor writes, while these two are defined
// after the slot functions they call in turn.
void put(Writer& w, const CoopFloorWrites& m);
bool get(Reader& r, CoopFloorWrites& m);

void put(Writer& w, const CoopFloorOrders& m) {
  w.u8(static_cast<std::uint8_t>(m.orders.size()));
  for (const CoopFloorOrder& order : m.orders) {
    // The kind byte is the order's place in the CoopFloorOrder variant, and the switch in get
    // repeats those numbers. Reordering the alternatives breaks both.
    w.u8(static_cast<std::uint8_t>(order.index()));
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          w.u8(o.floor);
          w.u64(o.runner);
          if constexpr (std::is_same_v<T, CoopFloorOwnership>) w.u64(o.heir);
          // Zeros fill the place of the second id, so that the four kinds share the same 22
          // leading bytes and the reader can take them before it looks at the kind.
          if constexpr (std::is_same_v<T, CoopRunFromRecord>) w.u64(0);
          if constexpr (std::is_same_v<T, CoopTakeFloor>) w.u64(o.taker);
          if constexpr (std::is_same_v<T, CoopShowFloor>) w.u64(o.shown_to);
          w.u32(o.term);
          // Only an ownership order has these 8 further bytes, making it 30 bytes long; the reader
          // must take them in the same case, or the next order would start in the wrong place.
          if constexpr (std::is_same_v<T, CoopFloorOwnership>) w.u64(o.handed_age);
        },
        order);
  }
  w.u8(static_cast<std::uint8_t>(m.heard.size()));
  for (const CoopFloorHeard& heard : m.heard) {
    w.u64(heard.id);
    w.u32(heard.stay);
  }
  w.u8(static_cast<std::uint8_t>(m.writes.size()));
  for (const CoopFloorWrites& writes : m.writes) put(w, writes);
}
bool get(Reader& r, CoopFloorOrders& m) {
  const std::size_t count = r.u8();
  // The count is one byte, so at most 255 orders are reserved whatever the packet claims.
  m.orders.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t kind = r.u8();
    std::uint8_t floor = 0;
    const bool floor_valid = get_floor(r, floor);
    const std::uint64_t first = r.u64();
    const std::uint64_t second = r.u64();
    const std::uint32_t term = r.u32();
    // Stops at the first order cut short, so the loop does not go on adding orders made of zeros.
    if (!r.ok() || !floor_valid) return false;
    switch (kind) {
      case 0:
        // The age is read only for this kind. If it is cut short it becomes 0, and the ok test of
        // the next order or of the final return refuses the message.
        m.orders.emplace_back(CoopFloorOwnership{floor, first, second, term, r.u64()});
        break;
      case 1:
        m.orders.emplace_back(CoopRunFromRecord{floor, first, term});
        break;
      case 2:
        m.orders.emplace_back(CoopTakeFloor{floor, first, second, term});
        break;
      case 3:
        m.orders.emplace_back(CoopShowFloor{floor, first, second, term});
        break;
      default:
        return false;
    }
  }
  const std::size_t heard = r.u8();
  if (heard > COOP_FLOOR_HEARD_MOST) return false;
  m.heard.resize(heard);
  for (CoopFloorHeard& h : m.heard) {
    h.id = r.u64();
    h.stay = r.u32();
  }
  const std::size_t writes = r.u8();
  if (writes > COOP_FLOOR_WRITES_MOST) return false;
  m.writes.resize(writes);
  for (CoopFloorWrites& w : m.writes) {
    // The nested lists pass the same checks as a floor writes message of their own, including the
    // one that refuses an empty list.
    if (!get(r, w)) return false;
  }
  return r.ok();
}

// A floor's slots: a count, then each slot's number, stamp and value, in slot order, each written.
void put(Writer& w, const CoopFloorStamp& m) {
  w.u64(m.clock);
  w.u64(m.maker);
}
bool get(Reader& r, std::uint16_t& slot, std::uint16_t before, CoopFloorStamp& stamp) {
  slot = r.u16();
  stamp.clock = r.u64();
  stamp.maker = r.u64();
  // COOP_FLOOR_SLOTS as before means that no slot has been read yet; a real slot is below it, so
  // the two cannot be confused. After that the numbers must strictly rise: 3, 7, 7 is refused at
  // the second 7, which rules out duplicates as well as disorder. Clock 0 means never written, so
  // it cannot stamp a write, and the maker is accepted as it is.
  return r.ok() && slot < COOP_FLOOR_SLOTS && (before == COOP_FLOOR_SLOTS || slot > before) && stamp.clock != 0 &&
         stamp.clock <= COOP_FLOOR_CLOCK_MOST;
}
void put(Writer& w, const std::vector<CoopFloorSlot>& m) {
  w.u16(static_cast<std::uint16_t>(m.size()));
  for (const CoopFloorSlot& slot : m) {
    w.u16(slot.slot);
    put(w, slot.stamp);
    w.u8(static_cast<std::uint8_t>(slot.value.size()));
    w.raw(slot.value);
  }
}
bool get(Reader& r, std::vector<CoopFloorSlot>& m) {
  const std::size_t count = r.u16();
  // Checked before the resize, since the two-byte count could otherwise ask for up to 65535
  // entries.
  if (count > COOP_FLOOR_SLOTS) return false;
  m.resize(count);
  std::uint16_t before = COOP_FLOOR_SLOTS;
  for (CoopFloorSlot& slot : m) {
    if (!get(r, slot.slot, before, slot.stamp)) return false;
    before = slot.slot;
    slot.value.resize(r.u8());
    // The length byte can say up to 255, but more than 64 is refused. An empty value passes here;
    // whether a value suits its slot is not judged.
    if (slot.value.size() > COOP_FLOOR_SLOT_BYTES || !r.raw(slot.value)) return false;
  }
  return true;
}
void put(Writer& w, const std::vector<CoopFloorHeld>& m) {
  w.u16(static_cast<std::uint16_t>(m.size()));
  for (const CoopFloorHeld& held : m) {
    w.u16(held.slot);
    put(w, held.stamp);
  }
}
bool get(Reader& r, std::vector<CoopFloorHeld>& m) {
  const std::size_t count = r.u16();
  if (count > COOP_FLOOR_SLOTS) return false;
  m.resize(count);
  std::uint16_t before = COOP_FLOOR_SLOTS;
  for (CoopFloorHeld& held : m) {
    // Held stamps follow the same rules as slots: rising slot numbers and a clock from 1 to
    // COOP_FLOOR_CLOCK_MOST.
    if (!get(r, held.slot, before, held.stamp)) return false;
    before = held.slot;
  }
  return true;
}

void put(Writer& w, const CoopFloorRecord& m) {
  w.u8(m.floor);
  w.block(m.record);
  w.u64(m.age);
  put(w, m.holds);
  put(w, m.slots);
}
bool get(Reader& r, CoopFloorRecord& m) {
  if (!get_floor(r, m.floor)) return false;
  m.record = r.block();
  m.age = r.u64();
  // The stamps held come before the slots, as in put; both lists open with a u16 count and a slot
  // number, so a swap would misread the bytes rather than fail to compile.
  return get(r, m.holds) && get(r, m.slots);
}

void put(Writer& w, const CoopFloorSnapshot& m) {
  w.u8(m.floor);
  w.u8(static_cast<std::uint8_t>(m.kind));
  w.block(m.record);
  w.block(m.state);
  w.u64(m.age);
  w.u32(m.term);
  put(w, m.holds);
  put(w, m.slots);
}
bool get(Reader& r, CoopFloorSnapshot& m) {
  if (!get_floor(r, m.floor)) return false;
  const std::uint8_t kind = r.u8();
  // Refused before the cast, so the message never holds a kind outside the enum's three values.
  if (kind >= 3) return false;
  m.kind = static_cast<CoopSnapshotKind>(kind);
  m.record = r.block();
  m.state = r.block();
  m.age = r.u64();
  m.term = r.u32();
  return get(r, m.holds) && get(r, m.slots);
}

void put(Writer& w, const CoopFloorTaken& m) {
  w.u8(m.floor);
  w.u32(m.term);
}
bool get(Reader& r, CoopFloorTaken& m) {
  const bool floor = get_floor(r, m.floor);
  m.term = r.u32();
  return floor;
}

void put(Writer& w, const CoopFloorWrites& m) {
  w.u8(m.floor);
  w.u8(m.relayed ? 1 : 0);
  put(w, m.slots);
}
bool get(Reader& r, CoopFloorWrites& m) {
  if (!get_floor(r, m.floor)) return false;
  const std::uint8_t relayed = r.u8();
  m.relayed = relayed == 1;
  // A message without slots is refused, so whoever applies the writes can count on at least one.
  return relayed < 2 && get(r, m.slots) && !m.slots.empty();
}

void put(Writer& w, const CoopActorHit& m) {
  w.u8(m.floor);
  w.u8(m.slot);
  w.u8(m.definition);
  put_values(w, m.damage);
  w.u8(m.by_player ? 1 : 0);
}
bool get(Reader& r, CoopActorHit& m) {
  if (!get_floor(r, m.floor)) return false;
  m.slot = r.u8();
  m.definition = r.u8();
  get_values(r, m.damage);
  const std::uint8_t flag = r.u8();
  m.by_player = flag == 1;
  // The slot is held below COOP_ACTOR_SLOTS, so it can index a table of that size. The definition
  // and the damage values pass unchecked.
  return m.slot < COOP_ACTOR_SLOTS && flag <= 1;
}

void put(Writer& w, const CoopActorAim& m) {
  w.u8(m.floor);
  w.u8(m.slot);
  w.u8(m.definition);
}
bool get(Reader& r, CoopActorAim& m) {
  if (!get_floor(r, m.floor)) return false;
  m.slot = r.u8();
  m.definition = r.u8();
  return m.slot < COOP_ACTOR_SLOTS;
}

void put(Writer& w, const CoopKill& m) {
  w.u8(m.floor);
  w.u16(m.experience);
}
bool get(Reader& r, CoopKill& m) {
  if (!get_floor(r, m.floor)) return false;
  m.experience = r.u16();
  // At most 32767, so the value also fits a signed 16-bit number.
  return m.experience < 32768;
}

void put(Writer& w, const CoopSwing& m) {
  w.u8(m.floor);
  w.u8(m.slot);
  w.u8(m.definition);
  put_values(w, m.swing);
}
bool get(Reader& r, CoopSwing& m) {
  if (!get_floor(r, m.floor)) return false;
  m.slot = r.u8();
  m.definition = r.u8();
  get_values(r, m.swing);
  return m.slot < COOP_ACTOR_SLOTS;
}

void put(Writer& w, const CoopPlayerHit& m) {
  w.u8(m.floor);
  put_values(w, m.hit);
}
bool get(Reader& r, CoopPlayerHit& m) {
  if (!get_floor(r, m.floor)) return false;
  get_values(r, m.hit);
  return true;
}

void put(Writer& w, const CoopWipe& m) {
  w.u32(m.life);
  // The whole welcome body is nested without a header of its own, so a change to the welcome's
  // fields changes this message too.
  put(w, m.welcome);
}
bool get(Reader& r, CoopWipe& m) {
  m.life = r.u32();
  // A life of 0 is refused before the welcome is read.
  return m.life != 0 && get(r, m.welcome);
}

void put(Writer& w, const CoopWiped& m) { w.u32(m.life); }
bool get(Reader& r, CoopWiped& m) {
  m.life = r.u32();
  return m.life != 0;
}

void put(Writer& w, const CoopRules& m) {
  w.u8(m.tick_rate);
  w.u8(m.revive_wait_s);
}
bool get(Reader& r, CoopRules& m) {
  m.tick_rate = r.u8();
  m.revive_wait_s = r.u8();
  // The rate must be one of the listed values, not merely within a range: 16 is refused, and so is
  // the 0 that a short read gives.
  const bool rate =
      m.tick_rate == 12 || m.tick_rate == 15 || m.tick_rate == 20 || m.tick_rate == 30;
  const bool wait = m.revive_wait_s == 10 || m.revive_wait_s == 30 || m.revive_wait_s == 60;
  return rate && wait;
}

void put(Writer& w, const CoopTurnedAway& m) { w.u8(m.reason); }
bool get(Reader& r, CoopTurnedAway& m) {
  m.reason = r.u8();
  // The limit is the last reason of the enum, so a reason added after it is refused until this
  // names the new last one.
  return m.reason <= COOP_AWAY_ALREADY_IN;
}

// Reads the body of the type at index I into the message.
template <std::size_t I>
bool get_body(Reader& r, CoopMessage& message) {
  // The body is read into a local, so the message is replaced only once its checks have passed.
  std::variant_alternative_t<I, CoopMessage> body;
  if (!get(r, body)) return false;
  message.emplace<I>(std::move(body));
  return true;
}
template <std::size_t... I>
constexpr std::array<bool (*)(Reader&, CoopMessage&), sizeof...(I)> body_readers(
    std::index_sequence<I...>) {
  // Expands to one get_body pointer for each index, in variant order, so the type byte can be used
  // directly as the array index.
  return {&get_body<I>...};
}
// Built at compile time; a type added to the variant without a matching get does not compile.
constexpr auto BODY_READERS = body_readers(std::make_index_sequence<COOP_MESSAGE_TYPES>());
}  // namespace

std::optional<CoopBytes> coop_message_encode(const CoopMessage& message) {
  Writer w;
  w.u8(COOP_PROTOCOL);
  w.u8(static_cast<std::uint8_t>(message.index()));
  std::visit([&](const auto& body) { put(w, body); }, message);
  // Measured after writing, header included: 65536 bytes still go out, 65537 give nullopt.
  if (w.bytes().size() > COOP_MAX_PACKET) return std::nullopt;
  return w.take();
}

std::optional<CoopMessage> coop_message_decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes.size() > COOP_MAX_PACKET) return std::nullopt;
  // The type check also keeps the table lookup below within its bounds.
  if (bytes[0] != COOP_PROTOCOL || bytes[1] >= COOP_MESSAGE_TYPES) return std::nullopt;
  Reader r(bytes.subspan(2));
  CoopMessage message;
  // Being at the end also requires that no read failed, so this catches both short and overlong
  // packets. An acknowledgement is 2 header bytes and a u32: with 5 bytes its get still gives true
  // but the reader has failed, and with 7 one byte is left over.
  if (!BODY_READERS[bytes[1]](r, message) || !r.at_end()) return std::nullopt;
  return message;
}
}  // namespace qv::ext
