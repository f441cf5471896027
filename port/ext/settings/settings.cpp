// port/ext/settings/settings.cpp: the one PC settings record, "settings.json" in the user folder, its load
// with clamps to the option rows and tidying, the size-bounded atomic save and the delayed-save
// timer.
#include "port/ext/settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include <SDL3/SDL.h>
#include <cJSON.h>

#include "libquenlor/src/options/option_table.h"
#include "libquenlor/src/printable_text.h"
#include "port/ext/settings/options_table.h"
#include "port/platform/files/file_status.h"
#include "port/platform/files/private_folder.h"
#include "port/platform/files/user_folder.h"

namespace qv::ext {
namespace {
// Keeps the program's settings in one record and mirrors them in a JSON tree that is read from and
// written to one file. Loading parses the file, copies known keys into the record, then clamps,
// fits and tidies the values; saving writes the record back into the same tree, so keys it does
// not know survive. One list of fields drives both directions. A file that cannot be used sets a
// refusal reason or is moved aside, and a save with a reason set writes nothing. Changes only mark
// the record dirty, and the time of the first one is kept for a delayed save.
Settings s_current;
cJSON* s_document = nullptr;  // the kept tree; unknown keys and sections live on in it
bool s_loaded = false;
bool s_dirty = false;
std::uint64_t s_dirty_since = 0;
// Null means SDL's tick count is used.
SettingsClock s_clock = nullptr;
std::filesystem::path s_user_dir_override;

// A save creates these sections before it writes any field, so each section named in each_key has
// to be listed here; otherwise the write finds no object to add to. "map" has no field in each_key
// and is merely created.
const char* const SECTIONS[] = {"display", "audio", "controls", "analog", "gameplay",
                                "map",     "overlay", "discord", "online"};

// Visits every stored field in file order: section, key, the field and its default.
template <class Visit>
void each_key(Settings& s, const Settings& d, Visit&& visit) {
  // Loading, fitting and saving all walk this list, so a field missing here is neither read nor
  // written. The visitor's overload is picked by the field's type, and a new type needs one in
  // Reader, RowFit and item_for.
  visit("display", "fullscreen", s.fullscreen, d.fullscreen);
  visit("display", "vsync", s.vsync, d.vsync);
  visit("display", "show_fps", s.show_fps, d.show_fps);
  visit("display", "aspect", s.aspect, d.aspect);
  visit("display", "hud_at_edges", s.hud_at_edges, d.hud_at_edges);
  visit("display", "resolution", s.resolution, d.resolution);
  visit("display", "subpixel", s.subpixel, d.subpixel);
  visit("display", "perspective", s.perspective, d.perspective);
  visit("display", "depth_buffer", s.depth_buffer, d.depth_buffer);
  visit("display", "true_color", s.true_color, d.true_color);
  visit("display", "pixel_lighting", s.pixel_lighting, d.pixel_lighting);
  visit("display", "dynamic_lights", s.dynamic_lights, d.dynamic_lights);
  visit("display", "ambient_occlusion", s.ambient_occlusion, d.ambient_occlusion);
  visit("display", "ao_quality", s.ao_quality, d.ao_quality);
  visit("display", "texture_filter", s.texture_filter, d.texture_filter);
  visit("display", "mipmaps", s.mipmaps, d.mipmaps);
  visit("display", "detailed_map", s.detailed_map, d.detailed_map);
  visit("display", "anisotropy", s.anisotropy, d.anisotropy);
  visit("display", "fog", s.fog, d.fog);
  visit("display", "enhanced_distance", s.enhanced_distance, d.enhanced_distance);
  visit("display", "antialiasing", s.antialiasing, d.antialiasing);
  visit("display", "flame_glow", s.flame_glow, d.flame_glow);
  visit("display", "shadows", s.shadows, d.shadows);
  visit("display", "frame_rate", s.frame_rate, d.frame_rate);
  visit("audio", "volume", s.volume, d.volume);
  visit("controls", "look_limit", s.look_limit, d.look_limit);
  visit("controls", "pad_layout", s.pad_layout, d.pad_layout);
  visit("controls", "touch_haptics", s.touch_haptics, d.touch_haptics);
  AnalogOptions& a = s.analog;
  const AnalogOptions& da = d.analog;
  visit("analog", "enabled", a.enabled, da.enabled);
  // The only std::uint8_t field; the overloads for that type store it as the word "tank" or
  // "twin".
  visit("analog", "sticks", a.sticks, da.sticks);
  visit("analog", "turn_sensitivity", a.turn_sensitivity, da.turn_sensitivity);
  visit("analog", "pitch_sensitivity", a.pitch_sensitivity, da.pitch_sensitivity);
  visit("analog", "move_sensitivity", a.move_sensitivity, da.move_sensitivity);
  visit("analog", "look_deadzone", a.look_deadzone, da.look_deadzone);
  visit("analog", "move_deadzone", a.move_deadzone, da.move_deadzone);
  visit("analog", "look_curve", a.look_curve, da.look_curve);
  visit("analog", "move_curve", a.move_curve, da.move_curve);
  visit("analog", "invert_turn", a.invert_turn, da.invert_turn);
  visit("analog", "invert_pitch", a.invert_pitch, da.invert_pitch);
  visit("analog", "invert_strafe", a.invert_strafe, da.invert_strafe);
  visit("analog", "invert_forward", a.invert_forward, da.invert_forward);
  visit("analog", "ease", a.ease, da.ease);
  visit("analog", "instant_stop", a.instant_stop, da.instant_stop);
  visit("analog", "look_acceleration", a.look_acceleration, da.look_acceleration);
  visit("analog", "acceleration_max", a.acceleration_max, da.acceleration_max);
  visit("analog", "acceleration_time_s", a.acceleration_time_s, da.acceleration_time_s);
  visit("gameplay", "language", s.language, d.language);
  visit("gameplay", "classic_mode", s.classic_mode, d.classic_mode);
  visit("gameplay", "auto_use_keys", s.auto_use_keys, d.auto_use_keys);
  visit("gameplay", "reload_on_death", s.reload_on_death, d.reload_on_death);
  visit("gameplay", "tick_rate", s.tick_rate, d.tick_rate);
  visit("gameplay", "enemy_turn_auto", s.enemy_turn_auto, d.enemy_turn_auto);
  visit("gameplay", "enemy_turn", s.enemy_turn, d.enemy_turn);
  visit("overlay", "pause_when_open", s.pause_when_open, d.pause_when_open);
  visit("overlay", "ui_scale", s.ui_scale, d.ui_scale);
  visit("overlay", "setup_seen", s.setup_seen, d.setup_seen);
  visit("overlay", "font", s.font, d.font);
  visit("overlay", "item_descriptions", s.item_descriptions, d.item_descriptions);
  visit("overlay", "update_check", s.update_check, d.update_check);
  visit("discord", "enabled", s.discord_enabled, d.discord_enabled);
  visit("discord", "level", s.discord_level, d.discord_level);
  visit("discord", "location", s.discord_location, d.discord_location);
  visit("discord", "vitals", s.discord_vitals, d.discord_vitals);
  visit("discord", "exp", s.discord_exp, d.discord_exp);
  visit("online", "messages", s.messages, d.messages);
  visit("online", "name_bars", s.name_bars, d.name_bars);
  visit("online", "pickup_feed", s.pickup_feed, d.pickup_feed);
  visit("online", "room_open", s.room_open, d.room_open);
  visit("online", "revive_wait_s", s.revive_wait_s, d.revive_wait_s);
}

std::filesystem::path s_file_override;  // a file read in place of the user folder's; empty: none

// Worked out anew on each call, so a changed folder or file override takes effect at once.
std::filesystem::path settings_path() {
  return s_file_override.empty() ? user_dir() / "settings.json" : s_file_override;
}

// Null for a missing section and also for one that is not an object, such as "audio": 5; its
// fields then keep their values.
const cJSON* section_of(const char* name) {
  const cJSON* section = cJSON_GetObjectItemCaseSensitive(s_document, name);
  return cJSON_IsObject(section) ? section : nullptr;
}

std::string read_string(const cJSON* section, const char* key, const std::string& fallback) {
  // cJSON returns null for a null section, so callers need not test it first.
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(section, key);
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : fallback;
}

// Readers of one key by the field's type; a key of another JSON type leaves the field alone.
struct Reader {
  const cJSON* item(const char* section_name, const char* key) const {
    const cJSON* section = section_of(section_name);
    return section == nullptr ? nullptr : cJSON_GetObjectItemCaseSensitive(section, key);
  }
  void operator()(const char* section, const char* key, bool& field, bool) const {
    const cJSON* found = item(section, key);
    if (cJSON_IsBool(found)) field = cJSON_IsTrue(found);
  }
  void operator()(const char* section, const char* key, std::int32_t& field, std::int32_t) const {
    const cJSON* found = item(section, key);
    if (!cJSON_IsNumber(found) || std::isnan(found->valuedouble)) return;
    // Range-checked before the conversion: 1e300 must not reach a cast to int.
    const double value = std::trunc(found->valuedouble);
    if (value >= 2147483647.0) {
      field = INT32_MAX;
    } else if (value <= -2147483648.0) {
      field = INT32_MIN;
    } else {
      field = static_cast<std::int32_t>(value);
    }
  }
  void operator()(const char* section, const char* key, float& field, float) const {
    const cJSON* found = item(section, key);
    if (!cJSON_IsNumber(found) || std::isnan(found->valuedouble)) return;
    // A double beyond the float range has no defined conversion, so it is held to the largest
    // float first.
    field = static_cast<float>(std::clamp(found->valuedouble, -double(FLT_MAX), double(FLT_MAX)));
  }
  void operator()(const char* section, const char* key, std::string& field,
                  const std::string&) const {
    // The field's own value is the fallback, so a missing key changes nothing.
    field = read_string(section_of(section), key, field);
  }
  void operator()(const char* section, const char* key, std::uint8_t& sticks,
                  std::uint8_t) const {
    // A missing key turns the current value into its word and back, which leaves it unchanged. A
    // string other than "tank" reads as twin.
    sticks = read_string(section_of(section), key, sticks == 1 ? "tank" : "twin") == "tank";
  }
};

// Holds each stored value to the option row of its id ("gameplay.tick_rate") as the option
// command holds a typed one: a number to the row's range, and a value that is none of a choice
// row's choices back to its default, with a line.
struct RowFit {
  // Held by reference: the table must outlive the visit.
  const quenlor::OptionTable& table;

