// libquenlor/src/mods/mod_menu.cpp: checks the settings menu a mod declares in its mod.json.
#include <cmath>
#include <optional>
#include <string>

#include "libquenlor/src/json_owner.h"
#include "libquenlor/src/mods/mods.h"

namespace quenlor {
namespace {
// The messages below spell out some of these limits as plain numbers (32 bytes for a key, 256
// steps, 16 choices), so change those texts along with them.
constexpr std::size_t MAX_ROWS = 32;
constexpr std::size_t MAX_KEY = 32;
constexpr std::size_t MAX_LABEL = 16;
// In bytes, like the label's limit: 48 hold 16 characters of three UTF-8 bytes each, the size of
// common kana and kanji.
constexpr std::size_t MAX_JAPANESE = 48;
constexpr double MAX_STEPS = 256;
constexpr std::size_t MAX_CHOICES = 16;

using Error = std::optional<std::string>;

// Unlike std::isalpha, it does not depend on the locale and takes negative char values.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The key rule, uniqueness aside.
bool good_key(const cJSON* key) {
  // Also answers false for null, so a missing key can be passed straight in.
  if (!cJSON_IsString(key)) return false;
  const std::string_view text = key->valuestring;
  // The empty test must come before text[0] is read.
  if (text.empty() || text.size() > MAX_KEY || !ascii_letter(text[0])) return false;
  for (char c : text)
    if (!ascii_letter(c) && !ascii_digit(c) && c != '_') return false;
  return true;
}

// As in the other readers here, an Error that holds a text is the failure and an empty one means
// success. `out` is written only on success.
Error read_label(const cJSON* object, std::string& out) {
  const cJSON* label = cJSON_GetObjectItemCaseSensitive(object, "label");
  if (!cJSON_IsString(label)) return "label must be a string";
  const std::string_view text = label->valuestring;
  if (text.empty()) return "label must not be empty";
  if (text.size() > MAX_LABEL) return "label must be at most " + std::to_string(MAX_LABEL) + " bytes";
  out = text;
  return std::nullopt;
}

// Optional, unlike the label: a missing member leaves `out` alone, and an empty string is
// accepted.
Error read_japanese(const cJSON* object, std::string& out) {
  const cJSON* japanese = cJSON_GetObjectItemCaseSensitive(object, "japanese");
  if (!japanese) return std::nullopt;
  if (!cJSON_IsString(japanese)) return "japanese must be a string";
  const std::string_view text = japanese->valuestring;
  if (text.size() > MAX_JAPANESE)
    return "japanese must be at most " + std::to_string(MAX_JAPANESE) + " bytes";
  out = text;
  return std::nullopt;
}

Error read_finite(const cJSON* object, const char* name, double& out) {
  const cJSON* number = cJSON_GetObjectItemCaseSensitive(object, name);
  // A literal such as 1e999 is a number to cJSON but becomes infinity, which the range arithmetic
  // in parse_row could not use.
  if (!cJSON_IsNumber(number) || !std::isfinite(number->valuedouble))
    return std::string(name) + " must be a finite number";
  out = number->valuedouble;
  return std::nullopt;
}

// Needs the row's min and max to be set already. Without a default member the row keeps the value
// its caller put there.
Error read_number_default(const cJSON* object, ModMenuRow& row) {
  const cJSON* value = cJSON_GetObjectItemCaseSensitive(object, "default");
  if (!value) return std::nullopt;
  if (!cJSON_IsNumber(value)) return "default must be a number";
  // Both ends are allowed: from 0 to 10, a default of 10 passes and 10.5 does not.
  if (!(value->valuedouble >= row.min && value->valuedouble <= row.max))
    return "default must be from min to max";
  row.default_value = value->valuedouble;
  return std::nullopt;
}

// None for null, an array, an object or a missing member, so its callers need only one test for an
// unusable value.
std::optional<ModMenuValue> json_value(const cJSON* value) {
  if (cJSON_IsBool(value)) return ModMenuValue(cJSON_IsTrue(value) != 0);
  if (cJSON_IsNumber(value) && std::isfinite(value->valuedouble)) return ModMenuValue(value->valuedouble);
  if (cJSON_IsString(value)) return ModMenuValue(std::string(value->valuestring));
  return std::nullopt;
}

// Fills `row.choices`, which must arrive empty because its size numbers the choices in the
// messages.
Error parse_choices(const cJSON* object, ModMenuRow& row) {
  const cJSON* choices = cJSON_GetObjectItemCaseSensitive(object, "choices");
  if (!cJSON_IsArray(choices)) return "choices must be an array";
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, choices) {
    // Tested before the entry is read, so a seventeenth ends the parse whatever it holds.
    if (row.choices.size() >= MAX_CHOICES) return "choices must have 2 to 16 entries";
    const std::string prefix = "choice " + std::to_string(row.choices.size() + 1) + ": ";
    if (!cJSON_IsObject(element)) return prefix + "must be an object";
    std::optional<ModMenuValue> value = json_value(cJSON_GetObjectItemCaseSensitive(element, "value"));
    if (!value) return prefix + "value must be a boolean, a finite number or a string";
    // Comparing with the first choice is enough, since each one in between passed the same test. A
    // 1 followed by "1" is refused.
    if (!row.choices.empty() && row.choices[0].value.index() != value->index())
      return prefix + "value is not the same type as choice 1's";
    // Values stay distinct, so a default picks out exactly one choice. For the values 1, 2, 1.0
    // the third is reported as repeating choice 1.
    for (std::size_t m = 0; m < row.choices.size(); ++m)
      if (row.choices[m].value == *value)
        return prefix + "value repeats choice " + std::to_string(m + 1) + "'s value";
    ModMenuChoice choice{std::move(*value), {}, {}};
    if (Error error = read_label(element, choice.label)) return prefix + *error;
    if (Error error = read_japanese(element, choice.japanese)) return prefix + *error;
    row.choices.push_back(std::move(choice));
  }
  if (row.choices.size() < 2) return "choices must have 2 to 16 entries";
  // The first choice is the default unless the member below names another.
  row.default_value = row.choices[0].value;
  if (const cJSON* wanted = cJSON_GetObjectItemCaseSensitive(object, "default")) {
    const std::optional<ModMenuValue> value = json_value(wanted);
    bool found = false;
    for (const ModMenuChoice& choice : row.choices) found = found || (value && choice.value == *value);
    // Also reached when the default is null, an array or an object, for which json_value gives
    // none. Past this line `value` is known to be set.
    if (!found) return "default must be one of the choices' values";
    row.default_value = *value;
  }
  return std::nullopt;
}

// Fills the row as it goes, so after an error the row is only partly set and the caller must
// discard it. `earlier` holds the rows already accepted.
Error parse_row(const cJSON* element, const std::vector<ModMenuRow>& earlier, ModMenuRow& row) {
  if (!cJSON_IsObject(element)) return "must be an object";
  const cJSON* key = cJSON_GetObjectItemCaseSensitive(element, "key");
  // Tested apart from good_key, so that a key of the wrong type gets a message of its own.
  if (!cJSON_IsString(key)) return "key must be a string";
  if (!good_key(key)) return "key must be letters, digits and _, starting with a letter, at most 32 bytes";
  row.key = key->valuestring;
  for (const ModMenuRow& other : earlier)
    if (other.key == row.key) return "key repeats an earlier row's key";
  if (Error error = read_label(element, row.label)) return error;
  if (Error error = read_japanese(element, row.japanese)) return error;
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(element, "type");
  // A missing type or one that is not a string becomes an empty text, which matches no type and
  // ends at the last error below.
  const std::string_view type_text = cJSON_IsString(type) ? type->valuestring : "";
  if (type_text == "toggle") {
    row.type = ModMenuType::toggle;
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(element, "default");
    if (value && !cJSON_IsBool(value)) return "default must be a boolean";
    row.default_value = value ? cJSON_IsTrue(value) != 0 : false;
    return std::nullopt;
  }
  if (type_text == "number") {
    row.type = ModMenuType::number;
    double min = 0, max = 0, step = 0;
    if (Error error = read_finite(element, "min", min)) return error;
    if (Error error = read_finite(element, "max", max)) return error;
    if (Error error = read_finite(element, "step", step)) return error;
    if (!(max > min)) return "min must be below max";
    // Must come before the division below.
    if (!(step > 0)) return "step must be above 0";
    // From 0 to 100, a step of 0.5 makes 200 steps and passes, while 0.25 makes 400 and is
    // refused. A range too wide for a double becomes infinity and is refused too.
    if ((max - min) / step > MAX_STEPS) return "min to max is more than 256 steps";
    row.min = min;
    row.max = max;
    row.step = step;
    // The default when the manifest gives none; read_number_default replaces it otherwise.
    row.default_value = min;
    return read_number_default(element, row);
  }
  if (type_text == "choice") {
    row.type = ModMenuType::choice;
    return parse_choices(element, row);
  }
  return "type must be toggle, number or choice";
}
}  // namespace

