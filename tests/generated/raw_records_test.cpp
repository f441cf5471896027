// tests/generated/raw_records_test.cpp: the game's records as the raw layer describes them, and a record global by path.
#include "generated/raw_records.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"
#include "tests/support/raw_described.h"

using namespace quenlor;

namespace {
#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DESCRIBED(S)
#define QV_RAW_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S)
const qvtest::RawDescribed described[] = {
#include "generated/raw_records.def"
};
#undef QV_RAW_STRUCT_BEGIN
#undef QV_RAW_FIELD
#undef QV_RAW_STRUCT_END
}  // namespace

TEST(RawRecords, FieldsFollowTheRecordsMembersInOrder) {
  const std::map<std::string_view, std::size_t> fields = {
      {"VECTOR", 4},  {"SVECTOR", 4},  {"MATRIX", 2},   {"CVECTOR", 4},           {"DVECTOR", 2},
      {"QvVec3s", 3}, {"QvVecXZ", 2},  {"QvVecXZs", 2}, {"QvCollisionResult", 2}, {"QvCollisionTarget", 2},
      {"QvOtherPlayer", 3}, {"QvWeaponRecord", 11},
  };
  for (const qvtest::RawDescribed& d : described) {
    ASSERT_TRUE(fields.count(d.name)) << d.name;
    qvtest::expect_record_description(d, fields.at(d.name));
    alignas(16) unsigned char record[64];
    EXPECT_EQ(d.type->fields[0].accessor(record), static_cast<void*>(record)) << d.name;
    for (const RawField& field : d.type->fields)
      EXPECT_FALSE(field.limits.has_range || !field.limits.read_only.empty()) << d.name << "." << field.name;
  }
  const RawType& matrix = RawTypeOf<MATRIX>::type();
  EXPECT_EQ(matrix.fields[0].type, &RawTypeOf<std::int16_t[3][3]>::type());
  EXPECT_EQ(matrix.fields[1].type, &RawTypeOf<std::int32_t[3]>::type());
  EXPECT_EQ(RawTypeOf<QvCollisionTarget>::type().fields[0].type, &RawTypeOf<VECTOR>::type());
}

TEST(RawRecords, ARecordGlobalIsReachedFieldByField) {
  const QvCollisionTarget saved = collision_target;
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.position.vz", std::int64_t{-70000}), "");
  EXPECT_EQ(collision_target.position.vz, -70000);
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.radius", std::int64_t{65535}), "");
  EXPECT_EQ(collision_target.radius, 65535);
  EXPECT_EQ(raw_write(qv_raw_layer(), "collision_target.radius", std::int64_t{-1}),
            "-1 is out of range for collision_target.radius (0 to 65535)");
  EXPECT_NE(raw_read(qv_raw_layer(), "collision_target.position").error, "");
  collision_target = saved;
}
