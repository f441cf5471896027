// tests/ext/mods/mod_floor_check_test.cpp: a mod floor measured against the disc's floors: the synthetic
// floor passes, and one fault at each step of the checks is refused with that step's text.
#include "port/ext/mods/floor_check.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/actor_builder.h"
#include "tests/support/asset_builder.h"
#include "tests/support/map_object_builder.h"
#include "tests/support/mod_floor_builder.h"
#include "tests/support/world_builder.h"

namespace {
using qvtest::bytes_of;
using qvtest::Chunk;
using qvtest::FloorFileSet;

// The order is image, MIXA, MIXB, song. The sizes in ModFloorNeeds use the same order, so
// largest[2] is MIXB's.
qv::ext::ModFloorFiles files_of(const FloorFileSet& set) {
  return {bytes_of(set.tim), bytes_of(set.mixa), bytes_of(set.mixb), bytes_of(set.snd0)};
}

// Measures five copies of the disc floor and then the common object data, which gives the limits
// that mod_floor_refusal compares a mod floor with. A failed step is reported in the test that
// called this.
qv::ext::ModFloorNeeds disc_needs() {
  qv::ext::ModFloorNeeds needs;
  FloorFileSet disc = qvtest::world_disc_floor();
  for (int floor = 1; floor <= 5; ++floor) {
    // The last floor gets 65536 spare bytes, and measuring it must still succeed.
    if (floor == 5) disc.mixa += std::string(65536, '\0');  // bytes after the last chunk are not read
    EXPECT_EQ(qv::ext::mod_floor_needs_add(needs, files_of(disc)), std::nullopt);
  }
  const std::string com = qvtest::make_chunked_file(qvtest::world_com_dat_chunks());
  EXPECT_TRUE(qv::ext::mod_floor_needs_read_objects(needs, bytes_of(com)));
  return needs;
}

// The mod floor with one MIXA.DAT chunk (after the sound bank) changed.
FloorFileSet with_mixa(const std::function<void(std::vector<Chunk>&)>& change) {
  // In the list given to change, c[0] is the map grids, c[1] the floor sprites, c[2] the objects,
  // c[3] the placed monsters, c[4] the monster kinds and c[5] the events. The sound bank is added
  // when the file is put together, so it has no index here.
  FloorFileSet files = qvtest::world_mod_floor();
  std::vector<Chunk> chunks = qvtest::world_mod_floor_mixa_chunks();
  change(chunks);
  files.mixa = qvtest::mod_floor_mixa(chunks);
  return files;
}

// The same for MIXB.DAT, which has no bank in front. Here c[0] is the objects' model, c[3] the
// effect models and c[4] the monster models.
FloorFileSet with_mixb(const std::function<void(std::vector<Chunk>&)>& change) {
  FloorFileSet files = qvtest::world_mod_floor();
  std::vector<Chunk> chunks = qvtest::world_mixb_chunks();
  change(chunks);
  files.mixb = qvtest::make_chunked_file(chunks);
  return files;
}

// The chunk holds five grids of 100 by 100 bytes, one after another, and a cell is z * 100 + x.
// The entrance (15, 3) is cell 315, so its collision, in grid 4, is byte 40315. Grid 0 holds the
// map models and grid 2 the orientations.
FloorFileSet with_grid_byte(int grid, int cell, char value) {
  return with_mixa([=](std::vector<Chunk>& c) { c[0].payload[grid * 10000 + cell] = value; });
}

// Builds a list of 12-byte records, closed by four 0xFF bytes unless end is false. Byte 0 of a
// record is its type and stays 0, so a caller can spoil it afterwards.
std::string sprites(int records, bool end) {
  std::string list;
  for (int i = 0; i < records; ++i) {
    std::string record(12, '\0');
    record[4] = record[5] = 10;
    list += record;
  }
  return end ? list + std::string(4, '\xFF') : list;
}

// Puts the objects on one cell. Sharing a cell is accepted, so the id and the count are what a
// case tests.
std::string objects(std::uint8_t id, int count) {
  std::vector<qvtest::ObjectPlacement> list(static_cast<std::size_t>(count), qvtest::ObjectPlacement{id, 20, 20});
  return qvtest::object_placements_chunk(list);
}

// A chunk with a single monster, so a refusal can only concern its kind or its drop.
std::string monster(std::uint8_t definition, std::uint8_t drop) {
  qvtest::ActorPlacement placement;
  placement.tile_x = placement.tile_z = 20;
  placement.definition_id = definition;
  placement.death_drop_object_id = drop;
  return qvtest::actor_placements_chunk({placement});
}

// An archive of equal small box models. Each one is valid, so the number of them is what is
// tested.
std::string effects(int models) {
  const std::string model = qvtest::make_asset(qvtest::world_box_model(150, 300, 0xFFFFFF), {}, {});
  return qvtest::make_model_archive(std::vector<std::string>(static_cast<std::size_t>(models), model));
}
}  // namespace

