// tests/generated/raw_records_test.cpp: the game's records as the raw layer describes them, and
// record globals by path.
#include "generated/raw_records.h"

#include <map>
#include <set>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"
#include "tests/support/raw_described.h"

using namespace quenlor;

namespace {
// The .def files are lists of these three macros. Here only the opening macro produces anything,
// so each table below gets one entry per record, while the field rows and the closing row expand
// to nothing.
#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DESCRIBED(S)
#define QV_RAW_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S)
// The fixed-point and collision records, whose fields carry no limits, and the world's records.
const qvtest::RawDescribed plain[] = {
#include "generated/raw_records.def"
};
// World records may carry ranges and read-only reasons, so they stay apart from the plain ones,
// whose fields the first test requires to have no limits.
const qvtest::RawDescribed world[] = {
#include "generated/raw_records_world.def"
};
// Only the last test uses this table. The expected field counts in the first test do not cover its
// records.
const qvtest::RawDescribed presentation[] = {
#include "generated/raw_records_presentation.def"
};
#undef QV_RAW_STRUCT_BEGIN
#undef QV_RAW_FIELD
#undef QV_RAW_STRUCT_END

}  // namespace

// Checks each plain and world record against a hand-written field count, then checks that its
// first field sits at the record's own address. The pointer comparisons after the loop test which
// description a field leads to.
TEST(RawRecords, FieldsFollowTheRecordsMembersInOrder) {
  // Keys are the names the descriptions give, template arguments included. A record added to the
  // plain or world .def file needs a row here, or the lookup below ends the test.
  const std::map<std::string_view, std::size_t> fields = {
      {"VECTOR", 4},
      {"SVECTOR", 4},
      {"MATRIX", 2},
      {"CVECTOR", 4},
      {"DVECTOR", 2},
      {"QvVec3s", 3},
      {"QvVecXZ", 2},
      {"QvVecXZs", 2},
      {"QvCollisionResult", 2},
      {"QvCollisionTarget", 2},
      {"QvMapCells<QvMapAttribute>", 1},
      {"QvMapCells<QvMapOrientation>", 1},
      {"QvMapCells<QvMapCellKind>", 1},
      {"QvMapCells<unsigned char>", 1},
      {"QvActorActionParameters", 4},
      {"QvActorSpecialAttack", 3},
      {"QvActorDefinition", 24},
      {"QvActorDefinitionTable", 1},
      {"QvActor", 31},
      {"QvActorState", 6},
      {"QvActorActionProfile", 5},
      {"QvWeaponRecord", 11},
      {"QvWeaponTable", 1},
      {"QvArmorRecord", 10},
      {"QvArmorTable", 1},
      {"QvMagicRecord", 6},
      {"QvMagicTable", 1},
      {"QvEffectRenderId", 1},
      {"QvFloorDeformation", 8},
      {"QvFloorDeformSegment", 7},
      {"QvEffectRecord", 27},
      {"QvEffectState", 2},
      {"QvMapCellCoordinates", 2},
      {"QvCellHeightRecord", 4},
      {"QvCellWindow", 5},
      {"QvFloorEntryCell", 2},
      {"QvMapCopyRegion", 6},
      {"QvMapObjectDefinition", 5},
      {"QvMapObjectDefinitionTable", 1},
      {"QvMapObjectDiscDefinitions", 1},
      {"QvMapObjectLink", 6},
      {"QvMapObject", 11},
      {"QvMapObjectState", 6},
      {"QvFloorItem", 7},
      {"QvFloorItemStateOpen", 5},
      {"QvMapEvent", 22},
      {"QvMapFloor1Script", 4},
      {"QvMapFloor3Script", 1},
      {"QvMapFloor5Script", 4},
      {"QvMapSavedFloor", 1},
      {"QvMapSavedWorld", 4},
      {"QvMapRuntimeState", 4},
  };
  // Shared by both tables, so a record listed once in each fails just like one listed twice in the
  // same table.
  std::set<std::string_view> names;
  // Fields of the fixed-point and collision records carry no limits, but for the collision target's
  // position, a world position.
  for (const auto& [records, plain_fields] :
       {std::pair{std::span<const qvtest::RawDescribed>(plain), true},
        std::pair{std::span<const qvtest::RawDescribed>(world), false}}) {
    for (const qvtest::RawDescribed& d : records) {
      EXPECT_TRUE(names.insert(d.name).second) << d.name;
      // This has to be an ASSERT, because fields.at on the next line throws for a name that has no
      // row.
      ASSERT_TRUE(fields.count(d.name)) << d.name;
      qvtest::expect_record_description(d, fields.at(d.name));
      // Raw storage aligned for ordinary types, with the length rounded up past the record's size.
      // Where max_align_t takes 16 bytes, a 20-byte record gets 20 / 16 + 1 = 2 elements, or 32
      // bytes. Only addresses are compared, so no record has to be built in it.
      std::vector<std::max_align_t> record(d.size / sizeof(std::max_align_t) + 1);
      EXPECT_EQ(d.type->fields[0].accessor(record.data()), static_cast<void*>(record.data())) << d.name;
      if (!plain_fields) continue;
      for (const RawField& field : d.type->fields) {
        if (d.name == "QvCollisionTarget" && field.name == "position") {
          // The one exception is checked for its exact bounds, 2^20 either side of zero, so losing
          // the range fails as surely as changing it.
          EXPECT_TRUE(field.limits.has_range && field.limits.range.min == -1048576 &&
                      field.limits.range.max == 1048576);
          continue;
        }
        // Either kind of limit fails: a range, or a read-only reason that is not empty.
        EXPECT_FALSE(field.limits.has_range || !field.limits.read_only.empty()) << d.name << "." << field.name;
      }
    }
  }
  // These checks compare addresses, not contents. They hold only while RawTypeOf hands out one
  // description object per C++ type, which is what lets other code tell types apart by pointer.
  const RawType& matrix = RawTypeOf<MATRIX>::type();
  EXPECT_EQ(matrix.fields[0].type, &RawTypeOf<std::int16_t[3][3]>::type());
  EXPECT_EQ(matrix.fields[1].type, &RawTypeOf<std::int32_t[3]>::type());
  EXPECT_EQ(RawTypeOf<QvCollisionTarget>::type().fields[0].type, &RawTypeOf<VECTOR>::type());
  EXPECT_EQ(RawTypeOf<QvCollisionResult>::type().fields[0].type, &RawTypeOf<QvCollisionKind>::type());
  // The creature kind's two views of one storage, and the status effect kept as flags in one byte.
  const RawType& definition = RawTypeOf<QvActorDefinition>::type();
  // The accessors need a real record to point into. Fields 11 and 12 must give the same address in
  // it, and the name check first makes sure index 11 still means the intended member if fields are
  // inserted before it.
  QvActorDefinition record{};
  EXPECT_EQ(definition.fields[11].name, "third_attachment");
  EXPECT_EQ(definition.fields[11].accessor(&record), definition.fields[12].accessor(&record));
  EXPECT_EQ(definition.fields[3].type,
            (&RawTypeOf<QvEnumStorage<QvPlayerStatusFlags, unsigned char>>::type()));
  EXPECT_EQ(RawTypeOf<QvActorState>::type().fields[1].type->count, 128u);
  // Both definition tables hold the one definition description; both floor item arrays are one
  // array.
  EXPECT_EQ(RawTypeOf<QvMapObjectDefinitionTable>::type().fields[0].type->element,
            RawTypeOf<QvMapObjectDiscDefinitions>::type().fields[0].type->element);
  // The array type is spelled out with its capacity, so a different element type or a different
  // length would lead to another description and fail here.
  EXPECT_EQ(RawTypeOf<QvFloorItemStateOpen>::type().fields[4].type,
            &RawTypeOf<QvFloorItem[QV_FLOOR_ITEM_CAPACITY]>::type());
}

