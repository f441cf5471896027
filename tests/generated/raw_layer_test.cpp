// tests/generated/raw_layer_test.cpp: the raw layer's header and its leaf globals, read and written through the runtime.
#include "generated/raw_layer.h"

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libquenlor/src/raw/raw_types.h"
#include "src/cutscene/cutscene.h"
#include "src/cutscene/opening_scenes.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/resources/common_resources.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_resources.h"

using namespace quenlor;

namespace {
// Finds a global by a linear search on its name. A missing name is reported as a test failure, and
// the first global is returned so that the caller still has a valid reference to go on with.
const RawGlobal& entry(std::string_view name) {
  for (const RawGlobal& global : qv_raw_layer().globals)
    if (global.name == name) return global;
  ADD_FAILURE() << name << " is not in the layer";
  return qv_raw_layer().globals[0];
}

// Reads one value by path. A failed read is reported and gives -12345, so the caller's comparison
// fails too instead of dereferencing an empty value. The path must lead to an integer, since
// std::get throws on another kind.
std::int64_t read_integer(const std::string& path) {
  const RawRead read = raw_read(qv_raw_layer(), path);
  EXPECT_EQ(read.error, "") << path;
  return read.value ? std::get<std::int64_t>(*read.value) : -12345;
}
}  // namespace

TEST(RawLayerGlobals, OneHeaderWithUniqueNamesBuiltOnceFromAnyThread) {
  // Sized before the threads start, so each writes its own element without a lock and the vector
  // does not reallocate under them.
  std::vector<const RawLayer*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = &qv_raw_layer(); });
  for (std::thread& t : threads) t.join();
  for (const RawLayer* layer : seen) EXPECT_EQ(layer, &qv_raw_layer());
  const RawLayer& layer = qv_raw_layer();
  EXPECT_EQ(layer.name, "qv.raw");
  std::set<std::string_view> names;
  for (const RawGlobal& global : layer.globals) {
    // insert reports false in `second` when the name is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(names.insert(global.name).second) << global.name;
    EXPECT_NE(global.name, "copy");
    EXPECT_NE(global.name, "path");
    EXPECT_EQ(global.address(), global.address());
  }
  EXPECT_EQ(entry("item_stock").address(), static_cast<void*>(item_stock));
  // Descriptors are compared by address: two globals of the same type must share one descriptor
  // object.
  EXPECT_EQ(entry("item_buy_prices").type, entry("item_sell_prices").type);
  EXPECT_EQ(entry("map_resource_path").type, &RawTypeOf<char[12]>::type());
  EXPECT_EQ(entry("opening_initial_tim_path").type, &RawTypeOf<char[7]>::type());
}

// Each case is written by path and its exact error text compared. The limits are tighter than the
// storage: a slot index stops at 9, and a height at 6 although its 16 bits could hold more.
TEST(RawLayerGlobals, RangesBoundTheIndexesTheGameUsesUnchecked) {
  struct Case {
    std::string path;
    std::int64_t value;
    std::string error;
  };
  const Case cases[] = {
      {"audio_voice_slot_index", 0, ""},
      {"audio_voice_slot_index", 9, ""},
      {"audio_voice_slot_index", 10, "10 is out of range for audio_voice_slot_index (0 to 9)"},
      {"cutscene_audio_voice_slot_index", -1, "-1 is out of range for cutscene_audio_voice_slot_index (0 to 9)"},
      {"cutscene_audio_voice_slot_index", 9, ""},
      {"map_cell_attribute_height_table[254]", -32768, ""},
      {"map_cell_attribute_height_table[0]", -1, ""},
      {"map_cell_attribute_height_table[0]", 6, ""},
      {"map_cell_attribute_height_table[3]", 7,
       "7 is out of range for map_cell_attribute_height_table[3] (-32768 to 6)"},
      {"map_cell_attribute_height_table[255]", 0,
       "map_cell_attribute_height_table[255] is past the end (255 elements)"},
  };
  // raw_write changes the live globals, so the voice slot and the height table are copied here and
  // put back after the loop.
  const std::int32_t voice = audio_voice_slot_index;
  std::int16_t heights[QV_MAP_ATTRIBUTE_HEIGHT_COUNT];
  std::memcpy(heights, map_cell_attribute_height_table, sizeof heights);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " = " + std::to_string(c.value));
    // Taken before the write so that a refused write can be shown to leave the value alone. For
    // the index past the end this read has no value, and that check is skipped.
    const RawRead before = raw_read(qv_raw_layer(), c.path);
    EXPECT_EQ(raw_write(qv_raw_layer(), c.path, c.value), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(read_integer(c.path), c.value);
    } else if (before.value) {
      EXPECT_TRUE(raw_same_value(*raw_read(qv_raw_layer(), c.path).value, *before.value));
    }
  }
  audio_voice_slot_index = voice;
  std::memcpy(map_cell_attribute_height_table, heights, sizeof heights);
}

