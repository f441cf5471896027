// tests/generated/raw_enums_test.cpp: the game's enumerations as the raw layer describes them, and what the runtime accepts.
#include "generated/raw_enums.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace quenlor;

namespace {
// Pairs an enumeration's name as spelled in the definition list with the runtime descriptor of
// that type, so the two can be compared.
struct Described {
  std::string_view name;
  const RawType* type;
};

// Only the opening macro produces text, so the list expands to one initializer per enumeration;
// its rows and end marker vanish.
#define QV_RAW_ENUM_BEGIN(E, kind, Storage) {#E, &RawTypeOf<E>::type()},
#define QV_RAW_ENUMERATOR(name)
#define QV_RAW_ENUM_END(E)
const Described described[] = {
#include "generated/raw_enums.def"
};

// Stands in for the callback that names the value in an error message. The tests look only at
// whether there is an error, so any name will do.
std::string leaf_name(const void*) { return "e"; }
// An empty error string means the runtime would take the value for this type.
bool accepted(const RawType& type, std::int64_t value) {
  return raw_leaf_error(type, {}, value, RawLeafName{nullptr, leaf_name}).empty();
}
}  // namespace

// Each described enumeration is looked up in a table of expected row counts, and the totals then
// fix the size of the whole list. Adding an enumeration or a row means updating both the table and
// these totals.
TEST(RawEnums, EachEnumerationListsItsRowsInDeclarationOrder) {
  const std::map<std::string_view, std::size_t> rows = {
      {"Cutscene", 3},
      {"GameResult", 4},
      {"QvActorAction", 18},
      {"QvActorCollisionPolicy", 2},
      {"QvActorCollisionState", 3},
      {"QvActorCullingMode", 2},
      {"QvActorEffectCode", 4},
      {"QvActorEffectSlot", 3},
      {"QvActorHeadingQuadrant", 4},
      {"QvActorLifecycle", 4},
      {"QvActorMoveDirection", 2},
      {"QvActorMoveResult", 2},
      {"QvActorSlotState", 5},
      {"QvActorSpawnPermission", 2},
      {"QvActorVerticalState", 5},
      {"QvAnimationCacheState", 3},
      {"QvAnimationClip", 5},
      {"QvAudioPlaybackResult", 2},
      {"QvAudioSequenceState", 2},
      {"QvAudioStopMode", 2},
      {"QvCellVisibility", 3},
      {"QvCharacterId", 15},
      {"QvCollisionKind", 12},
      {"QvDisplayBuffer", 3},
      {"QvEffectGroundBranchRole", 4},
      {"QvEffectHomingMode", 2},
      {"QvEffectKind", 35},
      {"QvEffectSoundRequest", 2},
      {"QvEffectSource", 3},
      {"QvEffectType", 11},
      {"QvEffectVariant", 2},
      {"QvEquipmentMenuCategory", 9},
      {"QvEquipmentSlot", 7},
      {"QvFloorId", 6},
      {"QvFloorItemFacing", 16},
      {"QvFloorItemSpriteId", 8},
      {"QvFormatPaddingMode", 2},
      {"QvGameColorPreset", 7},
      {"QvItemStockBank", 3},
      {"QvMagicLearningState", 2},
      {"QvMapAreaTriggerStage", 3},
      {"QvMapAttribute", 102},
      {"QvMapCellKind", 7},
      {"QvMapCopyRegionId", 6},
      {"QvMapEventBehavior", 3},
      {"QvMapEventCollisionTurn", 2},
      {"QvMapEventState", 4},
      {"QvMapObjectDropSource", 2},
      {"QvMapObjectOperation", 24},
      {"QvMapOrientation", 4},
      {"QvMapScriptFlag", 2},
      {"QvMapVariant", 4},
      {"QvMenuAction", 3},
      {"QvMenuConfirmState", 2},
      {"QvMenuResult", 5},
      {"QvMenuSoundCue", 3},
      {"QvMenuTextureId", 4},
      {"QvMenuWindowKind", 8},
      {"QvNotificationId", 33},
      {"QvNotificationPhase", 3},
      {"QvObjectId", 98},
      {"QvOpenColorPreset", 5},
      {"QvOpeningCylinderTransitionMode", 4},
      {"QvOpeningInputAction", 4},
      {"QvOpeningModelId", 15},
      {"QvPlayerOption", 2},
      {"QvPlayerStatusFlags", 7},
      {"QvPlayerUpdateState", 11},
      {"QvPlayerVerticalState", 3},
      {"QvResourceLoadResult", 2},
      {"QvSpriteState", 3},
      {"QvSystemScreen", 4},
      {"QvTmdMode", 16},
      {"QvTradeMode", 3},
      {"QvWarpShimmerMode", 3},
      {"QvWeaponAttackCharge", 2},
      {"MenuLabel", 33}};
  std::size_t total = 0, flag_sets = 0;
  for (const Described& d : described) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.type->name, d.name);
    // Ends the test on an enumeration the table lacks, before rows.at would throw for it.
    ASSERT_TRUE(rows.count(d.name));
    EXPECT_EQ(d.type->enumerators.size(), rows.at(d.name));
    total += d.type->enumerators.size();
    // The comparison adds 1 for a flag set and 0 for any other kind.
    flag_sets += d.type->kind == RawKind::flags;
  }
  EXPECT_EQ(std::size(described), 77u);
  EXPECT_EQ(total, 668u);
  EXPECT_EQ(flag_sets, 3u);
  // Here declaration order and numeric order differ: 255 is declared before 254, so rows sorted by
  // value would fail.
  const RawType& homing = RawTypeOf<QvEffectHomingMode>::type();
  EXPECT_EQ(homing.enumerators[0].name, "QV_EFFECT_HOMING_WANDER");
  EXPECT_EQ(homing.enumerators[0].value, 255);
  EXPECT_EQ(homing.enumerators[1].value, 254);
}