TEST(RawRecords, ARecordGlobalIsReachedFieldByField) {
  // The writes below land in the live global, so a copy is kept to put back at the end.
  const QvCollisionTarget saved = collision_target;
  // An empty string from raw_write means the value was stored; otherwise it returns the refusal
  // text. -70000 does not fit in 16 bits, so reading it back also shows that the component is
  // stored at full width.
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.position.vz", std::int64_t{-70000}), "");
  EXPECT_EQ(collision_target.position.vz, -70000);
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.radius", std::int64_t{65535}), "");
  EXPECT_EQ(collision_target.radius, 65535);
  // The value just below the range is refused, and the message carries the value, the full path
  // and the bounds. The line before took the upper bound, 65535.
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.radius", std::int64_t{-1}),
            "-1 is out of range for collision_target.radius (0 to 65535)");
  // A path must end at a single value. position is itself a record with components such as vz, so
  // reading it whole gives an error.
  EXPECT_NE(raw_read(qv_raw_layer(), "collision_target.position").error, "");
  // Reached even after a failed check, since this test uses only EXPECT; an ASSERT above would
  // return early and leave the changed target for later tests.
  collision_target = saved;
}

TEST(RawRecords, MapGridsAreRowsOfCellsAndShareDescriptionsByCellType) {
  // A grid is described as one field, an array of 100 rows whose elements are arrays of 100 cells,
  // so a path needs two indexes to reach a cell.
  const RawType& heights = RawTypeOf<QvMapCells<unsigned char>>::type();
  const RawType& rows = *heights.fields[0].type;
  EXPECT_EQ(heights.fields[0].name, "cells");
  EXPECT_EQ(rows.count, 100u);
  EXPECT_EQ(rows.element->count, 100u);
  EXPECT_EQ(rows.element->element, &RawTypeOf<unsigned char>::type());
  EXPECT_EQ(RawTypeOf<QvMapCells<QvMapAttribute>>::type().fields[0].type->element->element,
            &RawTypeOf<QvMapAttribute>::type());
  // Finds a global's description by name. A missing name records a failure and returns null so
  // that the remaining comparisons still run. The cast is there because both return statements of
  // the lambda must have the same type.
  const auto global_type = [](std::string_view name) {
    for (const RawGlobal& global : qv_raw_layer().globals)
      if (global.name == name) return global.type;
    ADD_FAILURE() << name;
    return static_cast<const RawType*>(nullptr);
  };
  EXPECT_EQ(global_type("map_floor_height_grid"), &heights);
  EXPECT_EQ(global_type("map_collision_flag_grid"), &heights);
  EXPECT_EQ(global_type("cutscene_map_floor_height_grid"), &heights);
  EXPECT_EQ(global_type("map_cell_attribute_grid"),
            global_type("cutscene_map_cell_attribute_grid"));
  EXPECT_NE(global_type("map_cell_attribute_grid"), global_type("map_collision_grid"));

  // cells[z][x] is the cell at index x + z * 100.
  const QvMapCells<unsigned char> saved = map_floor_height_grid;
  // The corner cell is 99 + 99 * 100 = 9999, the last index of the flat grid, and [0][5] is flat
  // index 5. Swapped indexes would put the second write at 500 instead.
  EXPECT_EQ(raw_write(qv_raw_layer(), "map_floor_height_grid.cells[99][99]", std::int64_t{17}), "");
  EXPECT_EQ(raw_write(qv_raw_layer(), "map_floor_height_grid.cells[0][5]", std::int64_t{23}), "");
  EXPECT_EQ(map_floor_height_grid[QV_MAP_GRID_CELLS - 1], 17);
  EXPECT_EQ(map_floor_height_grid[5], 23);
  // The message stops at the index that failed: the row here, the cell within row 0 in the next
  // check.
  EXPECT_EQ(raw_write(qv_raw_layer(), "map_floor_height_grid.cells[100][0]", std::int64_t{1}),
            "map_floor_height_grid.cells[100] is past the end (100 elements)");
  EXPECT_EQ(raw_write(qv_raw_layer(), "map_floor_height_grid.cells[0][100]", std::int64_t{1}),
            "map_floor_height_grid.cells[0][100] is past the end (100 elements)");
  map_floor_height_grid = saved;
  const QvMapCells<QvMapCellKind> kinds = map_collision_grid;
  EXPECT_EQ(
      raw_write(qv_raw_layer(), "map_collision_grid.cells[2][3]", std::int64_t{QV_MAP_CELL_STEP}),
      "");
  // Row 2, cell 3 is 3 + 2 * 100 = 203 in the flat grid.
  EXPECT_EQ(map_collision_grid[3 + 2 * QV_MAP_GRID_SIZE], QV_MAP_CELL_STEP);
  // 7 is not one of the cell kinds, so it is refused by the list of values and not by a numeric
  // range. Only part of the message is matched.
  EXPECT_NE(raw_write(qv_raw_layer(), "map_collision_grid.cells[2][3]", std::int64_t{7})
                .find("is not a value of"),
            std::string::npos);
  map_collision_grid = kinds;
}

