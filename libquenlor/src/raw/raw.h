// libquenlor/src/raw/raw.h: the raw layer's descriptions of the game's data and functions, and the value that crosses.
//
// The generated tables fill these records; the raw layer runtime binds them to Lua as qv.raw,
// qv.call and qv.hook and checks every value before the game sees it. Nothing here owns game memory.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct lua_State;

namespace quenlor {
// Integer, boolean, number or byte string, in this order.
using RawValue = std::variant<std::int64_t, bool, double, std::string>;

enum class RawKind : std::uint8_t {
  integer = 0,
  enumeration = 1,
  flags = 2,
  boolean = 3,
  number = 4,  // stored as a 32-bit float
  string = 5,  // a fixed char array
  structure = 6,
  array = 7,
};

// Inclusive; may be empty (min above max).
struct RawRange {
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
};

struct RawLimits {
  RawRange range;
  bool has_range = false;
  std::string_view read_only;  // non-empty: the place may not be written, and why
  std::string_view note;
};

struct RawEnumerator {
  std::string_view name;
  std::int64_t value;
};

struct RawField;

struct RawType {
  RawKind kind = RawKind::integer;
  std::string_view name;
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::span<const RawEnumerator> enumerators;
  std::span<const RawField> fields;
  const RawType* element = nullptr;
  std::uint64_t count = 0;  // array elements, or a string's char-array size with its terminator
  RawValue (*load)(const void* address) = nullptr;
  void (*store)(void* address, const RawValue& value) = nullptr;  // only given a value that fits
  void* (*element_at)(void* array, std::uint64_t index) = nullptr;
};

struct RawField {
  std::string_view name;
  const RawType* type = nullptr;
  void* (*accessor)(void* structure) = nullptr;
  RawLimits limits;
};

struct RawGlobal {
  std::string_view name;
  const RawType* type = nullptr;
  void* (*address)() = nullptr;
  RawLimits limits;
};

// Given by the caller (in), only given back (out), or both.
enum RawDirection : std::uint8_t { RAW_IN = 0, RAW_OUT = 1, RAW_IN_OUT = 2 };

struct RawParam {
  std::string_view name;
  const RawType* type = nullptr;
  RawLimits limits;
  std::uint8_t direction = RAW_IN;
  std::string_view (*check)(std::int64_t value) = nullptr;  // empty when acceptable, else the reason
  bool nil_for_none = false;                                // -1 means none, and is nil in Lua
  // Values past its enumeration's names that the parameter takes all the same (ids the game adds
  // at run time), within the enumeration's storage and the range; the check still runs on them.
  bool (*also_takes)(std::int64_t value) = nullptr;
};

// Where a function may be called: changes state (only directly in on_between_updates), anywhere,
// or runs frames (only directly in on_between_updates).
enum RawMode : std::uint8_t { RAW_CHANGES_STATE = 0, RAW_ANYWHERE = 1, RAW_RUNS_FRAMES = 2 };

struct RawCallSite;

struct RawFunction {
  std::string_view name;
  std::span<const RawParam> params;
  const RawType* result = nullptr;
  bool result_nil_for_none = false;
  std::uint8_t mode = RAW_ANYWHERE;
  std::string_view doc;
  void (*invoke)(RawCallSite& site) = nullptr;
  std::string_view (*check)(std::span<const RawValue> values) = nullptr;
};

// The flattened values of one call, for an invoker.
struct RawCallSite {
  const RawFunction* function = nullptr;
  std::span<const RawValue> values;
  std::vector<RawValue>* results = nullptr;
  std::uint64_t position = 0;

  // Stores parameter i's leaves at the address, unless it is only given back.
  void take(std::uint64_t i, void* address);
  // Appends the leaves of the value at the address to the results.
  void give(const RawType& type, const void* address);
  // Appends parameter i's leaves when it is given back.
  void give_param(std::uint64_t i, const void* address);
};

struct RawCallResult {
  std::string error;  // empty: success
  std::vector<RawValue> values;
};

struct RawCheckedValues {
  std::string error;
  std::vector<RawValue> values;
  bool unchanged = true;
};

// Names the leaf under check, built only when a text needs it.
struct RawLeafName {
  const void* object = nullptr;
  std::string (*text)(const void* object) = nullptr;
  std::string operator()() const { return text(object); }
};

// Which hook kinds an entry opens: watched only, arguments may change, replaceable.
enum RawAllowance : std::uint8_t { RAW_WATCH_ONLY = 0, RAW_ARGUMENTS_MAY_CHANGE = 1, RAW_REPLACEABLE = 2 };
enum class RawHookKind : std::uint8_t { before = 0, after = 1, replace = 2 };

struct RawHook {
  RawFunction function;
  std::uint8_t allowance = RAW_WATCH_ONLY;
  RawParam result_param;  // "result", of the function's result type
};

struct RawHookCall;

// The one slot through which trampolines reach a dispatcher (the mod host, or the fuzzer's drill).
// Trampolines may run on any thread, so every field is an atomic read relaxed; with an owner set, only
// calls on that thread go through the function, with none, calls on every thread do.
// The function gives its answer to a call, or null for a call it does not take. The answer stays
// as it is until the trampoline took it: a dispatcher keeps it where its next call does not reach
// it (the mod host, so that an answer costs no allocation), or in the record's `answer`.
struct RawHookDispatch {
  using Function = const RawCallResult* (*)(void* user, RawHookCall& call);
  std::atomic<Function> function{nullptr};
  std::atomic<void*> user{nullptr};
  std::atomic<std::thread::id> owner{};
};

struct RawLayer {
  std::string_view name, doc;
  std::span<const RawGlobal> globals;
  void (*written)(const RawGlobal& global) = nullptr;  // after each write that was taken, if set
};

struct RawCallLayer {
  std::string_view name, doc;
  std::span<const RawFunction> functions;
  std::uint64_t cost = 1000;
  void (*began)() = nullptr;
  void (*ended)() = nullptr;
  std::uint64_t frames_cost = 1000000;
};

struct RawHookLayer {
  std::string_view name, doc;
  std::span<const RawHook> hooks;
  std::span<std::atomic<std::uint8_t>> active;  // 1 while some running mod has a handler on the hook
  RawHookDispatch* dispatcher = nullptr;
  std::uint64_t cost = 1000;
};

// One firing of a hooked function, made by its trampoline for the duration of the call.
struct RawHookCall {
  const RawHook* hook = nullptr;
  std::uint64_t index = 0;
  std::span<const RawValue> arguments;  // as the game passed them, pool pointers as slot indices
  void (*run_body)(void* context, std::vector<RawValue>& results) = nullptr;
  void* body_context = nullptr;
  std::vector<RawValue> results;  // what the game's own body gave the last time this record ran it
  std::unique_ptr<RawCallResult> answer;  // a dispatcher's answer that it does not keep itself

