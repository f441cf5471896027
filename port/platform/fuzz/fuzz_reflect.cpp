// port/platform/fuzz/fuzz_reflect.cpp: the fuzzer's ways through the reflection layer: the "raw" macro
// writes a random value into a random writable game value, the "call" macro calls a random game
// function with random arguments, and the hook drill changes hooked calls' arguments or results.
#include "port/platform/fuzz/fuzz_reflect.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "generated/call_layer.h"
#include "generated/raw_layer.h"

namespace qv {
namespace {
using quenlor::RawKind;
using quenlor::RawRange;
using quenlor::RawType;
using quenlor::RawValue;

// Makes random game values as text, reads them back, and uses them to write globals, call
// functions and alter hooked calls. `fuzz_make_value` and `fuzz_read_value` are the two ends of
// one text format, so a change to a kind letter or its spelling must be made in both. The choose
// operations build a whole argument text and the run operations parse it again, noting a refusal
// when the text or the reflection layer's checks fail. The hook drill goes through the same text
// but builds and reads it within one call, falling back to the game's own behaviour when no valid
// change comes out.
constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t HIGHEST = std::numeric_limits<std::int64_t>::max();
constexpr int RAW_ATTEMPTS = 32;
constexpr int CALL_ATTEMPTS = 16;
constexpr int RAW_DEPTH = 16;
constexpr int VALUE_TRIES = 16;

bool holds(RawRange range, std::int64_t value) { return value >= range.min && value <= range.max; }

// Either picks an edge of the range or draws from the whole of it. For 0 to 10 the edges are 0,
// 10, 1, 9 and 0 again, so 0 has two chances in five there. An empty range, as an intersection may
// leave, gives nothing.
std::optional<std::int64_t> make_integer(quenlor::FuzzRandom& random, RawRange range) {
  if (range.min > range.max) return std::nullopt;
  if (random.chance(5000)) {
    std::vector<std::int64_t> edges = {range.min, range.max};
    if (range.min < range.max) edges.insert(edges.end(), {range.min + 1, range.max - 1});
    if (holds(range, 0)) edges.push_back(0);
    return edges[random.below(static_cast<std::uint32_t>(edges.size()))];
  }
  // The full 64-bit range has 2^64 values, so `span` below would wrap to 0 and the remainder would
  // divide by zero; any 64-bit draw fits here anyway.
  if (range.min == LOWEST && range.max == HIGHEST) return static_cast<std::int64_t>(random.next());
  // Unsigned arithmetic keeps wide ranges from overflowing a signed value. For -5 to 5 the span is
  // 11, and adding an offset of 7 to the wrapped -5 comes back as 2.
  const std::uint64_t span = static_cast<std::uint64_t>(range.max) - static_cast<std::uint64_t>(range.min) + 1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(range.min) + random.next() % span);
}

// One of the declared values that lie in the range, in declaration order.
std::optional<std::int64_t> make_declared(quenlor::FuzzRandom& random, const RawType& type, RawRange range) {
  std::vector<std::int64_t> values;
  for (const quenlor::RawEnumerator& row : type.enumerators) {
    if (holds(range, row.value)) values.push_back(row.value);
  }
  if (values.empty()) return std::nullopt;
  return values[random.below(static_cast<std::uint32_t>(values.size()))];
}

// Joins a random subset of the declared bits; an empty subset gives 0. The union can leave the
// range though each bit lies in it, as 4 | 8 = 12 does with a maximum of 10, and then a single
// declared value is taken instead.
std::optional<std::int64_t> make_flags(quenlor::FuzzRandom& random, const RawType& type, RawRange range) {
  std::int64_t value = 0;
  for (const quenlor::RawEnumerator& row : type.enumerators) {
    if (random.chance(5000)) value |= row.value;
  }
  return holds(range, value) ? std::optional(value) : make_declared(random, type, range);
}

std::string hex_of(const std::string& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(DIGITS[byte >> 4]);
    text.push_back(DIGITS[byte & 15]);
  }
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `rest` receives the length of the word, not the start of the next one: the blank stays at the
// front of what remains, where `read_tokens` expects it.
std::string_view first_word(std::string_view text, std::size_t& rest) {
  const std::size_t blank = text.find(' ');
  rest = blank == std::string_view::npos ? text.size() : blank;
  return text.substr(0, rest);
}

// Appends " k:value" for every leaf of a parameter of `type`, made within `range`.
bool append_leaves(quenlor::FuzzRandom& random, const quenlor::RawParam& param, const RawType& type, RawRange range,
                   std::string& out) {
  if (type.kind == RawKind::structure) {
    for (const quenlor::RawField& field : type.fields) {
      // Limits only narrow on the way down, so a nested leaf keeps to the ranges of the fields
      // around it as well as its own.
      const RawRange inner = field.limits.has_range ? quenlor::raw_intersect(range, field.limits.range) : range;
      if (!append_leaves(random, param, *field.type, inner, out)) return false;
    }
    return true;
  }
  if (type.kind == RawKind::array) {
    for (std::uint64_t i = 0; i < type.count; ++i) {
      if (!append_leaves(random, param, *type.element, range, out)) return false;
    }
    return true;
  }
  // The -1 is written without regard to the range or the parameter's check.
  if (param.nil_for_none && random.chance(1000)) {
    out += " i:-1";
    return true;
  }
  // A value the parameter's check turns down is drawn again, up to VALUE_TRIES times. On failure
  // `out` may already hold earlier leaves, so callers must drop the text when this returns false.
  for (int attempt = 0; attempt < VALUE_TRIES; ++attempt) {
    const std::optional<FuzzValueText> value = fuzz_make_value(random, type, range);
    if (!value) return false;
    const bool integral = value->kind == 'i' || value->kind == 'e' || value->kind == 'f';
    if (param.check != nullptr && integral && !param.check(std::strtoll(value->text.c_str(), nullptr, 10)).empty()) {
      continue;
    }
    out += ' ';
    out += value->kind;
    out += ':';
    out += value->text;
    return true;
  }
  return false;
}

bool append_params(quenlor::FuzzRandom& random, std::span<const quenlor::RawParam> params, bool results,
                   std::string& out) {
  for (const quenlor::RawParam& param : params) {
    // Arguments are all parameters but the pure outputs, and results all but the pure inputs, so
    // one that goes both ways is written in either case.
    if (results ? param.direction == quenlor::RAW_IN : param.direction == quenlor::RAW_OUT) continue;
    const RawRange range = param.limits.has_range ? param.limits.range : RawRange{};
    if (!append_leaves(random, param, *param.type, range, out)) return false;
  }
  return true;
}

// The values of " k:value" tokens; nothing when one does not parse.
std::optional<std::vector<RawValue>> read_tokens(std::string_view text) {
  std::vector<RawValue> values;
  while (!text.empty()) {
    // Every token must begin with a blank, even the first. Splitting at blanks works because
    // strings travel as hexadecimal digits: " i:5 s:6162" reads as 5 and "ab", and "s:" as the
    // empty string.
    text.remove_prefix(1);  // the blank before the token
    std::size_t end = 0;
    const std::string_view token = first_word(text, end);
    text.remove_prefix(end);
    if (token.size() < 2 || token[1] != ':') return std::nullopt;
    std::optional<RawValue> value = fuzz_read_value(token[0], token.substr(2));
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  return values;
}

std::optional<std::string> call_text(quenlor::FuzzRandom& random, const quenlor::RawFunction& function) {
  std::string text(function.name);
  if (!append_params(random, function.params, false, text)) return std::nullopt;
  if (function.check != nullptr) {
    // The function's own check looks at the arguments together, and it is given the values parsed
    // back from the text, the same ones `fuzz_call_run` will read.
    const std::optional<std::vector<RawValue>> values = read_tokens(std::string_view(text).substr(function.name.size()));
    if (!values || !function.check(*values).empty()) return std::nullopt;
  }
  return text;
}
}  // namespace

std::optional<FuzzValueText> fuzz_make_value(quenlor::FuzzRandom& random, const RawType& type, RawRange range) {
  // The type's bounds apply to every kind that uses the range, so the helpers below need not know
  // them; an empty result ends as nothing.
  range = quenlor::raw_intersect(range, RawRange{type.min, type.max});
  switch (type.kind) {
    case RawKind::integer:
      if (const auto value = make_integer(random, range)) return FuzzValueText{'i', std::to_string(*value)};
      return std::nullopt;
    case RawKind::enumeration:
      if (const auto value = make_declared(random, type, range)) return FuzzValueText{'e', std::to_string(*value)};
      return std::nullopt;
    case RawKind::flags:
      if (const auto value = make_flags(random, type, range)) return FuzzValueText{'f', std::to_string(*value)};
      return std::nullopt;
    case RawKind::boolean:
      return FuzzValueText{'b', random.below(2) == 0 ? "false" : "true"};
    case RawKind::number: {
      // The top 53 bits fill a double's precision and give a fraction from 0 to just under 1,
      // scaled to run from -1000000 up to 1000000. Seventeen significant digits let the text read
      // back as the same double.
      const double fraction = static_cast<double>(random.next() >> 11) * 0x1p-53;
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", fraction * 2000000.0 - 1000000.0);
      return FuzzValueText{'n', text};
    }
    case RawKind::string: {
      const std::uint64_t longest = type.count == 0 ? 0 : type.count - 1;
      if (longest == 0) return std::nullopt;
      std::string bytes(random.below(static_cast<std::uint32_t>(longest)), ' ');
      // Codes 32 to 126, the printable ASCII characters. A blank among them does no harm, since
      // the bytes leave here as two hexadecimal digits each.
      for (char& c : bytes) c = static_cast<char>(32 + random.below(95));
      return FuzzValueText{'s', hex_of(bytes)};
    }
    default:
      return std::nullopt;
  }
}

std::optional<RawValue> fuzz_read_value(char kind, std::string_view text) {
  switch (kind) {
    case 'b':
      if (text == "true" || text == "false") return RawValue(text == "true");
      return std::nullopt;
    case 'i':
    case 'e':
    case 'f': {
      // A minus sign needs at least one digit after it, and a plus sign or leading blank is
      // refused.
      const std::size_t digits = text.substr(0, 1) == "-" ? 1 : 0;
      if (text.size() == digits) return std::nullopt;
      if (!std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // Digits alone do not make a value fit: a number beyond 64 bits is reported by `from_chars`
      // as an error and refused.
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return RawValue(value);
    }
    case 'n': {
      if (text.empty()) return std::nullopt;
      const std::string copy(text);
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      // `strtod` stops at the first character it cannot use, so "1.5x" is caught by the end
      // falling short of the text.
      if (end != copy.c_str() + copy.size()) return std::nullopt;
      return RawValue(value);
    }
    case 's': {
      if (text.size() % 2 != 0) return std::nullopt;
      std::string bytes;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
      }
      return RawValue(bytes);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> fuzz_raw_choose(quenlor::FuzzRandom& random) {
  const std::span<const quenlor::RawGlobal> globals = qv_raw_layer().globals;
  for (int attempt = 0; attempt < RAW_ATTEMPTS; ++attempt) {
    const quenlor::RawGlobal& global = globals[random.below(static_cast<std::uint32_t>(globals.size()))];
    // Another attempt is made when the draw lands on a read-only global or on `game_result`.
    if (!global.limits.read_only.empty() || global.name == "game_result") continue;
    std::string path(global.name);
    RawRange range = global.limits.has_range ? global.limits.range : RawRange{};
    const RawType* type = global.type;
    bool failed = false;
    // Walks from the global down to a leaf, picking a random element or field at each level and
    // adding it to the path, as in "name[3].field". An empty array or structure, a read-only field
    // or more than RAW_DEPTH levels spoils the attempt, and a new global is drawn.
    for (int step = 0; !failed && (type->kind == RawKind::structure || type->kind == RawKind::array); ++step) {
      if (step == RAW_DEPTH) {
        failed = true;
      } else if (type->kind == RawKind::array) {
        if (type->count == 0) {
          failed = true;
          break;
        }
        path += "[" + std::to_string(random.below(static_cast<std::uint32_t>(type->count))) + "]";
        type = type->element;
      } else {
        if (type->fields.empty()) {
          failed = true;
          break;
        }
        const quenlor::RawField& field = type->fields[random.below(static_cast<std::uint32_t>(type->fields.size()))];
        if (!field.limits.read_only.empty()) {
          failed = true;
          break;
        }
        // The narrowed range stays in force for everything below this field, array elements
        // included.
        if (field.limits.has_range) range = quenlor::raw_intersect(range, field.limits.range);
        path += "." + std::string(field.name);
        type = field.type;
      }
    }
    if (failed) continue;
    if (const std::optional<FuzzValueText> value = fuzz_make_value(random, *type, range)) {
      return path + " " + value->kind + " " + value->text;
    }
  }
  return std::nullopt;
}

bool fuzz_raw_run(const std::string& arguments) {
  const std::size_t blank = arguments.find(' ');
  // The form is path, kind letter, text, with single blanks between. In "a.b i 5" the blank is at
  // 3, the letter at 4 and the text starts at 6. Nothing after the letter is accepted too and
  // means an empty text, which `fuzz_read_value` allows for strings only.
  const bool parses = blank != std::string::npos && blank + 1 < arguments.size() &&
                      (blank + 2 == arguments.size() || arguments[blank + 2] == ' ');
  if (!parses) {
    quenlor::fuzz_note("raw-refused " + arguments + ": the arguments do not parse");
    return false;
  }
  const std::string path = arguments.substr(0, blank);
  const std::string text = blank + 2 < arguments.size() ? arguments.substr(blank + 3) : std::string();
  const std::optional<RawValue> value = fuzz_read_value(arguments[blank + 1], text);
  if (!value) {
    quenlor::fuzz_note("raw-refused " + arguments + ": the value does not parse");
    return false;
  }
  const std::string error = quenlor::raw_write(qv_raw_layer(), path, *value);
  if (!error.empty()) {
    quenlor::fuzz_note("raw-refused " + arguments + ": " + error);
    return false;
  }
  return true;
}

std::optional<std::string> fuzz_call_choose(quenlor::FuzzRandom& random) {
  const std::span<const quenlor::RawFunction> functions = qv_call_layer().functions;
  if (functions.empty()) return std::nullopt;
  for (int attempt = 0; attempt < CALL_ATTEMPTS; ++attempt) {
    const quenlor::RawFunction& function = functions[random.below(static_cast<std::uint32_t>(functions.size()))];
    // A function whose arguments cannot be made, or fail its check, costs one attempt; after
    // CALL_ATTEMPTS of them no call is chosen.
    if (std::optional<std::string> text = call_text(random, function)) return text;
  }
  return std::nullopt;
}

bool fuzz_call_run(const std::string& arguments) {
  std::size_t end = 0;
  const std::string_view name = first_word(arguments, end);
  const std::optional<std::vector<RawValue>> values = read_tokens(std::string_view(arguments).substr(end));
  if (!values) {
    quenlor::fuzz_note("call-refused " + arguments + ": a value does not parse");
    return false;
  }
  const quenlor::RawCallResult result = quenlor::raw_call(qv_call_layer(), name, *values);
  if (!result.error.empty()) {
    quenlor::fuzz_note("call-refused " + arguments + ": " + result.error);
    return false;
  }
  return true;
}

namespace {
// The drill's answer to one call.
std::optional<quenlor::RawCallResult> drill_answer(void* user, quenlor::RawHookCall& call) {
  // Outside an active run the call passes through before anything is counted or drawn, so it
  // leaves the drill's counts and random sequence alone.
  if (!quenlor::fuzz_active()) return call.call_game(call.arguments);
  FuzzHookDrill& drill = *static_cast<FuzzHookDrill*>(user);
  quenlor::FuzzRandom& random = drill.random;
  if (call.index >= drill.seen.size()) drill.seen.resize(call.index + 1);
  const std::uint64_t seen = drill.seen[call.index]++;
  const std::uint32_t draw = random.below(10000);
  std::int64_t threshold = drill.rate;
  // New hooks are tried eagerly: the first four calls get 10000, which every draw is under, the
  // next four 5000, the next four 3333, down to the drill's rate. The condition keeps the quotient
  // from reaching 0 and lets the plain rate take over.
  if (seen / 4 + 1 <= 10000) threshold = std::max<std::int64_t>(drill.rate, 10000 / static_cast<std::int64_t>(seen / 4 + 1));
  const quenlor::RawHook& hook = *call.hook;
  const std::string name(hook.function.name);
  if (draw >= threshold || hook.allowance == quenlor::RAW_WATCH_ONLY) return call.call_game(call.arguments);
  if (hook.allowance == quenlor::RAW_REPLACEABLE && random.chance(5000)) {
    std::optional<quenlor::RawCallResult> ran;
    // Sometimes the game's function runs first, so that its side effects happen even though its
    // results are then replaced.
    if (random.chance(2500)) ran = call.call_game(call.arguments);
    std::string text;
    bool made = true;
    if (hook.function.result != nullptr) {
      const quenlor::RawParam& result = hook.result_param;
      const RawRange range = result.limits.has_range ? result.limits.range : RawRange{};
      made = append_leaves(random, result, result.type != nullptr ? *result.type : *hook.function.result, range, text);
    }
    // Results are laid out as the return value first, then the output parameters in declaration
    // order.
    made = made && append_params(random, hook.function.params, true, text);
    const std::optional<std::vector<RawValue>> values = made ? read_tokens(text) : std::nullopt;
    if (values) {
      quenlor::RawCallResult checked = call.check_results(*values);
      if (checked.error.empty()) {
        quenlor::fuzz_note("hook-replace " + name);
        return checked;
      }
    }
    // When no valid replacement came out, an earlier run's answer is returned as it is; calling
    // again would repeat the function's side effects.
    return ran ? std::move(*ran) : call.call_game(call.arguments);
  }
  std::string text;
  if (!append_params(random, hook.function.params, false, text)) return call.call_game(call.arguments);
  const std::optional<std::vector<RawValue>> values = read_tokens(text);
  if (!values) return call.call_game(call.arguments);
  const quenlor::RawCallResult checked = call.check_arguments(*values);
  // Changed arguments reach the game only after the hook's own check accepts them; any failure on
  // the way calls it with the original ones.
  if (!checked.error.empty()) return call.call_game(call.arguments);
  quenlor::fuzz_note("hook-arguments " + name);
  return call.call_game(checked.values);
}
}  // namespace

const quenlor::RawCallResult* fuzz_hook_dispatch(void* user, quenlor::RawHookCall& call) {
  std::optional<quenlor::RawCallResult> answer = drill_answer(user, call);
  if (!answer) return nullptr;
  // The answer moves into `call` so that the returned pointer outlives this function; it holds as
  // long as `call.answer` is neither replaced nor destroyed. A null return means the game call
  // itself gave no answer.
  call.answer = std::make_unique<quenlor::RawCallResult>(std::move(*answer));
  return call.answer.get();
}
}  // namespace qv
