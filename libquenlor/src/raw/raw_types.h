// libquenlor/src/raw/raw_types.h: one shared raw description per C++ type, built on first use from row tables.
//
// `RawTypeOf<T>::type()` gives the description of T: the leaves (integers, boolean, number, texts),
// every array, narrow enumeration storage, and the enumerations and structs that row tables declare
// (their fields built by `raw_field`).
// Each description is a function-local static, so first use from any thread is safe and later uses
// see the same address.
#pragma once
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "libquenlor/src/raw/raw.h"

// An enumeration kept in a narrower integer (src/game/session/enum_storage.h).
template <typename E, typename Storage>
struct QvEnumStorage;

namespace quenlor {
template <typename T, typename = void>
struct RawTypeOf;  // specialised per described type; an undescribed type does not compile

// A record the game keeps in a fixed pool: a pointer to one crosses as its slot index. A pool's
// specialisation is std::true_type with `static T* first()` and `static constexpr std::uint64_t count`.
template <typename T>
struct RawPoolRecord : std::false_type {};

namespace raw_detail {
template <typename T>
RawValue load_integer(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return static_cast<std::int64_t>(value);
}

// Takes the value before touching memory: a value of another alternative throws and writes nothing.
template <typename T>
void store_integer(void* address, const RawValue& value) {
  const T narrowed = static_cast<T>(std::get<std::int64_t>(value));
  std::memcpy(address, &narrowed, sizeof narrowed);
}

template <typename T>
RawValue load_number(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return static_cast<double>(value);
}

template <typename T>
void store_number(void* address, const RawValue& value) {
  const T narrowed = static_cast<T>(std::get<double>(value));
  std::memcpy(address, &narrowed, sizeof narrowed);
}

inline RawValue load_boolean(const void* address) { return *static_cast<const unsigned char*>(address) != 0; }

inline void store_boolean(void* address, const RawValue& value) {
  *static_cast<unsigned char*>(address) = std::get<bool>(value) ? 1 : 0;
}

// A char array of N bytes: read up to the first zero byte or N bytes; written zero-filled.
template <std::uint64_t N>
RawValue load_string(const void* address) {
  const char* text = static_cast<const char*>(address);
  return std::string(text, strnlen(text, N));
}

template <std::uint64_t N>
void store_string(void* address, const RawValue& value) {
  const std::string& text = std::get<std::string>(value);
  std::memset(address, 0, N);
  std::memcpy(address, text.data(), std::min<std::size_t>(text.size(), N));
}

template <typename T>
constexpr RawType integer_type() {
  RawType type;
  type.kind = RawKind::integer;
  type.name = std::is_signed_v<T> ? "signed" : "unsigned";
  type.min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  // Every integer crosses as a signed 64-bit value, so an unsigned 64-bit one stores at most its maximum.
  type.max = std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(std::numeric_limits<T>::max());
  type.load = load_integer<T>;
  type.store = store_integer<T>;
  return type;
}

// A boolean, number or text leaf: no range of its own.
constexpr RawType plain_leaf_type(RawKind kind, std::string_view name, RawValue (*load)(const void*),
                                  void (*store)(void*, const RawValue&), std::uint64_t count = 0) {
  RawType type;
  type.kind = kind;
  type.name = name;
  type.min = type.max = 0;
  type.count = count;
  type.load = load;
  type.store = store;
  return type;
}

constexpr RawType boolean_type() { return plain_leaf_type(RawKind::boolean, "boolean", load_boolean, store_boolean); }

constexpr RawType number_type() {
  return plain_leaf_type(RawKind::number, "number", load_number<float>, store_number<float>);
}

template <std::uint64_t N>
constexpr RawType string_type() {
  return plain_leaf_type(RawKind::string, "string", load_string<N>, store_string<N>, N);
}

// The address of element `index` of an array of type A; the caller has tested the index.
template <typename A>
void* element_at(void* array, std::uint64_t index) {
  using Element = std::remove_reference_t<decltype(std::declval<A&>()[0])>;
  return static_cast<Element*>(array) + index;
}

template <typename A, typename Element, std::uint64_t N>
RawType array_type() {
  RawType type;
  type.kind = RawKind::array;
  type.name = "array";
  type.min = type.max = 0;
  type.element = &RawTypeOf<Element>::type();
  type.count = N;
  type.element_at = element_at<A>;
  return type;
}

template <typename E, typename Storage>
RawValue load_enum(const void* address) {
  return load_integer<Storage>(address);
}

template <typename E, typename Storage>
void store_enum(void* address, const RawValue& value) {
  store_integer<Storage>(address, value);
}

template <typename E, typename Storage>
RawType enum_type(RawKind kind, std::string_view name, std::span<const RawEnumerator> rows) {
  RawType type = integer_type<Storage>();
  type.kind = kind;
  type.name = name;
  type.enumerators = rows;
  type.load = load_enum<E, Storage>;
  type.store = store_enum<E, Storage>;
  return type;
}

constexpr RawType struct_type(std::string_view name, std::span<const RawField> fields) {
  RawType type;
  type.kind = RawKind::structure;
  type.name = name;
  type.min = type.max = 0;
  type.fields = fields;
  return type;
}

}  // namespace raw_detail

// The leaves: one description per basic type.
template <typename T>
struct RawTypeOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  // signed char shares char's description, and long long is the 64-bit leaf of either spelling.
  using Leaf = std::conditional_t<
      std::is_same_v<T, signed char>, char,
      std::conditional_t<sizeof(T) == 8, std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>, T>>;
  static const RawType& type() {
    if constexpr (!std::is_same_v<Leaf, T>) {
      return RawTypeOf<Leaf>::type();
    } else {
      static const RawType description = raw_detail::integer_type<T>();
      return description;
    }
  }
};