// The automap works out its cells again only when the grids' change counter moves, so a raw write
// to a grid moves it, and refused writes or writes elsewhere do not.
TEST(RawRecords, ARawWriteToAGridCountsAsAGridChange) {
  const QvMapCells<QvMapCellKind> kinds = map_collision_grid;
  const QvMapCells<QvMapAttribute> attributes = map_cell_attribute_grid;
  const QvCollisionTarget target = collision_target;
  struct Case {
    const char* path;
    std::int64_t value;
    bool changed;
  };
  // The third case names a grid but its value is refused, and the fourth is accepted but lies
  // outside the grids. Both must leave the counter alone, so neither the path nor the success of a
  // write is enough by itself.
  for (const Case& c : {Case{"map_collision_grid.cells[4][4]", QV_MAP_CELL_BLOCKED, true},
                        Case{"map_cell_attribute_grid.cells[1][2]", QV_MAP_ATTRIBUTE_01, true},
                        Case{"map_collision_grid.cells[4][4]", 7, false},
                        Case{"collision_target.radius", 5, false}}) {
    SCOPED_TRACE(c.path);
    // Read again for each case because an earlier one may have moved it. Only a difference is
    // tested, so the size of the step does not matter.
    const std::uint32_t before = map_grids_serial;
    raw_write(qv_raw_layer(), c.path, c.value);
    EXPECT_EQ(map_grids_serial != before, c.changed);
  }
  map_collision_grid = kinds;
  map_cell_attribute_grid = attributes;
  collision_target = target;
}

