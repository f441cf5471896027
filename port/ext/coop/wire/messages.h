// port/ext/coop/wire/messages.h: the 25 co-op control messages, their byte encoding and the checks every
// received packet passes before the session sees it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "port/ext/coop/wire/values.h"

namespace qv::ext {
constexpr std::uint8_t COOP_PROTOCOL = 7;
constexpr std::size_t COOP_MAX_PACKET = 65536;  // a control packet's most bytes, header included
constexpr std::size_t COOP_MAX_PLAYERS = 64;    // most entries of a pack's or a roster's list
using CoopBytes = std::vector<std::uint8_t>;

struct CoopHello {
  std::uint64_t player_id = 0;
  CoopProfile profile;
  bool operator==(const CoopHello&) const = default;
};
// What a joining player starts from; also the body of a return to the party's save.
struct CoopWelcome {
  CoopBytes character;
  CoopWorn worn = COOP_NOTHING_WORN;
  CoopPackCounts pack{};
  std::uint32_t gold = 0;
  std::uint8_t highest_floor = 1;
  CoopBytes world;
  CoopSavePoint start;  // where the player starts
  bool operator==(const CoopWelcome&) const = default;
};
struct CoopCharacterUpdate {
  std::uint32_t sequence = 0;
  CoopBytes character;
  std::uint8_t highest_floor = 1;
  bool operator==(const CoopCharacterUpdate&) const = default;
};
struct CoopAcknowledged {
  std::uint32_t sequence = 0;
  bool operator==(const CoopAcknowledged&) const = default;
};
struct CoopPackRequest {
  std::uint32_t sequence = 0;
  CoopPackChange change;
  CoopCause cause = CoopCause::Found;
  bool operator==(const CoopPackRequest&) const = default;
};
struct CoopWearRequest {
  std::uint32_t sequence = 0;
  CoopWorn worn = COOP_NOTHING_WORN;
  bool operator==(const CoopWearRequest&) const = default;
};
// One player in the room as the host's pack message lists them.
struct CoopPackPlayer {
  std::uint64_t player_id = 0;
  CoopWorn worn = COOP_NOTHING_WORN;
  std::uint32_t pack_taken = 0;  // the last pack request sequence applied for that player
  std::uint32_t wear_taken = 0;  // the last wear request sequence applied for that player
  bool operator==(const CoopPackPlayer&) const = default;
};
struct CoopPack {
  CoopPackCounts pack{};
  std::uint32_t gold = 0;
  std::uint8_t highest_floor = 1;
  std::vector<CoopPackPlayer> players;  // at most 64
  bool operator==(const CoopPack&) const = default;
};
struct CoopFeedLine {
  std::uint64_t player_id = 0;  // who changed the pack
  CoopCause cause = CoopCause::Found;
  CoopPackChange change;  // the amount actually applied
  bool operator==(const CoopFeedLine&) const = default;
};
struct CoopSaveRequest {
  CoopSavePoint point;
  bool operator==(const CoopSaveRequest&) const = default;
};
struct CoopRosterEntry {
  std::uint64_t player_id = 0;
  std::uint64_t peer_id = 0;
  CoopProfile profile;
  bool operator==(const CoopRosterEntry&) const = default;
};
struct CoopRoster {
  std::vector<CoopRosterEntry> players;  // the host first; at most 64
  bool operator==(const CoopRoster&) const = default;
};
struct CoopFloorAt {
  std::uint8_t floor = 1;
  std::uint64_t handed_to = 0;  // who took the floor left; 0 for nobody
  std::uint32_t stay = 0;       // the player's count of arrivals; said again, the same
  std::uint64_t handed_age = 0;  // the age of the state it handed on; 0 with nobody
  std::uint64_t age = 0;         // the age of the state it holds of this floor
  // Said in a warp's fades, where the player cannot yet put in a floor given to it; said again, false,
  // once it can.
  bool held = false;
  bool operator==(const CoopFloorAt&) const = default;
};

// The floor orders, each one kind byte, one floor byte, two player ids and a term of the floor on
// the wire. A floor's term is raised by the host each time it names the floor's runner to anyone,
// and each such order carries its own; a snapshot carries the term of the order it answers. An
// ownership order carries the term its runner was named in.
struct CoopFloorOwnership {
  std::uint8_t floor = 1;
  std::uint64_t runner = 0;  // 0 for nobody
  std::uint64_t heir = 0;    // who takes the floor over when the runner leaves; 0 for none
  std::uint32_t term = 0;
  // The runner is to take its floor from the previous runner's live hand-on of at least this age;
  // 0 for none. Carried after the order's common bytes.
  std::uint64_t handed_age = 0;
  bool operator==(const CoopFloorOwnership&) const = default;
};
struct CoopRunFromRecord {
  std::uint8_t floor = 1;
  std::uint64_t runner = 0;  // its second id travels as zeros and is not kept
  std::uint32_t term = 0;
  bool operator==(const CoopRunFromRecord&) const = default;
};
struct CoopTakeFloor {
  std::uint8_t floor = 1;
  std::uint64_t runner = 0;
  std::uint64_t taker = 0;
  std::uint32_t term = 0;
  bool operator==(const CoopTakeFloor&) const = default;
};
struct CoopShowFloor {
  std::uint8_t floor = 1;
  std::uint64_t runner = 0;
  std::uint64_t shown_to = 0;
  std::uint32_t term = 0;
  bool operator==(const CoopShowFloor&) const = default;
};
using CoopFloorOrder =
    std::variant<CoopFloorOwnership, CoopRunFromRecord, CoopTakeFloor, CoopShowFloor>;
constexpr std::size_t COOP_FLOOR_ORDER_BYTES = 1 + 1 + 8 + 8 + 4;

// A player's stay as the host had heard of it when it gave orders: orders given before the host
// heard of a player's present stay on its floor were meant for an earlier one.
struct CoopFloorHeard {
  std::uint64_t id = 0;
  std::uint32_t stay = 0;
  bool operator==(const CoopFloorHeard&) const = default;
};
constexpr std::size_t COOP_FLOOR_HEARD_MOST = 64;
// A write of a floor's slot is stamped so that it comes after every write of that floor its maker had
// seen: a clock of the floor's writes (each write one past the highest the maker had seen), with the
// maker's key (a new one for each time a player plays in a room) breaking ties. A slot keeps the write
// of the newest stamp whatever order writes reach it in.
constexpr std::uint64_t COOP_FLOOR_CLOCK_MOST = std::uint64_t{1} << 62;  // a clock never passes it
struct CoopFloorStamp {
  std::uint64_t clock = 0;  // 0: never written
  std::uint64_t maker = 0;
  auto operator<=>(const CoopFloorStamp&) const = default;
};
// A floor's slots (its map objects, talking characters and flags, numbered by the game below
// COOP_FLOOR_SLOTS), each as a write left it.
constexpr std::uint16_t COOP_FLOOR_SLOTS = 512;
constexpr std::size_t COOP_FLOOR_SLOT_BYTES = 64;  // a slot's value, at most
struct CoopFloorSlot {
  std::uint16_t slot = 0;
  CoopFloorStamp stamp;
  CoopBytes value;
  bool operator==(const CoopFloorSlot&) const = default;
};
// What a state of a floor holds of one of its slots: the stamp of the last write it took of it.
struct CoopFloorHeld {
  std::uint16_t slot = 0;
  CoopFloorStamp stamp;
  bool operator==(const CoopFloorHeld&) const = default;
};
// Writes of a floor's slots, each list in slot order with one entry a slot: a player's own change (one
// stamp), or the newest writes a player holds of some of them.
struct CoopFloorWrites {
  std::uint8_t floor = 1;
  bool relayed = false;  // a runner passing on another player's writes; never passed on again
  std::vector<CoopFloorSlot> slots;  // at least one
  bool operator==(const CoopFloorWrites&) const = default;
};
constexpr std::size_t COOP_FLOOR_WRITES_MOST = 8;
struct CoopFloorOrders {
  std::vector<CoopFloorOrder> orders;  // at most 255
  std::vector<CoopFloorHeard> heard;   // at most 64: every player of the host's table
  // The newest writes the host holds of each floor whose runner the orders name, one list a floor.
  std::vector<CoopFloorWrites> writes;  // at most COOP_FLOOR_WRITES_MOST
  bool operator==(const CoopFloorOrders&) const = default;
};
// A floor state's age counts the states its runners made (each state a runner sends or keeps as it
// stops running moves it on: its creatures have moved since). Of two states of a floor, the one of
// the lower age holds the older creatures; at an equal age, a live state (a snapshot) comes before a
// record. What they hold of the floor's slots is told by their stamps, never by their age.
struct CoopFloorRecord {
  std::uint8_t floor = 1;
  CoopBytes record;
  std::uint64_t age = 0;
  std::vector<CoopFloorHeld> holds;  // in slot order: the slots written, as its record holds them
  std::vector<CoopFloorSlot> slots;  // in slot order: the newest writes its sender holds of the floor
  bool operator==(const CoopFloorRecord&) const = default;
};
// How a floor's runner hands its state on.
enum class CoopSnapshotKind : std::uint8_t { TakenOver = 0, HandedOn = 1, Shown = 2 };
struct CoopFloorSnapshot {
  std::uint8_t floor = 1;
  CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
  CoopBytes record;
  CoopBytes state;
  std::uint64_t age = 0;
  std::uint32_t term = 0;  // of the order it answers; a hand-on: of the order its giver ran in
  std::vector<CoopFloorHeld> holds;  // as a record's
  std::vector<CoopFloorSlot> slots;
  bool operator==(const CoopFloorSnapshot&) const = default;
};
struct CoopFloorTaken {
  std::uint8_t floor = 1;
  std::uint32_t term = 0;  // of the order that named the player the runner
  bool operator==(const CoopFloorTaken&) const = default;
};
constexpr std::uint8_t COOP_ACTOR_SLOTS = 128;
struct CoopActorHit {
  std::uint8_t floor = 1;
  std::uint8_t slot = 0;  // below 128
  std::uint8_t definition = 0;
  std::array<std::uint16_t, 7> damage{};  // the game's damage values, carried unchanged
  bool by_player = false;
  bool operator==(const CoopActorHit&) const = default;
};
struct CoopActorAim {
  std::uint8_t floor = 1;
  std::uint8_t slot = 0;
  std::uint8_t definition = 0;
  bool operator==(const CoopActorAim&) const = default;
};
struct CoopKill {
  std::uint8_t floor = 1;
  std::uint16_t experience = 0;  // below 32768
  bool operator==(const CoopKill&) const = default;
};
struct CoopSwing {
  std::uint8_t floor = 1;
  std::uint8_t slot = 0;
  std::uint8_t definition = 0;
  std::array<std::uint16_t, 5> swing{};
  bool operator==(const CoopSwing&) const = default;
};
struct CoopPlayerHit {
  std::uint8_t floor = 1;
  std::array<std::uint16_t, 8> hit{};
  bool operator==(const CoopPlayerHit&) const = default;
};
struct CoopWipe {
  std::uint32_t life = 1;  // not 0
  CoopWelcome welcome;
  bool operator==(const CoopWipe&) const = default;
};
struct CoopWiped {
  std::uint32_t life = 1;  // not 0
  bool operator==(const CoopWiped&) const = default;
};
struct CoopRules {
  std::uint8_t tick_rate = 15;      // 12, 15, 20 or 30
  std::uint8_t revive_wait_s = 30;  // 10, 30 or 60
  bool operator==(const CoopRules&) const = default;
};
// Why a host turned a guest away.
enum CoopAwayReason : std::uint8_t {
  COOP_AWAY_ROOM_CLOSED = 0,     // the host lets no new players in
  COOP_AWAY_SENT_AWAY = 1,       // the host sent this player away
  COOP_AWAY_ALREADY_IN = 2,      // this player is already in the room from another game
};
struct CoopTurnedAway {
  std::uint8_t reason = COOP_AWAY_ROOM_CLOSED;
  bool operator==(const CoopTurnedAway&) const = default;
};

// A record's index is its type byte on the wire.
using CoopMessage =
    std::variant<CoopHello, CoopWelcome, CoopCharacterUpdate, CoopAcknowledged, CoopPackRequest,
                 CoopWearRequest, CoopPack, CoopFeedLine, CoopSaveRequest, CoopRoster, CoopFloorAt,
                 CoopFloorOrders, CoopFloorRecord, CoopFloorSnapshot, CoopFloorTaken,
                 CoopFloorWrites, CoopActorHit, CoopActorAim, CoopKill, CoopSwing, CoopPlayerHit,
                 CoopWipe, CoopWiped, CoopRules, CoopTurnedAway>;
constexpr std::size_t COOP_MESSAGE_TYPES = std::variant_size_v<CoopMessage>;
static_assert(COOP_MESSAGE_TYPES == 25);

// The packet's bytes; nullopt when it would pass 65536 bytes (the caller drops the message).
std::optional<CoopBytes> coop_message_encode(const CoopMessage& message);
// The message; nullopt (the caller refuses the packet) when any check fails or a byte is left over.
std::optional<CoopMessage> coop_message_decode(std::span<const std::uint8_t> bytes);
}  // namespace qv::ext