template <>
struct RawTypeOf<bool> {
  static const RawType& type() {
    static const RawType description = raw_detail::boolean_type();
    return description;
  }
};

template <>
struct RawTypeOf<float> {
  static const RawType& type() {
    static const RawType description = raw_detail::number_type();
    return description;
  }
};

// A fixed array of char is a text of that many bytes, terminator included.
template <std::size_t N>
struct RawTypeOf<char[N]> {
  static const RawType& type() {
    static const RawType description = raw_detail::string_type<N>();
    return description;
  }
};

template <typename Element, std::size_t N>
struct RawTypeOf<Element[N], std::enable_if_t<!std::is_same_v<Element, char>>> {
  static const RawType& type() {
    static const RawType description = raw_detail::array_type<Element[N], Element, N>();
    return description;
  }
};

template <typename Element, std::size_t N>
struct RawTypeOf<std::array<Element, N>> {
  static const RawType& type() {
    static const RawType description = raw_detail::array_type<std::array<Element, N>, Element, N>();
    return description;
  }
};

// The enumeration's name and rows over the narrow storage's range and converters; kept flags if the
// enumeration is flags, else an enumeration.
template <typename E, typename Storage>
struct RawTypeOf<QvEnumStorage<E, Storage>> {
  static_assert(sizeof(QvEnumStorage<E, Storage>) == sizeof(Storage));
  static const RawType& type() {
    static const RawType description = [] {
      const RawType& full = RawTypeOf<E>::type();
      return raw_detail::enum_type<E, Storage>(full.kind == RawKind::flags ? RawKind::flags : RawKind::enumeration,
                                               full.name, full.enumerators);
    }();
    return description;
  }
};

