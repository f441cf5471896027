// port/platform/fuzz/fuzz_reflect.h: the fuzzer's ways through the reflection layer: random writes of game
// values by path, random calls of game functions, and the hook drill; every value travels as text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/fuzz/fuzz.h"
#include "libquenlor/src/raw/raw.h"

namespace qv {
// A value as the macros carry it: its kind letter ("i", "e", "f", "b", "n", "s") and its text.
struct FuzzValueText {
  char kind = 'i';
  std::string text;
};

// A random value for a leaf of `type` within `range` (narrowed by the type's own bounds); nothing
// when the range holds none.
std::optional<FuzzValueText> fuzz_make_value(quenlor::FuzzRandom& random, const quenlor::RawType& type,
                                             quenlor::RawRange range);
// A value text read back by its kind letter; nothing when it does not parse.
std::optional<quenlor::RawValue> fuzz_read_value(char kind, std::string_view text);

// The "raw" and "call" macros' choose and run operations.
std::optional<std::string> fuzz_raw_choose(quenlor::FuzzRandom& random);
bool fuzz_raw_run(const std::string& arguments);
std::optional<std::string> fuzz_call_choose(quenlor::FuzzRandom& random);
bool fuzz_call_run(const std::string& arguments);

// The hook drill: counts of calls seen per hook and a rate per 10000 calls, and its dispatcher.
struct FuzzHookDrill {
  quenlor::FuzzRandom random;
  std::int32_t rate = 0;
  std::vector<std::uint64_t> seen;
};
const quenlor::RawCallResult* fuzz_hook_dispatch(void* drill, quenlor::RawHookCall& call);
}  // namespace qv
