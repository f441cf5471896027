// libquenlor/src/presence/update_check.cpp: whether a newer release than the running one is published: the
// release feed read at most once an hour, the state file "update.json" and version comparison.
#include "libquenlor/src/presence/update_check.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "libquenlor/src/json_owner.h"

namespace quenlor {
namespace {
// The comparison in `update_check_run` is strict: with a last read at 1000, a normal check at 4600
// is not due yet, and one at 4601 is.
constexpr std::int64_t FETCH_EVERY_S = 3600;

bool usable_address(std::string_view address) {
  return address.size() > 8 && address.starts_with("https://");
}

std::string text_of(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // cJSON's type checks accept null, so a missing key and a value of another type both end as "".
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

// A number truncated to an integer; 0 for none, or one no 64-bit integer holds.
std::int64_t whole_of(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsNumber(item)) return 0;
  const double value = std::trunc(item->valuedouble);
  constexpr double LIMIT = 9223372036854775807.0;  // 2^63: no cast past it is defined
  // The bounds differ because -2^63 fits a signed 64-bit integer while 2^63 does not.
  if (!std::isfinite(value) || value >= LIMIT || value < -LIMIT) return 0;
  return static_cast<std::int64_t>(value);
}

using Version = std::array<std::uint32_t, 3>;

// Major, minor and patch; a missing minor or patch is 0 and whatever follows them is ignored.
std::optional<Version> read_numbers(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == 'v' || text[at] == 'V')) ++at;
  const auto is_digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  if (!is_digit(at)) return std::nullopt;
  Version numbers{0, 0, 0};
  for (std::size_t part = 0; part < numbers.size(); ++part) {
    if (part > 0) {
      // A dot without a digit after it ends the reading without an error: "1.2.x" gives 1.2.0.
      // "0.2.1-beta" gives 0.2.1, so it compares equal to "0.2.1".
      if (at >= text.size() || text[at] != '.' || !is_digit(at + 1)) break;
      ++at;
    }
    std::uint64_t value = 0;
    while (is_digit(at)) {
      value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
      // Checking after each digit keeps the next multiplication far inside 64 bits. A part such as
      // 4294967296 makes the whole text unreadable instead of wrapping to 0.
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      ++at;
    }
    numbers[part] = static_cast<std::uint32_t>(value);
  }
  return numbers;
}
}  // namespace

UpdateState update_state_load(const std::filesystem::path& path) {
  UpdateState state;
  std::ifstream in(path, std::ios::binary);
  if (!in) return state;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Json json(cJSON_ParseWithLength(text.data(), text.size()));
  // A failed parse gives null, which is not an object, so it also returns the defaults.
  if (!cJSON_IsObject(json.get())) return state;
  state.checked_s = whole_of(json.get(), "checked_s");
  state.tag = text_of(json.get(), "tag");
  state.address = text_of(json.get(), "url");
  state.skipped = text_of(json.get(), "skipped");
  return state;
}

bool update_state_save(const std::filesystem::path& path, const UpdateState& state) {
  const Json json(cJSON_CreateObject());
  if (!json || !cJSON_AddNumberToObject(json.get(), "checked_s", double(state.checked_s)) ||
      !cJSON_AddStringToObject(json.get(), "tag", state.tag.c_str()) ||
      !cJSON_AddStringToObject(json.get(), "url", state.address.c_str()) ||
      !cJSON_AddStringToObject(json.get(), "skipped", state.skipped.c_str())) {
    return false;
  }
  char* printed = cJSON_Print(json.get());
  if (printed == nullptr) return false;
  // The text is copied so that cJSON's buffer can be freed before any file work.
  const std::string text(printed);
  cJSON_free(printed);
  // Opening truncates the old file, so it comes only after the JSON was built and printed in full.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Without the flush, a failed write of buffered bytes would surface only in the destructor,
  // after the result was given.
  out.flush();
  return static_cast<bool>(out);
}

std::optional<UpdateRelease> update_check_run(const UpdateCheckRequest& request) {
  UpdateState state = update_state_load(request.state_file);
  if (request.pace == UpdatePace::Forced || request.now_s - state.checked_s > FETCH_EVERY_S) {
    const std::optional<std::string> body = request.fetch ? request.fetch() : std::nullopt;
    // Only a usable release moves `checked_s`; after a failed fetch or a bad body the stored
    // release stays in use and the check remains due.
    if (const std::optional<UpdateRelease> release =
            body ? update_release_from_json(*body) : std::nullopt) {
      state.checked_s = request.now_s;
      state.tag = release->tag;
      state.address = release->address;
      update_state_save(request.state_file, state);
    }
  }
  // The stored release is judged on every call, fetched or not, so it stops being offered once the
  // running version reaches it. Skipping compares exact text: a skipped "v1.2.3" does not silence
  // "v1.2.4".
  if (state.tag.empty() || !usable_address(state.address) || state.tag == state.skipped ||
      !version_is_newer(state.tag, request.running_version)) {
    return std::nullopt;
  }
  return UpdateRelease{state.tag, state.address};
}

std::optional<UpdateRelease> update_release_from_json(std::string_view text) {
  const Json json(cJSON_ParseWithLength(text.data(), text.size()));
  if (!cJSON_IsObject(json.get())) return std::nullopt;
  UpdateRelease release{text_of(json.get(), "tag_name"), text_of(json.get(), "html_url")};
  if (release.tag.empty() || !usable_address(release.address)) return std::nullopt;
  return release;
}

bool update_check_skip(const std::filesystem::path& path, const std::string& tag) {
  // Loading first keeps the stored release and its time, since saving rewrites the whole file.
  UpdateState state = update_state_load(path);
  state.skipped = tag;
  return update_state_save(path, state);
}

bool version_is_newer(std::string_view candidate, std::string_view current) {
  const std::optional<Version> a = read_numbers(candidate), b = read_numbers(current);
  // Arrays compare part by part as numbers, so 1.10.0 is above 1.9.5. Equal versions are not
  // newer.
  return a && b && *a > *b;
}
}  // namespace quenlor