namespace raw_detail {
// The record a pointer or reference points at, or void when T is neither.
template <typename T>
using pointee_t = std::conditional_t<
    std::is_reference_v<T>, std::remove_cvref_t<T>,
    std::conditional_t<std::is_pointer_v<T>, std::remove_cv_t<std::remove_pointer_t<T>>, void>>;

// A pointer or reference to a record of one of the game's pools: it crosses as a slot index.
template <typename T>
constexpr bool is_slot() {
  if constexpr (std::is_void_v<pointee_t<T>>) {
    return false;
  } else {
    return RawPoolRecord<pointee_t<T>>::value;
  }
}

// The type a pointer or reference parameter's description is taken from.
template <typename T>
const RawType& param_type() {
  if constexpr (is_slot<T>()) {
    return RawTypeOf<long long>::type();  // a pool record crosses as its slot index
  } else if constexpr (!std::is_void_v<pointee_t<T>>) {
    return RawTypeOf<pointee_t<T>>::type();
  } else {
    return RawTypeOf<std::remove_cv_t<T>>::type();
  }
}

// What an invoker keeps a parameter in: a slot index, an owned copy of a struct, or the value.
template <typename T>
using local_t = std::conditional_t<is_slot<T>(), long long,
                                   std::conditional_t<std::is_void_v<pointee_t<T>>, std::remove_cv_t<T>, pointee_t<T>>>;

// The argument formed from a local: a slot as its record (null when negative), a copy by address or
// reference, a value unchanged. Nothing is checked here: the checks ran before.
template <typename T>
T pass(local_t<T>& local) {
  if constexpr (is_slot<T>()) {
    using Pool = RawPoolRecord<pointee_t<T>>;
    if constexpr (std::is_pointer_v<T>) {
      return local < 0 ? nullptr : Pool::first() + local;
    } else {
      return Pool::first()[local];
    }
  } else if constexpr (std::is_pointer_v<T>) {
    return &local;
  } else {
    return local;
  }
}

// The slot of a record in its pool, or -1 for a null pointer or any address outside the pool.
template <typename Record>
long long slot_of(const Record* record) {
  using Pool = RawPoolRecord<std::remove_cv_t<Record>>;
  const auto at = reinterpret_cast<std::uintptr_t>(record);
  const auto first = reinterpret_cast<std::uintptr_t>(Pool::first());
  if (record == nullptr || at < first || at >= first + Pool::count * sizeof(Record)) return -1;
  return static_cast<long long>((at - first) / sizeof(Record));
}

// The result's description: none, a slot index for a pool record, else the returned type's.
template <typename R>
const RawType* result_type() {
  if constexpr (std::is_void_v<R>) {
    return nullptr;
  } else if constexpr (is_slot<R>()) {
    return &RawTypeOf<long long>::type();
  } else {
    return &RawTypeOf<std::remove_cvref_t<R>>::type();
  }
}

// The result and parameters of a function pointer type.
template <typename F>
struct SignatureOf;
template <typename R, typename... Args>
struct SignatureOf<R (*)(Args...)> {
  using type = std::tuple<R, std::tuple<Args...>>;
};
template <typename R, typename... Args>
struct SignatureOf<R (*)(Args...) noexcept> {
  using type = std::tuple<R, std::tuple<Args...>>;
};
template <auto Function>
using signature_t = typename SignatureOf<decltype(Function)>::type;

template <auto Function, typename R, typename... Args, std::uint64_t... I>
void invoke_with(RawCallSite& site, std::integer_sequence<std::uint64_t, I...>) {
  std::tuple<local_t<Args>...> locals{};
  (site.take(I, &std::get<I>(locals)), ...);
  if constexpr (std::is_void_v<R>) {
    Function(pass<Args>(std::get<I>(locals))...);
  } else if constexpr (is_slot<R>()) {
    const long long slot = slot_of(Function(pass<Args>(std::get<I>(locals))...));
    site.give(RawTypeOf<long long>::type(), &slot);
  } else if constexpr (std::is_reference_v<R>) {
    const auto& result = Function(pass<Args>(std::get<I>(locals))...);  // read in place
    site.give(*result_type<R>(), &result);
  } else {
    const R result = Function(pass<Args>(std::get<I>(locals))...);
    site.give(*result_type<R>(), &result);
  }
  (site.give_param(I, &std::get<I>(locals)), ...);
}

template <auto Function, typename Signature = signature_t<Function>>
struct Invoker;

template <auto Function, typename R, typename... Args>
struct Invoker<Function, std::tuple<R, std::tuple<Args...>>> {
  // One description per parameter, in order; builds those not yet built.
  static std::array<const RawType*, sizeof...(Args)> types() { return {&param_type<Args>()...}; }
  // Takes the checked values in parameter order, calls the function, gives its result and then
  // every parameter that is given back.
  static void invoke(RawCallSite& site) {
    invoke_with<Function, R, Args...>(site, std::make_integer_sequence<std::uint64_t, sizeof...(Args)>{});
  }
};

// A routine of the current actor or effect run on a given record: `Bound` makes the record current
// for the call and puts the previous one back on every way out.
template <auto Routine, typename Bound, typename Signature = signature_t<Routine>>
struct OnSubject;

template <auto Routine, typename Bound, typename R, typename... Args>
struct OnSubject<Routine, Bound, std::tuple<R, std::tuple<Args...>>> {
  static R call(typename Bound::Record* subject, Args... args) {
    Bound bound(subject);
    return Routine(args...);
  }
};
}  // namespace raw_detail

