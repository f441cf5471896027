// tests/ext/coop/wire/world_file_test.cpp: the co-op world file: the empty world's exact bytes, a full
// world written and read back, hand-made files of the older versions, and files that must not read.
#include "port/ext/coop/wire/world_file.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <string>

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of hand-made files.
void add_le(Bytes& b, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// A state of one character named "HERO" on floor 2 wearing nothing, with empty bytes.
Bytes hand_made_state(std::uint64_t id, std::uint64_t second_id = 0) {
  Bytes b;
  add_le(b, 500, 4);  // gold
  Bytes pack(80, 0);
  pack[0] = 3;
  b.insert(b.end(), pack.begin(), pack.end());
  add_le(b, second_id != 0 ? 2 : 1, 2);
  for (const std::uint64_t who : {id, second_id}) {
    if (who == 0) continue;
    add_le(b, who, 8);
    b.insert(b.end(), {4, 'H', 'E', 'R', 'O', 2});
    b.insert(b.end(), 7, 255);
    add_le(b, 0, 4);
  }
  add_le(b, 2, 4);  // the world
  b.insert(b.end(), {0xAB, 0xCD});
  return b;
}
Bytes file_of(std::uint32_t version, const Bytes& body) {
  Bytes b = {'Q', 'V', 'C', 'O', 'O', 'P', 0, 0};
  add_le(b, version, 4);
  add_le(b, body.size(), 4);
  add_le(b, crc32_z(0, body.data(), body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(CoopWorldFile, AnEmptyWorldIsTheGoldenBytes) {
  const Bytes bytes = coop_world_encode(CoopWorldFile{});
  Bytes golden = {'Q', 'V', 'C', 'O', 'O', 'P', 0,    0,    3,    0,
                  0,   0,   108, 0,   0,   0,   0xF3, 0xFD, 0x7C, 0x0F};
  golden.resize(128, 0);  // state of 90 zero bytes, no last save, no save point, times 0
  EXPECT_EQ(bytes, golden);
  EXPECT_EQ(coop_world_decode(bytes), CoopWorldFile{});
}

TEST(CoopWorldFile, AWorldReadsBackAsWrittenWithTheRoomEmpty) {
  CoopPackCounts pack{};
  pack[7] = 99;
  CoopParty party({{9, "ANNA", {1, 2, 3}, {0, 13, 19, 26, 32, 35, 48}, 5},
                   {0xFFFFFFFFFFFFFFFFull, "B", {}, COOP_NOTHING_WORN, 1}},
                  pack, 4'000'000'000u);
  party.join(9, "ANNA");
  CoopWorldFile file;
  file.current = {party, {5, 5, 5}};
  file.last_save = CoopWorldState{CoopParty({}, {}, 7), {}};
  file.save_point = CoopSavePoint{4, 99, 0};
  file.saved_at = 1'800'000'000;
  file.played_ms = 0x123456789ull;
  const std::optional<CoopWorldFile> back = coop_world_decode(coop_world_encode(file));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->current.party.in_room().empty());
  party.leave(9);
  file.current.party = party;
  EXPECT_EQ(*back, file);
}

TEST(CoopWorldFile, OlderVersionsReadWithoutWhatTheyLack) {
  const Bytes state = hand_made_state(42);
  const std::optional<CoopWorldFile> v1 =
      coop_world_decode(file_of(1, joined({state, {1}, state})));
  ASSERT_TRUE(v1.has_value());
  ASSERT_EQ(v1->current.party.characters().size(), 1u);
  EXPECT_EQ(v1->current.party.characters()[0].player_id, 42u);
  EXPECT_EQ(v1->current.party.characters()[0].name, "HERO");
  EXPECT_EQ(v1->current.party.highest_floor(), 2);
  EXPECT_EQ(v1->current.party.gold(), 500u);
  EXPECT_EQ(v1->current.world, (Bytes{0xAB, 0xCD}));
  EXPECT_TRUE(v1->last_save.has_value());
  EXPECT_FALSE(v1->save_point.has_value());
  EXPECT_EQ(v1->saved_at, 0u);

  const std::optional<CoopWorldFile> v2 =
      coop_world_decode(file_of(2, joined({state, {0}, {1, 3, 50, 60}})));
  ASSERT_TRUE(v2.has_value());
  EXPECT_FALSE(v2->last_save.has_value());
  EXPECT_EQ(v2->save_point, (CoopSavePoint{3, 50, 60}));
  EXPECT_EQ(v2->played_ms, 0u);
}

TEST(CoopWorldFile, FilesThatDoNotRead) {
  const Bytes state = hand_made_state(42);
  const Bytes good = coop_world_encode(CoopWorldFile{});
  Bytes lower_magic = good;
  lower_magic[1] = 'v';
  Bytes flipped_crc = good;
  flipped_crc[16] ^= 1;
  Bytes changed_body = good;
  changed_body[60] = 1;
  Bytes long_length = good;
  long_length[12] += 1;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"19 bytes", Bytes(good.begin(), good.begin() + 19)},
      {"lower-case magic", lower_magic},
      {"a flipped CRC", flipped_crc},
      {"a changed body byte", changed_body},
      {"a length past the file", long_length},
      {"version 0", file_of(0, joined({state, {0}}))},
      {"version 4", file_of(4, joined({state, {0, 0}, Bytes(16, 0)}))},
      {"version 1 without its flag", file_of(1, state)},
      {"version 2 without the save point flag", file_of(2, joined({state, {0}}))},
      {"version 1 with a byte left over", file_of(1, joined({state, {0, 0}}))},
      {"a flag of 2", file_of(1, joined({state, {2}}))},
      {"a bad last save", file_of(1, joined({state, {1}, hand_made_state(0)}))},
      {"a save point x of 100", file_of(2, joined({state, {0}, {1, 3, 100, 0}}))},
      {"duplicate ids", file_of(1, joined({hand_made_state(42, 42), {0}}))},
      {"player id 0", file_of(1, joined({hand_made_state(0), {0}}))},
  };
  EXPECT_TRUE(coop_world_decode(file_of(1, joined({hand_made_state(42, 43), {0}}))).has_value());
  for (const Case& c : cases) EXPECT_FALSE(coop_world_decode(c.bytes).has_value()) << c.what;
}

TEST(CoopWorldFile, CharacterChecks) {
  // Each case changes one byte of a hand-made one-character state: count, name, floor, worn.
  const std::size_t character = 4 + 80 + 2;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"a pack count of 100", 4 + 9, 100}, {"a lower-case name", character + 8 + 1, 'h'},
      {"an empty name", character + 8, 0}, {"floor 0", character + 8 + 5, 0},
      {"floor 6", character + 8 + 5, 6},   {"item 39 in slot 5", character + 8 + 6 + 5, 39},
  };
  for (const Case& c : cases) {
    Bytes state = hand_made_state(42);
    state[c.at] = c.value;
    EXPECT_FALSE(coop_world_decode(file_of(1, joined({state, {0}}))).has_value()) << c.what;
  }
}
}  // namespace