TEST(ModFloorCheck, TheSyntheticFloorPassesAndOneFaultAStepIsRefused) {
  const qv::ext::ModFloorNeeds needs = disc_needs();
  // The unchanged floor must pass first. Otherwise a refusal below could come from the floor
  // itself and not from the one thing a case changed.
  EXPECT_EQ(qv::ext::mod_floor_refusal(files_of(qvtest::world_mod_floor()), needs, 15, 3), std::nullopt);

  FloorFileSet empty_tim = qvtest::world_mod_floor();
  empty_tim.tim.clear();
  FloorFileSet long_song = qvtest::world_mod_floor();
  // A single added byte is enough: the mod floor's song is already as long as the disc's largest.
  long_song.snd0 += "x";
  FloorFileSet bad_tim = qvtest::world_mod_floor();
  bad_tim.tim[4] = 0x40;  // an unknown pixel mode
  FloorFileSet bad_song = qvtest::world_mod_floor();
  bad_song.snd0[0] = 'x';
  FloorFileSet bad_bank = qvtest::world_mod_floor();
  // An XOR with a nonzero value changes the byte whatever it held before, so the bank is sure to
  // differ.
  bad_bank.mixa[4] ^= 0x55;
  // A case is a whole set of files and an entrance. The default entrance (15, 3) is the one the
  // unchanged floor passes with.
  struct Case {
    const char* name;
    FloorFileSet files;
    std::string refusal;  // the whole text, or its start when it ends in ": "; empty: accepted
    std::uint8_t entry_x = 15, entry_z = 3;
  };
  // The cases with empty text sit on a limit, and several have a partner one step past it: 64 and
  // 65 sprites, 24 and 25 hazards, 120 and 121 doors. For the far corner, cell 99 * 100 + 99 =
  // 9999 is the last of its grid. A drop of 99 is accepted though it is above the items, while 80
  // is refused.
  const Case cases[] = {
      {"the far corner as entrance", with_grid_byte(4, 99 * 100 + 99, 1), "", 99, 99},
      {"64 floor sprites", with_mixa([](auto& c) { c[1].payload = sprites(64, true); }), ""},
      {"24 moving hazards", with_mixa([](auto& c) { c[2].payload = objects(135, 24); }), ""},
      {"120 doors", with_mixa([](auto& c) { c[2].payload = objects(qvtest::WORLD_DOOR_ID, 120); }), ""},
      {"190 mod items lying about", with_mixa([](auto& c) { c[2].payload = objects(200, 190); }), ""},
      {"a drop of 99", with_mixa([](auto& c) { c[3].payload = monster(0, 99); }), ""},
      {"empty image", empty_tim, "MIX.TIM is empty"},
      {"a song past the disc's largest", long_song, "SND0.SEQ is larger than the disc's largest"},
      {"a broken image", bad_tim, "MIX.TIM is not a TIM the game can load: "},
      {"a broken song", bad_song, "SND0.SEQ is not a SEQ the game can load: "},
      {"seven MIXA chunks", with_mixa([](auto& c) { c.pop_back(); }), "MIXA.DAT is not made of the chunks the game reads"},
      {"four MIXB chunks", with_mixb([](auto& c) { c.pop_back(); }), "MIXB.DAT is not made of the chunks the game reads"},
      {"a broken sound bank", bad_bank, "its sound bank: "},
      {"a short objects' model", with_mixb([](auto& c) { c[0].payload = std::string(8, '\0'); }),
       "its objects' model is shorter than a TMD header"},
      {"short grids", with_mixa([](auto& c) { c[0].payload.resize(49999); }), "its map grids are short"},
      {"a map model past the floor's", with_grid_byte(0, 500, static_cast<char>(200)),
       "a cell names a map model the floor does not have"},
      {"orientation 0", with_grid_byte(2, 500, 0), "a cell's orientation is not one of the four"},
      {"orientation 5", with_grid_byte(2, 500, 5), "a cell's orientation is not one of the four"},
      {"collision 7", with_grid_byte(4, 500, 7), "a cell's collision is not a kind the game has"},
      {"entrance off the map", qvtest::world_mod_floor(), "its entrance is off the map", 100, 0},
      {"entrance blocked", with_grid_byte(4, 3 * 100 + 15, 0), "its entrance is a blocked cell"},
      {"65 floor sprites", with_mixa([](auto& c) { c[1].payload = sprites(65, true); }),
       "its floor sprites are cut short or too many"},
      {"no end to the sprites", with_mixa([](auto& c) { c[1].payload = sprites(3, false); }),
       "its floor sprites have no end"},
      {"a sprite type of 7", with_mixa([](auto& c) { c[1].payload = sprites(1, true); c[1].payload[0] = 7; }),
       "a floor sprite is out of range"},
      {"132 objects in the model", with_mixb([](auto& c) { c[0].payload[8] = static_cast<char>(132); }),
       "its objects' model has fewer objects than the game's items and fittings"},
      {"a sign", with_mixa([](auto& c) { c[2].payload = objects(130, 1); }), "signs and inscriptions are not allowed yet"},
      {"25 moving hazards", with_mixa([](auto& c) { c[2].payload = objects(135, 25); }),
       "it has more moving hazards than the game's effects can hold"},
      {"121 doors", with_mixa([](auto& c) { c[2].payload = objects(qvtest::WORLD_DOOR_ID, 121); }),
       "it has more doors and fittings than a save can hold"},
      {"eleven monster models", with_mixb([](auto& c) { c[4].payload[0] = 11; }),
       "its monster models: has more models than the game keeps"},
      {"a kind the floor lacks", with_mixa([](auto& c) { c[4].payload.resize(152); c[3].payload = monster(1, 99); }),
       "a monster's kind is not one of the floor's"},
      {"a drop of 80", with_mixa([](auto& c) { c[3].payload = monster(0, 80); }), "a monster drops an id that is not an item"},
      {"a used kind without health",
       with_mixa([](auto& c) {
         // A kind takes 152 bytes and its health is the two bytes at 128, so for kind 5 these are
         // bytes 888 and 889.
         c[4].payload[5 * 152 + 128] = c[4].payload[5 * 152 + 129] = 0;
         // Places a monster of kind 5, so that the kind without health is one the floor uses.
         c[3].payload = monster(5, 99);
       }), "a monster kind has no health"},
      {"people", with_mixa([](auto& c) { c[5].payload = qvtest::world_event_placements(); }),
       "it has people or events, which are not allowed yet"},
      {"seventeen effect models", with_mixb([](auto& c) { c[3].payload = effects(17); }),
       "it has fewer effect models than the game asks for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> refusal = qv::ext::mod_floor_refusal(files_of(c.files), needs, c.entry_x, c.entry_z);
    // Empty text means the floor must be accepted, so there is no refusal to compare.
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, std::nullopt);
      continue;
    }
    // Without this branch the comparisons below would read an empty optional when a faulty floor
    // is wrongly accepted.
    if (!refusal) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    // Text ending in ": " is followed by the loader's own reason, so only the part in front of it
    // is fixed here. Other texts must match whole.
    if (c.refusal.ends_with(": ")) EXPECT_TRUE(refusal->starts_with(c.refusal)) << *refusal;
    else EXPECT_EQ(*refusal, c.refusal);
  }
}