// The constant listing of one parameter: everything but its type, which the declaration gives, or
// `as` where the game declares a plain integer that holds an enumeration of the same storage.
struct RawParamListing {
  std::string_view name;
  RawLimits limits;
  std::uint8_t direction = RAW_IN;
  std::string_view (*check)(std::int64_t value) = nullptr;
  bool nil_for_none = false;
  const RawType& (*as)() = nullptr;
  bool (*also_takes)(std::int64_t value) = nullptr;
};

// The listing of a function as a whole.
struct RawFunctionListing {
  std::uint8_t mode = RAW_CHANGES_STATE;
  std::string_view doc;
  std::string_view (*check)(std::span<const RawValue> values) = nullptr;
};

constexpr RawParamListing raw_row(std::string_view name, RawLimits limits = {},
                                  std::string_view (*check)(std::int64_t) = nullptr,
                                  std::uint8_t direction = RAW_IN) {
  return RawParamListing{name, limits, direction, check, false};
}

// A row whose integer is checked as the enumeration E: only E's values pass.
template <typename E>
constexpr RawParamListing raw_as(RawParamListing row) {
  row.as = &RawTypeOf<E>::type;
  return row;
}

// A row whose enumeration names only some of the values the game takes: `more` takes the others,
// and the definitions file keeps the enumeration's name.
constexpr RawParamListing raw_also(RawParamListing row, bool (*more)(std::int64_t value)) {
  row.also_takes = more;
  return row;
}

template <typename... Rows>
constexpr std::array<RawParamListing, sizeof...(Rows)> raw_rows(Rows... rows) {
  return {rows...};
}

