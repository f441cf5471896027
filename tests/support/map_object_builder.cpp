// tests/support/map_object_builder.cpp: map-object placements and definitions of a synthetic floor.
#include "tests/support/map_object_builder.h"

#include <cstring>

#include "tests/support/chunk_builder.h"

namespace qvtest {
std::string object_placements_chunk(const std::vector<ObjectPlacement>& placements) {
  std::string out;
  for (const ObjectPlacement& p : placements) {
    // Starts zeroed, so byte 1, which no field below sets, stays 0.
    std::string record(20, '\0');
    record[0] = static_cast<char>(p.object_id);
    // Z goes before x, here and in the local offsets below, the reverse of the cell order in the
    // struct.
    record[2] = static_cast<char>(p.cell_z);
    record[3] = static_cast<char>(p.cell_x);
    record.replace(4, 2, le16(p.yaw));
    // The cast keeps the bit pattern of negative offsets: -1 is stored as 0xFFFF.
    record.replace(6, 2, le16(static_cast<std::uint16_t>(p.local_z)));
    record.replace(8, 2, le16(static_cast<std::uint16_t>(p.local_x)));
    record.replace(10, 2, le16(static_cast<std::uint16_t>(p.height)));
    // Copied as it lies in memory, the link's eight bytes fill offsets 12 to 19 and complete the
    // record.
    std::memcpy(record.data() + 12, &p.link, sizeof p.link);
    out += record;
  }
  // An empty list gives just this marker; two placements give 44 bytes.
  return out + std::string(4, '\xFF');
}

std::vector<QvMapObjectDefinition> world_object_definitions() {
  std::vector<QvMapObjectDefinition> table(QV_MAP_OBJECT_DISC_DEFINITION_COUNT);
  // Ids index the table directly, so each must stay below its size.
  table[WORLD_DOOR_ID] = {QV_MAP_OBJECT_OP_HINGED_DOOR, 0, 0, 1000, {0, 0}};
  table[WORLD_SWITCH_ID] = {QV_MAP_OBJECT_OP_EFFECT_SWITCH, 0, 0, 800, {0, 0}};
  table[WORLD_CONTAINER_ID] = {QV_MAP_OBJECT_OP_ITEM_CONTAINER, 0, 600, 800, {0, 0}};
  table[WORLD_LIFT_DOOR_ID] = {QV_MAP_OBJECT_OP_LIFT_DOOR, 0, 0, 1000, {0, 0}};
  return table;
}

std::string object_definitions_chunk(const std::vector<QvMapObjectDefinition>& definitions) {
  std::string out(sizeof(QvMapObjectDiscDefinitions), '\0');
  // A shorter table leaves zeros behind it, and a longer one is cut off at the chunk's fixed size.
  std::memcpy(out.data(), definitions.data(),
              std::min(out.size(), definitions.size() * sizeof(QvMapObjectDefinition)));
  return out;
}
}  // namespace qvtest
