// libquenlor/src/presence/update_check.h: whether a newer release than the running one is published: the
// release feed read at most once an hour, the state file "update.json" and version comparison.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {
enum class UpdatePace : std::uint8_t { Normal, Forced };

struct UpdateRelease {
  std::string tag;      // as the feed gives it, often with a leading "v"
  std::string address;  // the release's page, always "https://..."
};

struct UpdateCheckRequest {
  std::string running_version;
  std::filesystem::path state_file;
  std::int64_t now_s = 0;  // seconds of the system clock
  UpdatePace pace = UpdatePace::Normal;
  // The feed's body, or none when it cannot be fetched. Called at most once, on the caller's
  // thread.
  std::function<std::optional<std::string>()> fetch;
};

// What "update.json" holds; an unreadable file or field reads as 0 or "".
struct UpdateState {
  std::int64_t checked_s = 0;  // when a release was last read from the feed
  std::string tag, address;
  std::string skipped;  // the tag the player chose to skip
};

UpdateState update_state_load(const std::filesystem::path& path);
bool update_state_save(const std::filesystem::path& path, const UpdateState& state);

// Loads the state, fetches when due (forced, or more than an hour since the last read), saves what
// a good fetch read, and gives the stored release when it is newer and not skipped.
std::optional<UpdateRelease> update_check_run(const UpdateCheckRequest& request);
// A feed body's "tag_name" and "html_url"; none unless the tag is not empty and the address is a
// "https://" one with more than the scheme.
std::optional<UpdateRelease> update_release_from_json(std::string_view text);
// Stores `tag` as the skipped one; false when the state file cannot be written.
bool update_check_skip(const std::filesystem::path& path, const std::string& tag);
// True when both read as versions ("v1.2.3", "1.2", "0.2.1-beta") and the candidate is greater.
bool version_is_newer(std::string_view candidate, std::string_view current);
}  // namespace quenlor