// A plain enumeration takes only the values of its rows, gaps included: QvObjectId accepts 139 and
// 255 but refuses 12. A flag set also takes combinations, up to what its storage holds.
TEST(RawEnums, TheRuntimeAcceptsRowValuesAndFlagCombinationsOnly) {
  struct Case {
    const RawType* type;
    std::int64_t value;
    bool accepted;
  };
  const RawType& action = RawTypeOf<QvActorAction>::type();
  const RawType& result = RawTypeOf<QvMenuResult>::type();
  const RawType& texture = RawTypeOf<QvMenuTextureId>::type();
  const RawType& operation = RawTypeOf<QvMapObjectOperation>::type();
  const RawType& code = RawTypeOf<QvActorEffectCode>::type();
  const RawType& effect_type = RawTypeOf<QvEffectType>::type();
  const RawType& status = RawTypeOf<QvPlayerStatusFlags>::type();
  // The same flags stored in one byte. The limit follows the storage, so 255 is the largest value
  // accepted here, against 65535 for the type's own storage.
  const RawType& narrow_status = RawTypeOf<QvEnumStorage<QvPlayerStatusFlags, unsigned char>>::type();
  const RawType& collision = RawTypeOf<QvCollisionKind>::type();
  const RawType& source = RawTypeOf<QvEffectSource>::type();
  const RawType& object = RawTypeOf<QvObjectId>::type();
  // Values just past a storage limit, such as 256 for a byte, are refused rather than wrapped.
  // Negative rows work too: -99 is a row of QvMenuResult and -98 is not.
  const Case cases[] = {
      {&action, 16, true},        {&action, 7, false},         {&action, 256, false},
      {&result, -99, true},       {&result, -98, false},       {&texture, 998, true},
      {&texture, 999, false},     {&operation, 2, true},       {&code, 255, true},
      {&code, 256, false},        {&effect_type, 53, true},    {&effect_type, 256, false},
      {&status, 65535, true},     {&status, 65536, false},     {&narrow_status, 255, true},
      {&narrow_status, 256, false}, {&collision, 10, true},    {&collision, 12, false},
      {&source, 2, true},         {&source, 3, false},         {&object, 139, true},
      {&object, 12, false},       {&object, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type->name) + " " + std::to_string(c.value));
    EXPECT_EQ(accepted(*c.type, c.value), c.accepted);
  }
  // A stored number that is no row still reads as that number.
  const std::uint8_t seven = 7;
  // Loading does not validate: 7 is refused as a new value for this type above, yet it is reported
  // unchanged when memory already holds it.
  EXPECT_EQ(std::get<std::int64_t>(action.load(&seven)), 7);
  // Read through 32-bit storage, the sign survives, so -1 does not turn into a large positive
  // number.
  const std::int32_t none = -1;
  EXPECT_EQ(std::get<std::int64_t>(RawTypeOf<QvActorMoveDirection>::type().load(&none)), -1);
  // Several names may share one value. Each keeps its own row, so the value 2 has to turn up at
  // least twice.
  int aliases = 0;
  for (const RawEnumerator& row : operation.enumerators) aliases += row.value == 2;
  EXPECT_GE(aliases, 2);
}
