// libquenlor/src/raw/raw_leaves.h: hand-built leaf, array and struct descriptions, for tables kept outside RawTypeOf.
#pragma once
#include "libquenlor/src/raw/raw_types.h"

namespace quenlor {
// An integer leaf of T's storage range, named "signed" or "unsigned".
template <typename T>
constexpr RawType raw_integer_type() {
  return raw_detail::integer_type<T>();
}

// An enumeration or flags leaf stored as T.
template <typename T>
constexpr RawType raw_enumeration_type(RawKind kind, std::string_view name, std::span<const RawEnumerator> enumerators) {
  RawType type = raw_detail::integer_type<T>();
  type.kind = kind;
  type.name = name;
  type.enumerators = enumerators;
  return type;
}

inline constexpr RawType raw_number_type() { return raw_detail::number_type(); }
inline constexpr RawType raw_boolean_type() { return raw_detail::boolean_type(); }

template <std::uint64_t N>
constexpr RawType raw_string_type() {
  return raw_detail::string_type<N>();
}

// An array of `count` elements of T, described by `element`.
template <typename T>
constexpr RawType raw_array_type(const RawType* element, std::uint64_t count) {
  RawType type;
  type.kind = RawKind::array;
  type.name = "array";
  type.element = element;
  type.count = count;
  type.element_at = raw_detail::element_at<T*>;
  return type;
}

inline constexpr RawType raw_struct_type(std::string_view name, std::span<const RawField> fields) {
  return raw_detail::struct_type(name, fields);
}
}  // namespace quenlor