  const quenlor::OptionRow* row_of(const char* section, const char* key,
                                   quenlor::OptionKind kind) const {
    const quenlor::OptionRow* row = table.find(std::string(section) + "." + key);
    // A row of another kind counts as none, so the callers leave the field alone.
    return row != nullptr && row->kind == kind ? row : nullptr;
  }
  static bool offered(const quenlor::OptionRow& row, const quenlor::OptionValue& value) {
    return std::ranges::any_of(
        row.choices, [&](const quenlor::OptionChoice& choice) { return choice.value == value; });
  }

  // A bool has no value out of range, and the stick word was already settled in reading.
  void operator()(const char*, const char*, bool&, bool) const {}
  void operator()(const char*, const char*, std::uint8_t&, std::uint8_t) const {}
  void operator()(const char* section, const char* key, std::int32_t& field,
                  std::int32_t fallback) const {
    if (const quenlor::OptionRow* row = row_of(section, key, quenlor::OptionKind::number)) {
      // Clamped as a double, the form the limits are compared in, and converted back only once
      // inside the range.
      field = static_cast<std::int32_t>(std::clamp(double(field), row->min, row->max));
    } else if (const quenlor::OptionRow* row = row_of(section, key, quenlor::OptionKind::choice);
               row != nullptr && !offered(*row, double(field))) {
      std::printf("[settings] %s: %d is not a value it takes; using %d\n", row->id.c_str(), field,
                  fallback);
      field = fallback;
    }
  }
  void operator()(const char* section, const char* key, float& field, float) const {
    if (const quenlor::OptionRow* row = row_of(section, key, quenlor::OptionKind::number)) {
      field = static_cast<float>(std::clamp(double(field), row->min, row->max));
    }
  }
  void operator()(const char* section, const char* key, std::string& field,
                  const std::string& fallback) const {
    const quenlor::OptionRow* row = row_of(section, key, quenlor::OptionKind::choice);
    if (row == nullptr || offered(*row, field)) return;
    std::printf("[settings] %s: \"%s\" is not a value it takes; using \"%s\"\n", row->id.c_str(),
                quenlor::printable_text(field).c_str(), fallback.c_str());
    field = fallback;
  }
};

cJSON* item_for(bool field, bool) { return cJSON_CreateBool(field); }
cJSON* item_for(std::int32_t field, std::int32_t) { return cJSON_CreateNumber(field); }
cJSON* item_for(float field, float fallback) {
  // JSON has no infinity or NaN, so the default is written in their place. The shortest decimal
  // keeps the file readable: 0.1f is saved as 0.1, not as 0.10000000149011612.
  return cJSON_CreateNumber(shortest_float_decimal(std::isfinite(field) ? field : fallback));
}
cJSON* item_for(const std::string& field, const std::string&) {
  return cJSON_CreateString(field.c_str());
}
cJSON* item_for(std::uint8_t sticks, std::uint8_t) {
  return cJSON_CreateString(sticks == 1 ? "tank" : "twin");
}

// Finds or creates a child object. A value of another type under that name is deleted first, since
// a second item with the same key would hide behind it. The parent owns the result.
cJSON* object_named(cJSON* parent, const char* name) {
  cJSON* found = cJSON_GetObjectItemCaseSensitive(parent, name);
  if (cJSON_IsObject(found)) return found;
  cJSON_DeleteItemFromObjectCaseSensitive(parent, name);
  cJSON* made = cJSON_CreateObject();
  cJSON_AddItemToObject(parent, name, made);
  return made;
}

// Larger files are not settings this program wrote, and it never writes one.
constexpr std::size_t MAX_SETTINGS_BYTES = 8 * 1024 * 1024;
constexpr const char* TOO_LARGE = "is larger than 8 MiB";

// Why the file at the settings path must not be replaced this run; empty when it may be.
std::string s_save_refused;

// Reads the settings file whole: false when there is none or it cannot be used (a line says why,
// and such a file is never saved over).
bool read_settings_file(std::string& text) {
  const std::string path = settings_path().string();
  std::FILE* file = nullptr;
  FileStatus status{};
  switch (file_open_regular(path.c_str(), file, status)) {
    case RegularOpen::Missing:
      // The one failure that sets no refusal: with no file there, a save may create it.
      return false;
    case RegularOpen::NotRegular:
      s_save_refused = "it is not a regular file";
      std::printf("[settings] settings.json is not a regular file; starting from defaults\n");
      return false;
    case RegularOpen::Failed:
      // Copied before printing, as later library calls may change errno.
      s_save_refused = std::strerror(errno);
      std::printf("[settings] cannot read settings.json: %s; starting from defaults\n",
                  s_save_refused.c_str());
      return false;
    case RegularOpen::Opened:
      break;
  }
  char buffer[4096];
  std::size_t got = 0;
  // One byte past the limit is enough to know the file is too large.
  while (text.size() <= MAX_SETTINGS_BYTES && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Can pass the limit by up to one buffer; the caller recognises the excess by the size.
    text.append(buffer, got);
  }
  // Read before fclose, after which the stream may no longer be asked.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    s_save_refused = "it could not be read";
    std::printf("[settings] cannot read settings.json; starting from defaults\n");
    return false;
  }
  return true;
}

// A file that is not valid settings is kept under a new name before anything can replace it;
// `fault` says what is wrong with it ("is not valid JSON").
void keep_unreadable_file(const char* fault) {
  const std::filesystem::path path = settings_path();
  // Names are tried in order: the plain .bad, then one with the local time, then the same with -2
  // up to -100.
  std::vector<std::string> names = {"settings.json.bad"};
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int n = 1; n <= 100; ++n) {
    names.push_back("settings.json.bad-" + std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)));
  }
  int failed = 0;
  for (const std::string& name : names) {
    // Never replaces an existing file, so files kept earlier survive. Success also frees the
    // settings path for the next save.
    failed = rename_no_replace(path, path.parent_path() / name);
    if (failed == 0) {
      std::printf("[settings] settings.json %s; kept it as %s and starting from defaults\n", fault,
                  name.c_str());
      return;
    }
    // Only a taken name is worth another try; other errors would likely meet the next name too.
    if (failed != EEXIST) break;
  }
  // The file is still at the settings path, so saving over it is blocked for the run.
  s_save_refused = "the unreadable file could not be kept aside";
  std::printf(
      "[settings] settings.json %s and cannot be kept aside (%s); starting from defaults "
      "without saving over it\n",
      fault, std::strerror(failed));
}

