// port/ext/coop/wire/world_file.cpp: a co-op room's world file: the party and world as they are, as they
// were at the party's last save, its save point and the time played.
#include "port/ext/coop/wire/world_file.h"

#include <zlib.h>
#include <algorithm>
#include <cstring>

#include "online/client/src/encoding/little_endian.h"
#include "port/ext/coop/wire/bytes.h"

namespace qv::ext {
namespace {
// Turns a CoopWorldFile into bytes and back. A file is a fixed header (magic, version, body
// length, body CRC) followed by one body. put_state and get_state handle the same fields in the
// same order, so a change to one needs the same change in the other. The decoder checks the header
// against the body before it parses anything, and a failed check gives nullopt rather than a
// half-filled file. Newer versions add their fields at the end of the body, which keeps older
// files readable.
constexpr std::uint8_t MAGIC[8] = {'Q', 'V', 'C', 'O', 'O', 'P', 0, 0};
// 8 + 3 * 4 = 20. The decoder reads version, length and CRC at offsets 8, 12 and 16, so those
// offsets must move with any change to the header.
static_assert(COOP_WORLD_HEADER_BYTES == sizeof MAGIC + 3 * sizeof(std::uint32_t));
// A state with no characters and an empty world: gold, pack, character count, world length.
static_assert(4 + sizeof(CoopPackCounts) + 2 + 4 == 90);

std::uint32_t body_crc(std::span<const std::uint8_t> body) {
  return static_cast<std::uint32_t>(crc32_z(0, body.data(), body.size()));
}

void put_state(CoopByteWriter& w, const CoopWorldState& state) {
  const CoopParty& party = state.party;
  w.u32(party.gold());
  w.raw(party.pack());
  w.u16(static_cast<std::uint16_t>(party.characters().size()));
  for (const CoopCharacter& c : party.characters()) {
    w.u64(c.player_id);
    w.name(c.name);
    w.u8(static_cast<std::uint8_t>(c.highest_floor));
    w.raw(c.worn);
    w.block(c.character);
  }
  w.block(state.world);
}

std::optional<CoopWorldState> get_state(CoopByteReader& r) {
  const std::uint32_t gold = r.u32();
  CoopPackCounts pack{};
  if (!r.raw(pack) || !coop_pack_valid(pack)) return std::nullopt;
  const std::uint16_t count = r.u16();
  std::vector<CoopCharacter> characters;
  // The r.ok() test ends the loop once the bytes run out, so a large count in a short body does
  // not keep adding characters.
  for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
    CoopCharacter c;
    c.player_id = r.u64();
    c.name = r.name();
    c.highest_floor = r.u8();
    r.raw(c.worn);
    c.character = r.block();
    if (!r.ok() || c.player_id == 0 || !coop_name_valid(c.name) ||
        !coop_floor_valid(c.highest_floor) || !coop_worn_valid(c.worn)) {
      return std::nullopt;
    }
    // A player id may appear once per party: ids 7, 9, 7 fail at the third character.
    const auto same = [&](const CoopCharacter& o) { return o.player_id == c.player_id; };
    if (std::any_of(characters.begin(), characters.end(), same)) return std::nullopt;
    characters.push_back(std::move(c));
  }
  std::vector<std::uint8_t> world = r.block();
  // This also catches a loop above that stopped early because the reader had failed.
  if (!r.ok()) return std::nullopt;
  return CoopWorldState{CoopParty(std::move(characters), pack, gold), std::move(world)};
}

// A flag byte that must be 0 or 1.
std::optional<bool> get_flag(CoopByteReader& r) {
  const std::uint8_t flag = r.u8();
  if (!r.ok() || flag > 1) return std::nullopt;
  return flag == 1;
}
}  // namespace

std::vector<std::uint8_t> coop_world_encode(const CoopWorldFile& file) {
  // The body is built first because the header in front of it carries its size and CRC.
  CoopByteWriter body;
  put_state(body, file.current);
  body.u8(file.last_save ? 1 : 0);
  if (file.last_save) put_state(body, *file.last_save);
  body.u8(file.save_point ? 1 : 0);
  if (file.save_point) {
    body.u8(static_cast<std::uint8_t>(file.save_point->floor));
    body.u8(file.save_point->x);
    body.u8(file.save_point->z);
  }
  body.u64(file.saved_at);
  body.u64(file.played_ms);
  CoopByteWriter out;
  out.raw(MAGIC);
  out.u32(COOP_WORLD_VERSION);
  out.u32(static_cast<std::uint32_t>(body.bytes().size()));
  out.u32(body_crc(body.bytes()));
  out.raw(body.bytes());
  return out.take();
}

std::optional<CoopWorldFile> coop_world_decode(std::span<const std::uint8_t> bytes) {
  // The size test comes first: the magic comparison and the fixed reads below need all 20 header
  // bytes.
  if (bytes.size() < COOP_WORLD_HEADER_BYTES ||
      std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
    return std::nullopt;
  }
  const auto version = qo::get_le<std::uint32_t>(bytes.data() + 8);
  const auto length = qo::get_le<std::uint32_t>(bytes.data() + 12);
  const std::span<const std::uint8_t> body = bytes.subspan(COOP_WORLD_HEADER_BYTES);
  // The length must match exactly: a 120-byte file has to state 100, so both a cut-off file and
  // one with bytes added fail here.
  if (version < 1 || version > COOP_WORLD_VERSION || length != body.size()) return std::nullopt;
  if (body_crc(body) != qo::get_le<std::uint32_t>(bytes.data() + 16)) return std::nullopt;

  CoopByteReader r(body);
  CoopWorldFile file;
  std::optional<CoopWorldState> current = get_state(r);
  if (!current) return std::nullopt;
  file.current = std::move(*current);
  const std::optional<bool> has_last_save = get_flag(r);
  if (!has_last_save) return std::nullopt;
  if (*has_last_save) {
    file.last_save = get_state(r);
    if (!file.last_save) return std::nullopt;
  }
  // A version 1 body ends after the last save, so its save point stays empty.
  if (version >= 2) {
    const std::optional<bool> has_save_point = get_flag(r);
    if (!has_save_point) return std::nullopt;
    if (*has_save_point) {
      CoopSavePoint point;
      point.floor = r.u8();
      point.x = r.u8();
      point.z = r.u8();
      if (!r.ok() || !coop_save_point_valid(point)) return std::nullopt;
      file.save_point = point;
    }
  }
  // Files of versions 1 and 2 keep the default 0 for both times.
  if (version >= 3) {
    file.saved_at = r.u64();
    file.played_ms = r.u64();
  }
  // Bytes left over after the fields of the stated version make the file fail.
  if (!r.at_end()) return std::nullopt;
  return file;
}
}  // namespace qv::ext