// All three row tables together: each record described once, each description sound, and the
// globals of one type sharing one description, so that a record's name finds one field list.
TEST(RawRecords, AllTablesDescribeEachRecordOnceAndGlobalsShareTheirDescriptions) {
  std::set<std::string_view> names;
  for (const std::span<const qvtest::RawDescribed> table :
       {std::span<const qvtest::RawDescribed>(plain), std::span<const qvtest::RawDescribed>(world),
        std::span<const qvtest::RawDescribed>(presentation)}) {
    for (const qvtest::RawDescribed& d : table) {
      EXPECT_TRUE(names.insert(d.name).second) << "described twice: " << d.name;
      // The expected count is the description's own, since no hand-written count exists for the
      // presentation records. This call therefore tests the helper's other checks.
      qvtest::expect_record_description(d, d.type->fields.size());
    }
  }
  const RawLayer& layer = qv_raw_layer();
  std::map<std::string_view, const RawType*> structs;
  std::set<std::string_view> globals;
  for (const RawGlobal& g : layer.globals) {
    EXPECT_TRUE(globals.insert(g.name).second) << g.name;
    // Adds the records found below this global's type to one map keyed by name, so a record that
    // several globals reach is counted once.
    qvtest::collect_structs(*g.type, structs);
  }
  std::size_t fields = 0;
  for (const auto& [name, type] : structs) fields += type->fields.size();
  // These totals are fixed on purpose: adding or removing a global, a record or a field means
  // updating them here and in the second set below.
  EXPECT_EQ(layer.globals.size(), 78u);
  EXPECT_EQ(structs.size(), 83u);  // records the globals reach
  EXPECT_EQ(fields, 514u);         // their fields
  // With the records asked for only by type (function parameters and results, the disc's tables),
  // the walk meets every record the tables describe, and nothing else.
  for (const std::span<const qvtest::RawDescribed> table :
       {std::span<const qvtest::RawDescribed>(plain), std::span<const qvtest::RawDescribed>(world),
        std::span<const qvtest::RawDescribed>(presentation)})
    for (const qvtest::RawDescribed& d : table) qvtest::collect_structs(*d.type, structs);
  // Started again from zero because the second loop goes over the whole map, including the records
  // already counted.
  fields = 0;
  for (const auto& [name, type] : structs) fields += type->fields.size();
  // The tables add 104 - 83 = 21 records and 580 - 514 = 66 fields that no global reaches. Since
  // each table entry was also walked into structs, equal sizes mean that the globals lead to no
  // record outside the tables.
  EXPECT_EQ(names.size(), 104u);
  EXPECT_EQ(structs.size(), 104u);
  EXPECT_EQ(fields, 580u);
}