// Writes the whole text to `temporary`, checking every step; false with errno's reason.
bool write_whole(const std::string& temporary, const char* text, std::string& why) {
  // A fresh file: a stale one of an interrupted save goes, anything else at the name (even a
  // pipe) is never opened.
  std::error_code ignored;
  // symlink_status looks at the name itself, so a link is not mistaken for the regular file it
  // points to and is left in place.
  if (std::filesystem::symlink_status(temporary, ignored).type() == std::filesystem::file_type::regular) {
    std::filesystem::remove(temporary, ignored);
  }
  // The x mode fails if the name exists, so the text never goes into something already there.
  std::FILE* file = std::fopen(temporary.c_str(), "wbx");
  if (file == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  const std::size_t length = std::strlen(text);
  // fwrite may only fill a buffer; the flush brings out errors such as a full disk while they can
  // still be reported.
  bool written = std::fwrite(text, 1, length, file) == length && std::fflush(file) == 0;
  if (!written) why = std::strerror(errno);
  // Closing can fail as well, but an earlier reason is not overwritten.
  if (std::fclose(file) != 0 && written) {
    why = std::strerror(errno);
    written = false;
  }
  return written;
}
}  // namespace

// Finds the shortest decimal that reads back as the same float. It tries one digit, then two, and
// so on: 0.1f prints as "0.1" at one digit, which converts back to the same float, so 0.1 is
// returned. Infinity and NaN pass through.
double shortest_float_decimal(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {  // nine significant digits always read back
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    const double decimal = std::strtod(text, nullptr);
    if (static_cast<float>(decimal) == value) return decimal;
  }
  return value;
}

