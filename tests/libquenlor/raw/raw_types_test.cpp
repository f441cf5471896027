// tests/libquenlor/raw/raw_types_test.cpp: shared descriptions from RawTypeOf, their converters, row-built structs and enumerations.
#include <array>
#include <cstring>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "libquenlor/src/raw/raw_types.h"
#include "src/game/session/enum_storage.h"

using namespace quenlor;

namespace {
// FX_KIND_END shares the value 2 with FX_KIND_WALK to test aliases, and 255 reaches the top of the
// byte. Values such as 7 fit the storage but have no name.
enum FxKind : std::uint8_t { FX_KIND_NONE = 0, FX_KIND_WALK = 2, FX_KIND_END = 2, FX_KIND_LAST = 255 };
// FX_BIT_KEEP gets no enumerator row further down, so its bits are not accepted as flags.
enum FxBits : std::uint16_t { FX_BIT_A = 1, FX_BIT_B = 4, FX_BIT_KEEP = 0xFFF0 };

struct FxPoolRecord {
  std::int32_t id;
};

// The members cover the cases that struct rows must handle: a limited integer, two views of the
// same bytes, a 16-bit enumeration kept in one byte, a plain enumeration, a string and a float.
struct FxRecord {
  std::int16_t hp;
  // Both members start at one address, and the rows below list both of them.
  union {
    std::uint32_t packed;
    std::uint8_t bytes[4];
  };
  QvEnumStorage<FxBits, unsigned char> narrow;
  FxKind kind;
  char name[7];
  float speed;
};

// Only the signature is used, to derive parameter descriptions; the body is never needed.
void fx_function(FxPoolRecord*, int, const FxRecord&, FxKind) {}

std::string leaf_name(const void*) { return "r.f"; }
// Returns the error text, or an empty string if the value is accepted. The leaf is called "r.f" in
// every message.
std::string check(const RawType& type, RawRange range, std::int64_t value) {
  return raw_leaf_error(type, range, value, RawLeafName{nullptr, leaf_name});
}
}  // namespace

// Marks the record as living in a pool, so that a pointer to it as a parameter is described as an
// integer slot. The specialization has to stand before the first use that would instantiate the
// general template.
template <>
struct quenlor::RawPoolRecord<FxPoolRecord> : std::true_type {};

// The rows name the storage type: narrow and kind are both given as std::uint8_t. The description
// of the field still comes from the member's own type, so narrow is described as flags and kind as
// an enumeration. The rows of FxKind include the alias, and those of FxBits leave out FX_BIT_KEEP.
QV_RAW_DECLARE(FxKind)
QV_RAW_DECLARE(FxBits)
QV_RAW_DECLARE(FxRecord)

QV_RAW_DEFINE_ENUM_BEGIN(FxKind, enumeration, std::uint8_t)
QV_RAW_DEFINE_ENUMERATOR(FX_KIND_NONE)
QV_RAW_DEFINE_ENUMERATOR(FX_KIND_WALK)
QV_RAW_DEFINE_ENUMERATOR(FX_KIND_END)
QV_RAW_DEFINE_ENUMERATOR(FX_KIND_LAST)
QV_RAW_DEFINE_ENUM_END(FxKind)

QV_RAW_DEFINE_ENUM_BEGIN(FxBits, flags, std::uint16_t)
QV_RAW_DEFINE_ENUMERATOR(FX_BIT_A)
QV_RAW_DEFINE_ENUMERATOR(FX_BIT_B)
QV_RAW_DEFINE_ENUM_END(FxBits)

QV_RAW_DEFINE_STRUCT_BEGIN(FxRecord)
QV_RAW_DEFINE_FIELD(hp, std::int16_t, raw_range(0, 999))
QV_RAW_DEFINE_FIELD(packed, std::uint32_t, raw_no_limits)
QV_RAW_DEFINE_FIELD(bytes, std::uint8_t[4], raw_no_limits)
QV_RAW_DEFINE_FIELD(narrow, std::uint8_t, raw_no_limits)
QV_RAW_DEFINE_FIELD(kind, std::uint8_t, raw_no_limits)
QV_RAW_DEFINE_FIELD(name, char[7], raw_read_only("fixed by the fixture"))
QV_RAW_DEFINE_FIELD(speed, float, raw_no_limits)
QV_RAW_DEFINE_STRUCT_END(FxRecord)