TEST(ModFloorCheck, TheDiscIsMeasuredFromItsFloorsAndObjects) {
  qv::ext::ModFloorNeeds needs;
  FloorFileSet four = qvtest::world_disc_floor();
  std::vector<Chunk> chunks = qvtest::world_mixb_chunks();
  // Leaves out the last chunk, the monster models. A disc floor measures without it, but a mod
  // floor with the same file is refused at the end of this test.
  chunks.pop_back();
  four.mixb = qvtest::make_chunked_file(chunks);  // a disc floor reads only four
  EXPECT_EQ(qv::ext::mod_floor_needs_add(needs, files_of(four)), std::nullopt);
  // With 18 asked for, the seventeen effect models of the test above are one too few.
  EXPECT_EQ(needs.effect_models, 18u);
  EXPECT_EQ(needs.largest[2], four.mixb.size());
  // Twelve zero bytes hold no object data, and the reader must report that by returning false.
  EXPECT_FALSE(qv::ext::mod_floor_needs_read_objects(needs, bytes_of(std::string(12, '\0'))));
  // The mod floor needs all five.
  FloorFileSet mod = qvtest::world_mod_floor();
  // The same four-chunk file goes into a floor that otherwise passes. It is measured against fresh
  // limits from disc_needs, not the ones gathered above.
  mod.mixb = four.mixb;
  EXPECT_EQ(qv::ext::mod_floor_refusal(files_of(mod), disc_needs(), 15, 3),
            "MIXB.DAT is not made of the chunks the game reads");
}