Settings& settings() { return s_current; }

std::uint64_t settings_now() { return s_clock != nullptr ? s_clock() : SDL_GetTicks(); }
void settings_use_clock(SettingsClock clock) { s_clock = clock; }
void settings_use_user_dir(const std::filesystem::path& folder) { s_user_dir_override = folder; }

// The override wins, then the platform's folder; when that is empty, "user" relative to the
// working directory is used, so the result is not empty.
std::filesystem::path user_dir() {
  if (!s_user_dir_override.empty()) return s_user_dir_override;
  const std::filesystem::path& folder = qv::user_folder();
  return folder.empty() ? std::filesystem::path("user") : folder;
}

std::filesystem::path mods_dir() { return user_dir() / "mods"; }

void settings_load() {
  if (s_loaded) return;
  // Set before the work, so a call made while loading returns at once.
  s_loaded = true;
  s_save_refused.clear();
  std::string text;
  const bool readable = read_settings_file(text);
  cJSON_Delete(s_document);
  s_document = nullptr;
  // cJSON gets a C string and would stop at an embedded null, hiding what follows, so such a text
  // is not parsed at all.
  if (readable && !text.empty() && text.size() <= MAX_SETTINGS_BYTES &&
      text.find('\0') == std::string::npos) {
    s_document = cJSON_ParseWithOpts(text.c_str(), nullptr, 1);  // nothing may follow the object
  }
  // Valid JSON that is not an object, such as [1], is kept aside too, and so is an empty file.
  if (readable && !cJSON_IsObject(s_document)) {
    keep_unreadable_file(text.size() > MAX_SETTINGS_BYTES ? TOO_LARGE : "is not valid JSON");
  }
  if (!cJSON_IsObject(s_document)) {
    // From here on the tree is an object, which saving and the mod entries rely on.
    cJSON_Delete(s_document);
    s_document = cJSON_CreateObject();
  }
  const Settings defaults;
  // The order matters: values are read over the current ones, held to fixed limits, fitted to the
  // option rows, and tidied last, since tidying settles fields that depend on one another.
  each_key(s_current, defaults, Reader{});
  Settings& s = s_current;
  s.ao_quality = std::clamp(s.ao_quality, 0, 2);
  s.fog = std::clamp(s.fog, 0, 2);
  s.name_bars = std::clamp(s.name_bars, 0, 2);
  s.anisotropy = s.anisotropy < 2 ? 1 : std::min(s.anisotropy, 16);
  s.enhanced_distance = std::clamp(s.enhanced_distance, 0, 16);
  s.enemy_turn = std::clamp(s.enemy_turn, 1.0f, 4.0f);
  // Only 10, 30 and 60 stand; 45, for example, becomes 30.
  if (s.revive_wait_s != 10 && s.revive_wait_s != 60) s.revive_wait_s = 30;
  s.volume = std::clamp(s.volume, 0, 100);
  // A table of its own for this pass, alive until the visit below is done.
  const quenlor::OptionTable rows(all_pages());
  each_key(s, defaults, RowFit{rows});
  settings_tidy(s);
}