TEST(RawLayerGlobals, FileNamesAreReadOnlyAndArraysReachTheirLastElements) {
  const RawRead path = raw_read(qv_raw_layer(), "opening_initial_tim_path");
  // Stops here if the read failed, because the next line dereferences the value.
  ASSERT_TRUE(path.value);
  EXPECT_EQ(std::get<std::string>(*path.value), "B0/L0.");
  EXPECT_EQ(raw_write(qv_raw_layer(), "opening_initial_tim_path", std::string("B0/L1.")),
            "opening_initial_tim_path is read-only: the intro's first image file: opening_controller "
            "(src/cutscene/opening_controller) loads it by this name, and a name not on the disc fails the game "
            "(host_fail)");
  // The refused write must leave the name as it was, not just report an error.
  EXPECT_EQ(std::get<std::string>(*raw_read(qv_raw_layer(), "opening_initial_tim_path").value), "B0/L0.");
  EXPECT_NE(raw_write(qv_raw_layer(), "map_resource_path", std::string("B0/X")).find("is read-only: the floor's"),
            std::string::npos);
  EXPECT_NE(raw_write(qv_raw_layer(), "talk_image_path_template", std::string("x")).find("is read-only: the talk"),
            std::string::npos);

  const std::uint8_t stock = item_stock[2][254];
  // The write goes through the path, but the check reads the C++ array, which shows that both
  // reach the same memory.
  EXPECT_EQ(raw_write(qv_raw_layer(), "item_stock[2][254]", std::int64_t{7}), "");
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_SECOND_SHOP][254], 7);
  item_stock[2][254] = stock;
  const std::uint16_t price = item_buy_prices[0][1];
  EXPECT_EQ(raw_write(qv_raw_layer(), "item_buy_prices[0][1]", std::int64_t{65535}), "");
  EXPECT_EQ(item_buy_prices[0][1], 65535);
  // One more than 16 bits can hold: it is refused, not wrapped to 0.
  EXPECT_EQ(raw_write(qv_raw_layer(), "item_buy_prices[0][1]", std::int64_t{65536}),
            "65536 is out of range for item_buy_prices[0][1] (0 to 65535)");
  item_buy_prices[0][1] = price;

  // The intro's panel coordinates are the 8 bytes of a texture rectangle: u, v, width and height
  // in the low bytes.
  std::uint8_t uv[QV_TEXTURE_RECT_BYTES];
  std::memcpy(uv, opening_scene3_panel_uv, sizeof uv);
  EXPECT_EQ(entry("opening_scene3_panel_uv").type, &RawTypeOf<std::uint8_t[8]>::type());
  EXPECT_EQ(read_integer("opening_scene3_panel_uv[4]"), 255);
  // Each coordinate takes two bytes, low byte first, so the height sits in bytes 6 and 7. Writing
  // 128 to byte 6 gives a height of 128 while byte 7 is zero.
  EXPECT_EQ(raw_write(qv_raw_layer(), "opening_scene3_panel_uv[6]", std::int64_t{128}), "");
  EXPECT_EQ(texture_rect_from_bytes(opening_scene3_panel_uv).height, 128);
  EXPECT_EQ(raw_write(qv_raw_layer(), "opening_scene3_panel_uv[8]", std::int64_t{0}),
            "opening_scene3_panel_uv[8] is past the end (8 elements)");
  std::memcpy(opening_scene3_panel_uv, uv, sizeof uv);
}