TEST(RawTypes, ConvertersReadAndWriteTheBytesOfEachLeaf) {
  // Bytes are listed lowest first, as a little-endian machine stores them: {0xFE, 0xFF, 0xFF,
  // 0xFF} is the int -2.
  struct Case {
    const RawType* type;
    std::vector<unsigned char> bytes;  // what memory holds
    RawValue value;                    // what it reads as, and writes back as those bytes
    RawValue wrong;                    // another alternative: the store throws and writes nothing
  };
  // Values travel as signed 64-bit integers. An unsigned 64-bit value with only its top bit set,
  // 2^63, does not fit and reads as the lowest signed value; storing that value restores the same
  // bits.
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // 0.1 has no exact float form. Widening the nearest float to a double gives 0.10000000149011612,
  // the value expected below.
  const float tenth = 0.1f;
  std::vector<unsigned char> tenth_bytes(4);
  std::memcpy(tenth_bytes.data(), &tenth, 4);
  // Loading and storing convert without checking whether a value is allowed. The kind 7 has no
  // name and 0xF5 holds bits that are no flags, yet both make the round trip. A char is read as
  // signed, so byte 200 becomes 200 - 256 = -56. A char[7] without a terminator reads as all seven
  // characters, although the leaf check would allow only six.
  const Case cases[] = {
      {&RawTypeOf<unsigned char>::type(), {200}, std::int64_t{200}, true},
      {&RawTypeOf<char>::type(), {200}, std::int64_t{-56}, 1.0},
      {&RawTypeOf<unsigned short>::type(), {0xFF, 0xFF}, std::int64_t{65535}, std::string("x")},
      {&RawTypeOf<short>::type(), {0xFF, 0xFF}, std::int64_t{-1}, true},
      {&RawTypeOf<unsigned int>::type(), {0xFF, 0xFF, 0xFF, 0xFF}, std::int64_t{4294967295}, 2.0},
      {&RawTypeOf<int>::type(), {0xFE, 0xFF, 0xFF, 0xFF}, std::int64_t{-2}, false},
      {&RawTypeOf<unsigned long long>::type(), {0, 0, 0, 0, 0, 0, 0, 0x80}, lowest, 3.0},
      {&RawTypeOf<long long>::type(), {1, 0, 0, 0, 0, 0, 0, 0}, std::int64_t{1}, std::string()},
      {&RawTypeOf<bool>::type(), {1}, true, std::int64_t{1}},
      {&RawTypeOf<bool>::type(), {0}, false, std::int64_t{0}},
      {&RawTypeOf<float>::type(), tenth_bytes, 0.10000000149011612, std::int64_t{0}},
      {&RawTypeOf<char[7]>::type(), {'a', 'b', 'c', 'd', 'e', 'f', 'g'}, std::string("abcdefg"), std::int64_t{7}},
      {&RawTypeOf<char[7]>::type(), {'a', 'b', 'c', 'd', 'e', 'f', 0}, std::string("abcdef"), true},
      {&RawTypeOf<char[7]>::type(), {0, 0, 0, 0, 0, 0, 0}, std::string(), 0.5},
      {&RawTypeOf<FxKind>::type(), {7}, std::int64_t{7}, true},
      {&RawTypeOf<QvEnumStorage<FxBits, unsigned char>>::type(), {0xF5}, std::int64_t{0xF5}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type->name) + " " + std::to_string(c.bytes.size()));
    std::vector<unsigned char> memory = c.bytes;
    EXPECT_TRUE(raw_same_value(c.type->load(memory.data()), c.value));
    // The buffer starts with a byte that occurs in none of the cases, so any byte the store leaves
    // untouched shows up. The empty string, for example, must write all seven zeros.
    std::vector<unsigned char> written(memory.size(), 0xAA);
    c.type->store(written.data(), c.value);
    EXPECT_EQ(written, c.bytes);
    // The buffer already holds the right bytes here, so the second comparison shows that the
    // throwing store changed nothing.
    EXPECT_THROW(c.type->store(written.data(), c.wrong), std::bad_variant_access);
    EXPECT_EQ(written, c.bytes);
  }
  // Bounds are kept as signed 64-bit integers, so the upper bound of the unsigned 64-bit type
  // stops at the largest signed value.
  EXPECT_EQ(RawTypeOf<unsigned long long>::type().max, std::numeric_limits<std::int64_t>::max());
}