// Makes dependent fields agree. It can run again on its own result without changing it.
void settings_tidy(Settings& s) {
  // The two are on only together: if either is off, both go off.
  s.subpixel = s.perspective = s.subpixel && s.perspective;
  int anisotropy = s.anisotropy < 2 ? 1 : std::min(s.anisotropy, 16);
  // Goes down to a power of two: 12 gives 8, and values under 2 give 1.
  int power = 1;
  while (power * 2 <= anisotropy) power *= 2;
  s.anisotropy = power;
  // Anisotropic filtering above 1 switches mipmaps on, even if they were turned off.
  if (power > 1) s.mipmaps = true;
  // Negated so that a NaN also ends at 1.
  if (!(s.enemy_turn >= 1.0f)) {
    s.enemy_turn = 1.0f;
  } else {
    // Rounds to quarter steps, at most 4: 2.6 times 4 is 10.4, rounded to 10, which gives 2.5.
    s.enemy_turn = std::round(std::min(s.enemy_turn, 4.0f) * 4.0f) / 4.0f;
  }
}

void settings_mark_dirty() {
  // Later changes do not move the time, so a steady stream of them cannot put off a save timed
  // from it.
  if (!s_dirty) s_dirty_since = settings_now();
  s_dirty = true;
}

bool settings_dirty() { return s_dirty; }
std::uint64_t settings_dirty_since() { return s_dirty_since; }

