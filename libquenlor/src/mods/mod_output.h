// libquenlor/src/mods/mod_output.h: how much one mod may print in a second, and when it floods.
#pragma once
#include <cstdint>

namespace quenlor {
// What one mod may write in a second (its tag and line feeds included); past it, its lines are
// dropped until the second is over.
constexpr std::uint64_t MOD_OUTPUT_BYTES = 65536;
constexpr std::uint64_t MOD_OUTPUT_LINES = 256;
// A mod that asks for this many times its cap within one second floods, and is stopped.
constexpr std::uint64_t MOD_OUTPUT_FLOOD = 256;

enum class ModOutputVerdict : std::uint8_t { write, drop_first, drop, flood };

// One mod's account of the current second.
struct ModOutputMeter {
  bool counting = false;
  std::int64_t window_ns = 0;                      // when the second began
  std::uint64_t bytes = 0, lines = 0;              // written in it
  std::uint64_t asked_bytes = 0, asked_lines = 0;  // asked for in it, written or not
  bool dropping = false;
};

// Counts a write of `bytes` in `lines` at `now_ns`: write it, drop it (drop_first for the first
// drop of the second, which the caller says once), or the mod floods.
ModOutputVerdict mod_output_take(ModOutputMeter& meter, std::int64_t now_ns, std::uint64_t bytes,
                                 std::uint64_t lines);
}  // namespace quenlor
