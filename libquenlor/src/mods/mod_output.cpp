// libquenlor/src/mods/mod_output.cpp: mods' lines on standard output: printable, tagged and capped.
#include "libquenlor/src/mods/mod_output.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
constexpr std::int64_t SECOND_NS = 1000000000;
// What printing costs a mod from its instruction budget: one instruction for each full 64 bytes,
// plus one for the call.
constexpr std::int64_t BYTES_PER_INSTRUCTION = 64;
// The host's own lines about a mod carry its texts (an error with its traceback); one stays short.
constexpr std::size_t LOG_TEXT_BYTES = 8192;
constexpr std::size_t LOG_TEXT_LINES = 64;

const std::string& flood_text() {
  // Built once, at the first call, from the same constants the meter uses.
  static const std::string text = "over its output limit (" + std::to_string(MOD_OUTPUT_BYTES) +
                                  " bytes or " + std::to_string(MOD_OUTPUT_LINES) +
                                  " lines a second)";
  return text;
}

const std::string& drop_text() {
  static const std::string text =
      "output over " + std::to_string(MOD_OUTPUT_BYTES) + " bytes or " +
      std::to_string(MOD_OUTPUT_LINES) +
      " lines a second; its lines are dropped for the rest of this second";
  return text;
}

// The id comes from mod.json or the folder's name, so it is made printable like the text itself.
std::string tag_of(const Mod& mod) { return "[" + printable_text(mod.id) + "] "; }

// One output line per line of the text, each under the tag, in one write.
void write_lines(std::string_view tag, std::string_view text) {
  std::string out;
  // The last piece is written even when empty: "" gives one tagged line and "a\n" gives two. emit
  // counts lines the same way, as line feeds plus one.
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    out += tag;
    out +=
        printable_text(text.substr(begin, end == std::string_view::npos ? end : end - begin), true);
    out += '\n';
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Sent on at once, since stdout going to a pipe or a file would otherwise hold lines back until
  // its buffer fills.
  std::fflush(stdout);
}

// At most LOG_TEXT_BYTES and LOG_TEXT_LINES of the text, saying how much was cut.
std::string cut_for_log(std::string_view text) {
  std::string_view shown = text.substr(0, LOG_TEXT_BYTES);
  std::size_t newlines = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Cuts before the 64th line feed, which leaves 64 lines. A text of 10000 bytes without line
    // feeds is cut at 8192 and ends in "(1808 more bytes)".
    if (shown[i] == '\n' && ++newlines == LOG_TEXT_LINES) {
      shown = shown.substr(0, i);
      break;
    }
  }
  std::string cut(shown);
  if (shown.size() < text.size())
    cut += " ... (" + std::to_string(text.size() - shown.size()) + " more bytes)";
  return cut;
}

// The mod's own line of `parts` joined by tabs.
void emit(lua_State* lua, std::span<const std::string_view> parts) {
  Mod& mod = mod_of(lua);
  // A stopped mod that catches the error with pcall meets it again at its next print.
  if (const std::string_view stop = mod_stop_text(mod); !stop.empty())
    luaL_error(lua, "%s", std::string(stop).c_str());
  // The tabs between the parts; the test for none keeps the unsigned subtraction from wrapping.
  std::uint64_t size = parts.empty() ? 0 : parts.size() - 1;
  std::uint64_t lines = 1;
  for (const std::string_view part : parts) {
    size += part.size();
    lines += static_cast<std::uint64_t>(std::count(part.begin(), part.end(), '\n'));
  }
  // Charged before the verdict, so lines that are dropped cost as much as lines that are written.
  mod_spend_instructions(lua, static_cast<std::int64_t>(size / BYTES_PER_INSTRUCTION) + 1);
  const std::string tag = tag_of(mod);
  // Each line also carries the tag and a line feed: 10 bytes in one line under a tag of 6 count as
  // 17.
  const std::uint64_t bytes = size + lines * (tag.size() + 1);
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - mod.started)
                                  .count();
  switch (mod_output_take(mod.output, now_ns, bytes, lines)) {
    case ModOutputVerdict::write: {
      std::string text;
      text.reserve(static_cast<std::size_t>(size));
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '\t';
        text += parts[i];
      }
      write_lines(tag, text);
      return;
    }
    case ModOutputVerdict::drop_first:
      write_lines(tag, drop_text());
      return;
    case ModOutputVerdict::drop:
      return;
    case ModOutputVerdict::flood:
      // Outside a run (a finalizer while the state closes) there is no run to stop.
      if (mod.run_depth == 0) return;
      // Must come before the error below, which takes its text from mod_stop_text.
      mod.host->fail(mod, flood_text());
      luaL_error(lua, "%s", std::string(mod_stop_text(mod)).c_str());
  }
}
}  // namespace

ModOutputVerdict mod_output_take(ModOutputMeter& meter, std::int64_t now_ns, std::uint64_t bytes,
                                 std::uint64_t lines) {
  // The second starts at the first write after the last one ran out, not on a fixed beat: begun at
  // 5.0 s, it still covers a write at 5.9 s, and one at 6.0 s starts afresh.
  if (!meter.counting || now_ns - meter.window_ns >= SECOND_NS) {
    meter = ModOutputMeter{};
    meter.counting = true;
    meter.window_ns = now_ns;
  }
  meter.asked_bytes += bytes;
  meter.asked_lines += lines;
  // Tested before `dropping`, so dropped writes still add up to a flood: past 16777216 bytes or
  // 65536 lines asked for in one second.
  if (meter.asked_bytes > MOD_OUTPUT_BYTES * MOD_OUTPUT_FLOOD ||
      meter.asked_lines > MOD_OUTPUT_LINES * MOD_OUTPUT_FLOOD)
    return ModOutputVerdict::flood;
  if (meter.dropping) return ModOutputVerdict::drop;
  // With 65000 bytes written, a write of 1000 would make 66000 and is dropped. From then on even a
  // write of 10 bytes is dropped until the second ends, so no later line appears after a gap.
  if (meter.bytes + bytes > MOD_OUTPUT_BYTES || meter.lines + lines > MOD_OUTPUT_LINES) {
    meter.dropping = true;
    return ModOutputVerdict::drop_first;
  }
  meter.bytes += bytes;
  meter.lines += lines;
  return ModOutputVerdict::write;
}

// The host's own lines do not pass through emit, so they are neither metered nor charged;
// cut_for_log alone bounds them.
void log_mod(const Mod& mod, std::string_view text) { write_lines(tag_of(mod), cut_for_log(text)); }

void log_mods(std::string_view text) {
  const std::string line = "[mods] " + printable_text(cut_for_log(text)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int mod_print(lua_State* lua) {
  const int count = lua_gettop(lua);
  // Each luaL_tolstring below leaves its string on the stack. That keeps the strings alive while
  // `parts` points into them, and needs one slot for each value.
  luaL_checkstack(lua, count, "too many values to print");
  std::vector<std::string_view> parts;
  parts.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    std::size_t size = 0;
    const char* text = luaL_tolstring(lua, i, &size);
    parts.emplace_back(text, size);
  }
  emit(lua, parts);
  return 0;
}

void mod_log(lua_State* lua, std::string_view text) { emit(lua, {&text, 1}); }
}  // namespace quenlor