void settings_save() {
  if (s_document == nullptr) return;
  // Cleared before anything can fail, so a failed save is not tried again until the next change
  // marks the record.
  s_dirty = false;
  // Makes sure the lookup of each section in the visit below finds an object.
  for (const char* name : SECTIONS) object_named(s_document, name);
  const Settings defaults;
  each_key(s_current, defaults, [](const char* section_name, const char* key, const auto& field,
                                   const auto& fallback) {
    cJSON* section = cJSON_GetObjectItemCaseSensitive(s_document, section_name);
    cJSON* item = item_for(field, fallback);
    // Replacing frees the old item and keeps its place in the file; adding a second item would
    // leave a duplicate key.
    if (cJSON_GetObjectItemCaseSensitive(section, key) != nullptr) {
      cJSON_ReplaceItemInObjectCaseSensitive(section, key, item);
    } else {
      cJSON_AddItemToObject(section, key, item);
    }
  });
  const std::filesystem::path target = settings_path();
  std::error_code kind_error;
  // Follows links, so a link to a regular file passes, while a folder or a pipe at the path is
  // refused.
  const std::filesystem::file_type kind = std::filesystem::status(target, kind_error).type();
  if (s_save_refused.empty() && kind != std::filesystem::file_type::not_found &&
      kind != std::filesystem::file_type::regular) {
    s_save_refused = "it is not a regular file";
  }
  // By now the tree holds the current values; only the writing is given up.
  if (!s_save_refused.empty()) {
    std::printf("[settings] cannot save settings.json: %s\n", s_save_refused.c_str());
    return;
  }
  char* text = cJSON_Print(s_document);
  // Indenting deep mod configs can more than double them; the same tree without it still loads.
  if (text != nullptr && std::strlen(text) > MAX_SETTINGS_BYTES) {
    cJSON_free(text);
    text = cJSON_PrintUnformatted(s_document);
  }
  if (text == nullptr) return;
  if (std::strlen(text) > MAX_SETTINGS_BYTES) {
    cJSON_free(text);
    std::printf("[settings] cannot save settings.json: it would be larger than 8 MiB\n");
    return;
  }
  // Next to the target, so the rename stays within one folder and can put the new file in place in
  // a single step.
  const std::string temporary = target.string() + ".tmp";
  std::error_code ignored;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  std::string why;
  // A failed or short write must never replace a good file: rename only a complete one.
  const bool written = write_whole(temporary, text, why);
  cJSON_free(text);
  if (!written) {
    // Clears away the partial file; the old settings file has not been touched.
    std::filesystem::remove(temporary, ignored);
    std::printf("[settings] cannot save settings.json: %s\n", why.c_str());
    return;
  }
  std::error_code failed;
  std::filesystem::rename(temporary, target, failed);
  if (failed) {
    std::filesystem::remove(temporary, ignored);
    std::printf("[settings] cannot save settings.json: %s\n", failed.message().c_str());
  }
}

