// tests/ext/mods/map_tables_test.cpp: qv.automap reads the published automap snapshot; qv.online the room.
#include "port/ext/mods/map_tables.h"

#include <gtest/gtest.h>

#include "port/platform/host/automap.h"
#include "tests/support/mod_folder.h"

// The snapshot is filled before the mod starts, because the script reads it as it loads, and a
// failed assert in the script becomes the mod's error.
TEST(MapTables, ModsReadThePublishedSnapshot) {
  qv::automap_reset();
  qv::AutomapSnapshot& map = *qv::automap_snapshot();
  map.floor = 2;
  map.serial = 7;
  // Cells are stored row by row, 100 to a row: x 3, y 4 is index 403.
  map.cells[3 + 4 * 100] = 7;
  // A value with no name of its own: the script must read it as 'void', like a cell off the map.
  map.cells[5] = 40;
  map.hazards[3 + 4 * 100] = 3;
  map.marker_count = 1;
  // Of the four item places the two holding 255 are skipped, so the script sees a list of two, 12
  // and 40, without gaps.
  map.markers[0] = {1, 9, {255, 12, 255, 40}, 1.5f, 2.5f};
  qvtest::ModBench bench;
  bench.config.tables = {qv::ext::automap_table(), qv::ext::online_table()};
  qvtest::write_mod(bench.mods_dir(), "m",
                    "local a = qv.automap\n"
                    "assert(a.cell(3, 4) == 'door' and a.cell(5, 0) == 'void' and a.cell(-1, 0) == 'void')\n"
                    "assert(a.cell(100, 5) == 'void' and a.hazard(3, 4) == 'bottomless' and a.hazard(100, 0) == 'none')\n"
                    "assert(not a.seen(-1, 0) and a.floor == 2 and a.serial == 7 and a.serial == 7)\n"
                    "local m = a.markers()[1]\n"
                    "assert(#a.markers() == 1 and m.kind == 'locked_door' and m.label == 9 and m.x == 1.5)\n"
                    "assert(#m.items == 2 and m.items[1] == 12 and m.items[2] == 40)\n"
                    "assert(next(qv.online.players()) == nil and not pcall(function() a.floor = 1 end))\n",
                    R"({"default_enabled": true})");
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("m").error, "");
  // The snapshot is shared by the whole process, so this test's values are cleared for the next.
  map.floor = 0;
  qv::automap_reset();
}