TEST(RawTypes, EachTypeHasOneDescriptionAndArraysNest) {
  // Addresses are compared, not contents. Signed char and char are different C++ types but share
  // one description, and so do 64-bit integers whichever built-in type stands behind the alias.
  EXPECT_EQ(&RawTypeOf<std::int8_t>::type(), &RawTypeOf<char>::type());
  EXPECT_EQ(&RawTypeOf<std::int64_t>::type(), &RawTypeOf<long long>::type());
  EXPECT_EQ(&RawTypeOf<std::uint64_t>::type(), &RawTypeOf<unsigned long long>::type());
  // Limits stay 0 for kinds that are not stored as integers, and count stays 0 except for strings
  // and arrays. The count of a string is its whole storage, terminator included, so char[12] has
  // 12.
  struct Leaf {
    const RawType* type;
    RawKind kind;
    std::string_view name;
    std::int64_t min, max;
    std::uint64_t count;
  };
  const Leaf leaves[] = {
      {&RawTypeOf<char>::type(), RawKind::integer, "signed", -128, 127, 0},
      {&RawTypeOf<unsigned short>::type(), RawKind::integer, "unsigned", 0, 65535, 0},
      {&RawTypeOf<bool>::type(), RawKind::boolean, "boolean", 0, 0, 0},
      {&RawTypeOf<float>::type(), RawKind::number, "number", 0, 0, 0},
      {&RawTypeOf<char[12]>::type(), RawKind::string, "string", 0, 0, 12},
      {&RawTypeOf<unsigned char[8]>::type(), RawKind::array, "array", 0, 0, 8},
      {&RawTypeOf<FxKind>::type(), RawKind::enumeration, "FxKind", 0, 255, 0},
      {&RawTypeOf<FxBits>::type(), RawKind::flags, "FxBits", 0, 65535, 0},
      {&RawTypeOf<QvEnumStorage<FxBits, unsigned char>>::type(), RawKind::flags, "FxBits", 0, 255, 0},
      {&RawTypeOf<FxRecord>::type(), RawKind::structure, "FxRecord", 0, 0, 0},
  };
  for (const Leaf& l : leaves) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.type->kind, l.kind);
    EXPECT_EQ(l.type->name, l.name);
    EXPECT_EQ(l.type->min, l.min);
    EXPECT_EQ(l.type->max, l.max);
    EXPECT_EQ(l.type->count, l.count);
  }
  // A two-dimensional array is described as an array of rows, and each row as an array of cells.
  const RawType& grid = RawTypeOf<FxKind[100][100]>::type();
  EXPECT_EQ(grid.count, 100u);
  EXPECT_EQ(grid.element, &RawTypeOf<FxKind[100]>::type());
  EXPECT_EQ(grid.element->element, &RawTypeOf<FxKind>::type());
  FxKind cells[100][100];
  EXPECT_EQ(grid.element_at(cells, 0), static_cast<void*>(cells));
  // Each level steps by the size of its own element. With one-byte cells, row 3 starts at byte 300
  // and cell 4 of it lies at byte 304.
  EXPECT_EQ(grid.element->element_at(grid.element_at(cells, 3), 4), static_cast<void*>(&cells[3][4]));
  // A std::array is described apart from the built-in array of the same shape, with equal contents.
  const RawType& standard = RawTypeOf<std::array<unsigned char, 8>>::type();
  EXPECT_NE(&standard, &RawTypeOf<unsigned char[8]>::type());
  EXPECT_EQ(standard.element, RawTypeOf<unsigned char[8]>::type().element);
  EXPECT_EQ(standard.count, 8u);
}

