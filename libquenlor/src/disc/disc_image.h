// libquenlor/src/disc/disc_image.h: disc image files (plain BIN/ISO and CHD) read as one data track.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlor {
// One data track of a disc: its size and any byte range of it.
class DiscImage {
 public:
  virtual ~DiscImage() = default;
  virtual std::uint64_t size_bytes() const = 0;
  // Fills all of `bytes` from `offset`; false when the range is not wholly inside the track or
  // the file cannot be read. The image stays usable after a failed read.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
};

struct DiscImageOpened {
  std::unique_ptr<DiscImage> image;  // empty on failure
  std::string error;                 // a sentence for the player; empty on success
};

// Opens a plain image (raw or cooked sectors) or a CHD of a CD. `max_size` is the largest track
// in bytes the caller accepts. Never throws for a bad file.
DiscImageOpened open_disc_image(const std::filesystem::path& path, std::uint64_t max_size);

// The value of `key` (such as "TRACK:") in a CHD track metadata text; the key counts only at the
// start or after a blank, and the value runs to the next blank. Empty when absent.
std::string_view chd_metadata_field(std::string_view text, std::string_view key);
// The field as a decimal number that fits in 32 bits; none when empty or not all digits.
std::optional<std::uint32_t> chd_metadata_number(std::string_view text, std::string_view key);
}  // namespace quenlor
