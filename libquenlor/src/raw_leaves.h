// libquenlor/src/raw_leaves.h: load and store of the raw layer's leaf types, for the tables that describe game data.
#pragma once
#include <cstring>
#include <limits>
#include <type_traits>

#include "libquenlor/src/raw.h"

namespace quenlor {
template <typename T>
RawValue raw_load_integer(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return static_cast<std::int64_t>(value);
}

template <typename T>
void raw_store_integer(void* address, const RawValue& value) {
  const T narrowed = static_cast<T>(std::get<std::int64_t>(value));
  std::memcpy(address, &narrowed, sizeof narrowed);
}

inline RawValue raw_load_float(const void* address) {
  float value;
  std::memcpy(&value, address, sizeof value);
  return static_cast<double>(value);
}

inline void raw_store_float(void* address, const RawValue& value) {
  const float narrowed = static_cast<float>(std::get<double>(value));
  std::memcpy(address, &narrowed, sizeof narrowed);
}

inline RawValue raw_load_boolean(const void* address) { return *static_cast<const unsigned char*>(address) != 0; }

inline void raw_store_boolean(void* address, const RawValue& value) {
  *static_cast<unsigned char*>(address) = std::get<bool>(value) ? 1 : 0;
}

// A char array of N bytes: read up to the first NUL or N bytes; written zero-filled.
template <std::uint64_t N>
RawValue raw_load_string(const void* address) {
  const char* text = static_cast<const char*>(address);
  return std::string(text, strnlen(text, N));
}

template <std::uint64_t N>
void raw_store_string(void* address, const RawValue& value) {
  const std::string& text = std::get<std::string>(value);
  std::memset(address, 0, N);
  std::memcpy(address, text.data(), std::min<std::size_t>(text.size(), N));
}

// An integer leaf of T's storage range, named "signed" or "unsigned".
template <typename T>
constexpr RawType raw_integer_type() {
  RawType type;
  type.kind = RawKind::integer;
  type.name = std::is_signed_v<T> ? "signed" : "unsigned";
  type.min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  // An unsigned 64-bit value stores at most what a raw integer holds.
  type.max = std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(std::numeric_limits<T>::max());
  type.load = raw_load_integer<T>;
  type.store = raw_store_integer<T>;
  return type;
}

// An enumeration or flags leaf stored as T.
template <typename T>
constexpr RawType raw_enumeration_type(RawKind kind, std::string_view name, std::span<const RawEnumerator> enumerators) {
  RawType type = raw_integer_type<T>();
  type.kind = kind;
  type.name = name;
  type.enumerators = enumerators;
  return type;
}

inline constexpr RawType raw_leaf_type(RawKind kind, std::string_view name, RawValue (*load)(const void*),
                                       void (*store)(void*, const RawValue&)) {
  RawType type;
  type.kind = kind;
  type.name = name;
  type.load = load;
  type.store = store;
  return type;
}

inline constexpr RawType raw_number_type() {
  return raw_leaf_type(RawKind::number, "number", raw_load_float, raw_store_float);
}

inline constexpr RawType raw_boolean_type() {
  return raw_leaf_type(RawKind::boolean, "boolean", raw_load_boolean, raw_store_boolean);
}

template <std::uint64_t N>
constexpr RawType raw_string_type() {
  RawType type = raw_leaf_type(RawKind::string, "string", raw_load_string<N>, raw_store_string<N>);
  type.count = N;
  return type;
}

// An array of `count` elements of T, described by `element`.
template <typename T>
constexpr RawType raw_array_type(const RawType* element, std::uint64_t count) {
  RawType type;
  type.kind = RawKind::array;
  type.name = "array";
  type.element = element;
  type.count = count;
  type.element_at = [](void* array, std::uint64_t index) -> void* { return static_cast<T*>(array) + index; };
  return type;
}

inline constexpr RawType raw_struct_type(std::string_view name, std::span<const RawField> fields) {
  RawType type;
  type.kind = RawKind::structure;
  type.name = name;
  type.fields = fields;
  return type;
}
}  // namespace quenlor