// The description of `Function` from its listings. A slot parameter gets its listing's range pulled
// into the pool bound by bound (never reordered), or the whole pool, always in force; every other
// parameter keeps its listing as it stands. Writes the instance's own parameter array each time.
template <auto Function, std::size_t N>
RawFunction raw_function(std::string_view name, const std::array<RawParamListing, N>& listings,
                         RawFunctionListing listing) {
  using Signature = raw_detail::signature_t<Function>;
  using Result = std::tuple_element_t<0, Signature>;
  using Params = std::tuple_element_t<1, Signature>;
  static_assert(std::tuple_size_v<Params> == N, "a listing has another count of rows than the function's parameters");
  using Call = raw_detail::Invoker<Function>;
  RawFunction function;
  function.name = name;
  if constexpr (N > 0) {
    static RawParam described[N];
    const auto types = Call::types();
    constexpr auto slot_counts = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<std::uint64_t, N>{[] {
        using T = std::tuple_element_t<I, Params>;
        if constexpr (raw_detail::is_slot<T>()) {
          return static_cast<std::uint64_t>(RawPoolRecord<raw_detail::pointee_t<T>>::count);
        } else {
          return std::uint64_t{0};
        }
      }()...};
    }(std::make_index_sequence<N>{});
    for (std::size_t i = 0; i < N; ++i) {
      const RawParamListing& row = listings[i];
      RawLimits limits = row.limits;
      if (slot_counts[i] > 0) {
        const std::int64_t last = static_cast<std::int64_t>(slot_counts[i]) - 1;
        limits.range.min = limits.has_range && limits.range.min > 0 ? limits.range.min : 0;
        limits.range.max = limits.has_range && limits.range.max < last ? limits.range.max : last;
        limits.has_range = true;
      }
      const RawType* type = types[i];
      if (row.as) {
        // Only over an integer of the very storage: the store writes the declared width.
        const RawType& as = row.as();
        if (type->kind != RawKind::integer || as.min != type->min || as.max != type->max) {
          std::fprintf(stderr, "[raw layer] %.*s(%.*s): the listed enumeration is stored otherwise than declared\n",
                       static_cast<int>(name.size()), name.data(), static_cast<int>(row.name.size()), row.name.data());
          std::abort();
        }
        type = &as;
      }
      described[i] = RawParam{row.name,         type,          limits, row.direction, row.check,
                              row.nil_for_none, row.also_takes};
    }
    function.params = std::span<const RawParam>(described, N);
  }
  function.result = raw_detail::result_type<Result>();
  function.result_nil_for_none = raw_detail::is_slot<Result>();
  function.mode = listing.mode;
  function.doc = listing.doc;
  function.invoke = Call::invoke;
  function.check = listing.check;
  return function;
}

// One field of S, named by a stateless selector of one member; its type from the member's declaration.
template <typename S, typename Selector>
RawField raw_field(std::string_view name, RawLimits limits) {
  static_assert(std::is_empty_v<Selector> && std::is_default_constructible_v<Selector>);
  using Member = std::remove_reference_t<decltype(Selector{}(std::declval<S&>()))>;
  return RawField{name, &RawTypeOf<std::remove_cv_t<Member>>::type(),
                  [](void* structure) -> void* {
                    return const_cast<void*>(static_cast<const void*>(&Selector{}(*static_cast<S*>(structure))));
                  },
                  limits};
}

// One entry of a raw layer: the global at `Global`, described by its declared type.
template <auto* Global>
RawGlobal raw_global(std::string_view name, RawLimits limits) {
  using Declared = std::remove_cv_t<std::remove_pointer_t<decltype(Global)>>;
  return RawGlobal{name, &RawTypeOf<Declared>::type(), [] { return static_cast<void*>(Global); }, limits};
}

// How a type stores its sign: an enumeration by its storage, anything else not being arithmetic unsigned.
template <typename T>
constexpr bool raw_signed_storage() {
  using Bare = std::remove_all_extents_t<T>;
  if constexpr (std::is_enum_v<Bare>) {
    return std::is_signed_v<std::underlying_type_t<Bare>>;
  } else {
    return std::is_signed_v<Bare>;
  }
}

// raw_field, after checking that the game declares the member with the row's width and signedness.
template <typename S, typename Selector, typename Expected>
RawField raw_checked_field(std::string_view name, RawLimits limits) {
  using Member = std::remove_reference_t<decltype(Selector{}(std::declval<S&>()))>;
  static_assert(sizeof(Member) == sizeof(Expected), "a described member has another width");
  static_assert(raw_signed_storage<Member>() == raw_signed_storage<Expected>(),
                "a described member has another signedness");
  return raw_field<S, Selector>(name, limits);
}