  // Checked new arguments, or the error; a watch-only hook refuses changed ones.
  RawCallResult check_arguments(std::span<const RawValue> values) const;
  // Runs the game's own body with the values; the result and given-back leaves, also kept in `results`.
  RawCallResult call_game(std::span<const RawValue> values);
  // Checks what a replacement returned against the result and the given-back parameters. A pool
  // result whose `result_param` does not take nil is refused as nil unless the body gave nil.
  RawCallResult check_results(std::span<const RawValue> values) const;
};

// A dispatcher's answer, given back into the game's result and out-parameters.
struct RawHookResults {
  std::span<const RawValue> values;
  std::uint64_t position = 0;
  void take(const RawType& type, void* address);
};

// Leaf checks and conversions.
RawRange raw_intersect(RawRange a, RawRange b);
std::string raw_range_text(RawRange range);
std::string_view raw_expected_phrase(RawKind kind);
std::string raw_leaf_error(const RawType& type, RawRange range, const RawValue& value, RawLeafName name);
RawValue raw_as_kind(const RawType& type, RawValue value);
bool raw_is_leaf(const RawType& type);
std::uint64_t raw_leaves_of(const RawType& type);
bool raw_same_value(const RawValue& a, const RawValue& b);

// Lua side (raw_leaf.cpp).
[[noreturn]] void raw_lua_fail(lua_State* lua, const std::string& text);
void raw_push_value(lua_State* lua, const RawValue& value);
std::optional<RawValue> raw_value_from_lua(lua_State* lua, int index);
void raw_push_table_at(lua_State* lua, std::string_view path);

// qv.raw (raw.cpp).
struct RawRead {
  std::optional<RawValue> value;
  std::string error;
};
void raw_open(lua_State* lua, const RawLayer& layer);
RawRead raw_read(const RawLayer& layer, std::string_view path);
std::string raw_write(const RawLayer& layer, std::string_view path, const RawValue& value);

// qv.call (raw_call.cpp).
void raw_call_open(lua_State* lua, const RawCallLayer& layer);
RawCallResult raw_call(const RawCallLayer& layer, std::string_view name, std::span<const RawValue> values);
RawCheckedValues raw_check_values(std::string_view function, std::span<const RawParam> params,
                                  std::span<const RawValue> values, std::span<const RawValue> previous);
RawCheckedValues raw_check_arguments(const RawFunction& function, std::span<const RawValue> values,
                                     std::span<const RawValue> previous);
void raw_run_checked(const RawFunction& function, std::span<const RawValue> values, std::vector<RawValue>& results);
std::vector<RawValue> raw_arguments_from_lua(lua_State* lua, int first, int count, const RawFunction& function);
void raw_flatten_from_lua(lua_State* lua, int index, const RawFunction& function, const RawParam& param,
                          std::vector<RawValue>& values);
int raw_push_results(lua_State* lua, const RawFunction& function, std::span<const RawValue> values);
int raw_push_arguments(lua_State* lua, const RawFunction& function, std::span<const RawValue> values);
void raw_store_leaves(const RawType& type, void* address, std::span<const RawValue> values, std::uint64_t& position);
void raw_load_leaves(const RawType& type, const void* address, std::vector<RawValue>& values);
std::uint64_t raw_argument_leaves(const RawFunction& function);

// qv.hook (raw_hook.cpp).
void raw_hook_open(lua_State* lua, const RawHookLayer& layer);
// What a trampoline does when its hook's active byte is set: hands the call to the dispatcher when
// it is filled and owned by this thread, and accepts only an answer of the function's shape.
const RawCallResult* raw_hook_fire(const RawHookLayer& layer, RawHookCall& call);
// The same without reading the flag, for a trampoline that read it already. An answer that is not of
// the function's shape (count of values, their alternatives) counts as none. What the dispatcher
// throws reaches the caller, and the trampoline then leaves the body unrun. The answer lasts while the
// record does, and until the dispatcher is called again.
const RawCallResult* raw_hook_dispatch(const RawHookLayer& layer, RawHookCall& call);
// A pool slot as a pointer into the pool of `count` entries; null when outside it.
template <typename T>
T* raw_pool_entry(std::int64_t slot, T* pool, std::uint64_t count) {
  return slot >= 0 && static_cast<std::uint64_t>(slot) < count ? pool + slot : nullptr;
}
// Records the value at stack index 1 (a function, or nil) as the calling mod's handler (mod host).
void mod_set_hook(lua_State* lua, std::uint64_t index, RawHookKind kind);
}  // namespace quenlor