// All or nothing: one bad row empties the list and leaves only the error. A text that is not an
// object, or has no menu, gives neither rows nor an error. The rows hold copies, so they outlive
// the parsed tree.
ModMenuParse mod_menu_parse(std::string_view manifest_text) {
  ModMenuParse result;
  Json root(cJSON_ParseWithLength(manifest_text.data(), manifest_text.size()));
  if (!root || !cJSON_IsObject(root.get())) return result;
  const cJSON* menu = cJSON_GetObjectItemCaseSensitive(root.get(), "menu");
  if (!menu) return result;
  if (!cJSON_IsArray(menu)) {
    result.error = "mod.json's menu must be an array";
    return result;
  }
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, menu) {
    if (result.rows.size() >= MAX_ROWS) {
      result.rows.clear();
      result.error = "mod.json's menu has more than " + std::to_string(MAX_ROWS) + " rows";
      return result;
    }
    ModMenuRow row;
    if (Error error = parse_row(element, result.rows, row)) {
      // The key is quoted in the message only when it keeps the key rule, so what is quoted is
      // short and plain. A faulty third row may read "mod.json's menu, row 3 (speed): min must be
      // below max".
      const cJSON* key = cJSON_IsObject(element) ? cJSON_GetObjectItemCaseSensitive(element, "key") : nullptr;
      const std::string named = good_key(key) ? std::string(" (") + key->valuestring + ")" : "";
      result.error = "mod.json's menu, row " + std::to_string(result.rows.size() + 1) + named + ": " + *error;
      // Cleared only after the message is built, which takes the row's number from the list's
      // size.
      result.rows.clear();
      return result;
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}
}  // namespace quenlor