// Limits of a row: no limits, a range (with a note), a read-only reason (with a note), or both.
inline constexpr RawLimits raw_no_limits{};
constexpr RawLimits raw_range(std::int64_t min, std::int64_t max, std::string_view note = {}) {
  return RawLimits{{min, max}, true, {}, note};
}
constexpr RawLimits raw_read_only(std::string_view reason, std::string_view note = {}) {
  return RawLimits{{}, false, reason, note};
}
// A world coordinate, offset or distance: the map is 200000 units across, and the game's distance
// and overlap arithmetic adds and subtracts such values in 32 bits, which holds within this span.
constexpr RawLimits raw_world_span() {
  return raw_range(-1048576, 1048576, "A world coordinate or distance; the map is 200000 units across.");
}
// An attack, defense or power in the damage arithmetic: ten times it is a damage component's
// attack, defense or power, and the game squares an attack in 32 bits.
constexpr RawLimits raw_combat_value() {
  return raw_range(0, 3276,
                   "Ten times it is a damage component's attack, defense or power, which the game "
                   "squares in 32 bits.");
}
// A range kept for the definitions file on a field that is read-only all the same.
constexpr RawLimits raw_range_read_only(std::int64_t min, std::int64_t max, std::string_view reason,
                                        std::string_view note) {
  return RawLimits{{min, max}, true, reason, note};
}
constexpr RawLimits raw_note(std::string_view note) { return RawLimits{{}, false, {}, note}; }
}  // namespace quenlor

// Row tables (the .def files under generated/) expand through these, once into declarations of the
// descriptions and once into their definitions:
//   QV_RAW_STRUCT_BEGIN(S) QV_RAW_FIELD(member, Expected, limits)... QV_RAW_STRUCT_END(S)
//   QV_RAW_ENUM_BEGIN(E, kind, Storage) QV_RAW_ENUMERATOR(name)... QV_RAW_ENUM_END(E)
// A field row names the member's width and signedness as the game must declare them; an enumerator
// row names the enumerator itself, so names and values cannot drift.
// Names one member of whatever record it is given, as a stateless selector type.
#define QV_RAW_MEMBER(member) decltype([](auto& s) -> auto& { return s.member; })
#define QV_RAW_DECLARE(S)     \
  template <>                        \
  struct quenlor::RawTypeOf<S> {     \
    static const quenlor::RawType& type(); \
  };
#define QV_RAW_DEFINE_STRUCT_BEGIN(S)                 \
  const quenlor::RawType& quenlor::RawTypeOf<S>::type() { \
    using Self = S;                                  \
    static const quenlor::RawField fields[] = {
#define QV_RAW_DEFINE_FIELD(member, Expected, limits) \
  quenlor::raw_checked_field<Self, QV_RAW_MEMBER(member), Expected>(#member, limits),
#define QV_RAW_DEFINE_STRUCT_END(S)                                                   \
  }                                                                                 \
  ;                                                                                 \
  static const quenlor::RawType description = quenlor::raw_detail::struct_type(#S, fields); \
  return description;                                                               \
  }
#define QV_RAW_DEFINE_ENUM_BEGIN(E, kind, Storage)                                              \
  const quenlor::RawType& quenlor::RawTypeOf<E>::type() {                                      \
    using Self = E;                                                                            \
    using SelfStorage = Storage;                                                               \
    static_assert(std::is_same_v<std::underlying_type_t<E>, Storage>, #E " has another storage"); \
    constexpr quenlor::RawKind self_kind = quenlor::RawKind::kind;                                 \
    static constexpr quenlor::RawEnumerator rows[] = {
#define QV_RAW_DEFINE_ENUMERATOR(name) {#name, static_cast<std::int64_t>(Self::name)},
#define QV_RAW_DEFINE_ENUM_END(E)                                                                  \
  }                                                                                              \
  ;                                                                                              \
  static const quenlor::RawType description =                                                    \
      quenlor::raw_detail::enum_type<Self, SelfStorage>(self_kind, #E, rows);                    \
  return description;                                                                            \
  }