// Returns the mod's object under "mods", creating both as needed. The tree owns it: callers must
// not delete it, and it dies when the tree is dropped by settings_forget or replaced by a first
// load. Changes to it do not mark the settings dirty.
cJSON* settings_mod_entry(const std::string& mod_id) {
  if (s_document == nullptr) s_document = cJSON_CreateObject();
  return object_named(object_named(s_document, "mods"), mod_id.c_str());
}

void settings_play_from(const std::filesystem::path& file) {
  // Must come first, because it clears the file override. The refusal is set last, because loading
  // clears it; set earlier, it would be lost and a save could write to the given file.
  settings_forget();
  s_file_override = file;
  settings_load();
  s_save_refused = "the settings of this run are " + file.string() + "'s, not the player's";
}

void settings_refuse_saves(const std::string& why) {
  // Loads first for the same reason: a later first load would wipe the refusal.
  settings_load();
  s_save_refused = why;
}

// Returns to the state before loading and drops unsaved changes without writing them. The clock
// and the user folder override stay, so the next load uses the same folder.
void settings_forget() {
  s_file_override.clear();
  cJSON_Delete(s_document);
  s_document = nullptr;
  s_loaded = false;
  s_dirty = false;
  s_dirty_since = 0;
  s_save_refused.clear();
  s_current = Settings{};
}
}  // namespace qv::ext