TEST(RawTypes, EnumerationRowsKeepOrderAliasesAndNarrowStorage) {
  const RawType& kind = RawTypeOf<FxKind>::type();
  ASSERT_EQ(kind.enumerators.size(), 4u);
  // The alias keeps its own row in third place and is not merged with FX_KIND_WALK, which has the
  // same value.
  EXPECT_EQ(kind.enumerators[2].name, "FX_KIND_END");
  EXPECT_EQ(kind.enumerators[2].value, 2);
  EXPECT_EQ(kind.enumerators[3].name, "FX_KIND_LAST");
  const RawType& narrow = RawTypeOf<QvEnumStorage<FxBits, unsigned char>>::type();
  // Narrow storage reuses the list of the full enumeration and changes only the limits, from 65535
  // down to 255.
  EXPECT_EQ(narrow.enumerators.data(), RawTypeOf<FxBits>::type().enumerators.data());
  struct Case {
    const RawType* type;
    std::int64_t value;
    bool accepted;
  };
  // Each refusal has its own cause: 7 is in range but has no name, 256 does not fit in one byte,
  // and 255 for the flags fits but sets more bits than 1 and 4.
  const Case cases[] = {
      {&kind, 2, true},     {&kind, 255, true},   {&kind, 7, false},
      {&kind, 256, false},  {&narrow, 5, true},   {&narrow, 255, false},  // bits outside A|B
      {&narrow, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type->name) + " " + std::to_string(c.value));
    EXPECT_EQ(check(*c.type, {}, c.value).empty(), c.accepted) << check(*c.type, {}, c.value);
  }
}

TEST(RawTypes, StructFieldsComeFromRowsWithOverlaysAtOneAddress) {
  const RawType& record = RawTypeOf<FxRecord>::type();
  EXPECT_EQ(&record, &RawTypeOf<FxRecord>::type());
  ASSERT_EQ(record.fields.size(), 7u);
  FxRecord r{};
  // The first field must lie at offset 0, which also shows that an accessor takes the address of
  // the record and returns that of the member.
  EXPECT_EQ(record.fields[0].accessor(&r), static_cast<void*>(&r));
  EXPECT_EQ(record.fields[1].accessor(&r), record.fields[2].accessor(&r));
  EXPECT_EQ(record.fields[2].type, &RawTypeOf<std::uint8_t[4]>::type());
  using Narrow = QvEnumStorage<FxBits, unsigned char>;
  // The row gave only std::uint8_t, but the description must be the enumeration's, so that flag
  // names and checks still work on this field.
  EXPECT_EQ(record.fields[3].type, &RawTypeOf<Narrow>::type());
  EXPECT_EQ(record.fields[5].type->kind, RawKind::string);
  EXPECT_EQ(record.fields[5].limits.read_only, "fixed by the fixture");
  // Offsets never decrease along the list.
  const char* base = reinterpret_cast<const char*>(&r);
  // The comparison allows equal offsets because packed and bytes overlay each other.
  for (std::size_t i = 1; i < record.fields.size(); ++i)
    EXPECT_LE(static_cast<const char*>(record.fields[i - 1].accessor(&r)) - base,
              static_cast<const char*>(record.fields[i].accessor(&r)) - base);
  // The limit of 999 belongs to the field and not to its type: a bare std::int16_t would accept
  // 1000, up to 32767.
  const RawField& hp = record.fields[0];
  EXPECT_TRUE(check(*hp.type, hp.limits.range, 999).empty());
  EXPECT_EQ(check(*hp.type, hp.limits.range, 1000), "1000 is out of range for r.f (0 to 999)");
}

TEST(RawTypes, ParameterListsMapPoolPointersToSlots) {
  using Signature = std::tuple<void, std::tuple<FxPoolRecord*, int, const FxRecord&, FxKind>>;
  // The list covers the parameters only, so the void return type adds no entry. The pool pointer
  // becomes a 64-bit slot number, and the reference and const are dropped from the record.
  const auto types = raw_detail::Invoker<&fx_function, Signature>::types();
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0], &RawTypeOf<long long>::type());
  EXPECT_EQ(types[1], &RawTypeOf<int>::type());
  EXPECT_EQ(types[2], &RawTypeOf<FxRecord>::type());
  EXPECT_EQ(types[3], &RawTypeOf<FxKind>::type());
}

TEST(RawTypes, ConcurrentFirstUseBuildsOneDescription) {
  // Each thread writes only its own element, and the results are read after all threads are
  // joined, so the vector needs no lock.
  std::vector<const RawType*> seen(8);
  std::vector<std::thread> threads;
  // No other test in this file names this nested array type, so its first use here falls to the
  // threads, which may all try to build it at once.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = &RawTypeOf<std::array<std::array<short, 7>, 3>>::type(); });
  for (std::thread& t : threads) t.join();
  // All threads must have received the same address, and the description behind it must be
  // complete at both levels.
  for (const RawType* type : seen) {
    EXPECT_EQ(type, seen[0]);
    EXPECT_EQ(type->count, 3u);
    EXPECT_EQ(type->element->count, 7u);
  }
}
