// libquenlor/src/disc/disc_image.cpp: disc image files (plain BIN/ISO and CHD) read as one data track.
#include "libquenlor/src/disc/disc_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include <libchdr/chd.h>

#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
// Opens a disc image and serves byte ranges of its data track through one interface, whichever
// container holds it. open_disc_image checks the path, then looks at the first eight bytes: a CHD
// signature hands the file to open_chd, which checks the header and track metadata and works out
// the sector layout, and anything else becomes a PlainImage. Both readers own their open file and
// refuse ranges outside the track before touching it. A read moves the file position or replaces
// the cached hunk, so one image must not be read from two threads at once.
constexpr std::uint32_t CHD_FRAME_BYTES = 2448;  // a CD frame: the sector, then subcode
constexpr std::uint32_t NO_HUNK = 0xFFFFFFFFu;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct ChdCloser {
  void operator()(chd_file* chd) const { chd_close(chd); }
};
using ChdPtr = std::unique_ptr<chd_file, ChdCloser>;

// The whole path as it was given, made safe to print.
std::string display_name(const std::filesystem::path& path) {
  return printable_text(path.string());
}

// Subtracting only after the first comparison avoids the wrap that offset + length could have.
// With size 100, offset 90 passes for length 10 and fails for 11, and offset 100 passes only for
// length 0.
bool range_inside(std::uint64_t size, std::uint64_t offset, std::size_t length) {
  return offset <= size && size - offset >= length;
}

class PlainImage final : public DiscImage {
 public:
  PlainImage(FilePtr file, std::uint64_t size) : m_file(std::move(file)), m_size(size) {}
  std::uint64_t size_bytes() const override { return m_size; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    if (!range_inside(m_size, offset, bytes.size())) return false;
    if (bytes.empty()) return true;
    // Each read seeks from the start of the file, so the position left by the signature check or a
    // failed read does not matter.
    if (fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(bytes.data(), 1, bytes.size(), m_file.get()) == bytes.size();
  }

 private:
  FilePtr m_file;
  std::uint64_t m_size;
};

class ChdImage final : public DiscImage {
 public:
  // Members are destroyed in reverse order: the CHD handle is closed before its file.
  ChdImage(FilePtr file, ChdPtr chd, std::uint32_t first_frame, std::uint32_t frames,
           std::uint32_t sector_size, std::uint32_t hunk_bytes)
      : m_file(std::move(file)),
        m_chd(std::move(chd)),
        m_first_frame(first_frame),
        m_frames(frames),
        m_sector_size(sector_size),
        m_frames_per_hunk(hunk_bytes / CHD_FRAME_BYTES),
        m_hunk(hunk_bytes, 0) {}

  std::uint64_t size_bytes() const override {
    return static_cast<std::uint64_t>(m_frames) * m_sector_size;
  }

  // Goes sector by sector, because sectors lie CHD_FRAME_BYTES apart in a hunk while the caller
  // sees them back to back. With 2048-byte sectors, 8 frames per hunk and no skipped frames,
  // offset 20000 is sector 9 at position 1568, found in hunk 1, slot 1; the first copy takes at
  // most 480 bytes.
  bool read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    if (!range_inside(size_bytes(), offset, bytes.size())) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::uint32_t sector = static_cast<std::uint32_t>(offset / m_sector_size);
      const std::uint32_t position = static_cast<std::uint32_t>(offset % m_sector_size);
      const std::uint32_t frame = sector + m_first_frame;
      const std::uint32_t hunk = frame / m_frames_per_hunk;
      const std::uint32_t slot = frame % m_frames_per_hunk;
      if (hunk != m_cached_hunk) {
        // Forget the old hunk before reading: a failed chd_read may leave m_hunk partly
        // overwritten, and a later read must not take it for valid data.
        m_cached_hunk = NO_HUNK;
        if (chd_read(m_chd.get(), hunk, m_hunk.data()) != CHDERR_NONE) return false;
        m_cached_hunk = hunk;
      }
      const std::size_t take =
          std::min<std::size_t>(bytes.size() - done, m_sector_size - position);
      std::memcpy(bytes.data() + done,
                  m_hunk.data() + static_cast<std::size_t>(slot) * CHD_FRAME_BYTES + position, take);
      done += take;
      offset += take;
    }
    return true;
  }

 private:
  FilePtr m_file;
  ChdPtr m_chd;
  std::uint32_t m_first_frame;
  std::uint32_t m_frames;
  std::uint32_t m_sector_size;
  std::uint32_t m_frames_per_hunk;
  // The last hunk read, whole; m_cached_hunk holds its number, so small reads in sequence do not
  // decompress it again.
  std::vector<std::uint8_t> m_hunk;
  std::uint32_t m_cached_hunk = NO_HUNK;
};

DiscImageOpened failure(std::string error) { return DiscImageOpened{nullptr, std::move(error)}; }

// On an early return the local chd is closed before the file parameter, the same order ChdImage
// keeps for its members.
DiscImageOpened open_chd(FilePtr file, std::uint64_t max_size) {
  static const char* const NOT_A_CD = "This CHD is not of a CD (make it with chdman createcd).";
  chd_file* opened = nullptr;
  const chd_error error = chd_open_file(file.get(), CHD_OPEN_READ, nullptr, &opened);
  ChdPtr chd(opened);
  if (error == CHDERR_REQUIRES_PARENT) {
    return failure(
        "This CHD holds only the differences from another CHD and cannot be read on its own. "
        "Make a complete one with chdman createcd.");
  }
  if (error != CHDERR_NONE || !chd) {
    return failure(std::string("Cannot read this CHD: ") + chd_error_string(error) + ".");
  }
  const chd_header* header = chd_get_header(chd.get());
  // Whole frames per hunk are required, and at least one, since ChdImage::read divides by that
  // count.
  if (header == nullptr || header->hunkbytes == 0 || header->hunkbytes % CHD_FRAME_BYTES != 0) {
    return failure(NOT_A_CD);
  }
  char buffer[256] = {};
  std::uint32_t length = 0;
  // Index 0 asks for the first track entry only; the older tag is tried when the newer one is
  // absent.
  if (chd_get_metadata(chd.get(), CDROM_TRACK_METADATA2_TAG, 0, buffer, 255, &length, nullptr,
                       nullptr) != CHDERR_NONE &&
      chd_get_metadata(chd.get(), CDROM_TRACK_METADATA_TAG, 0, buffer, 255, &length, nullptr,
                       nullptr) != CHDERR_NONE) {
    return failure(NOT_A_CD);
  }
  // The length is capped at what the buffer can hold, and the text then ends at its first zero
  // byte.
  std::string_view text(buffer, std::min<std::uint32_t>(length, 255));
  text = text.substr(0, text.find('\0'));

  const std::optional<std::uint32_t> track = chd_metadata_number(text, "TRACK:");
  const std::optional<std::uint32_t> frames = chd_metadata_number(text, "FRAMES:");
  const std::string_view type = chd_metadata_field(text, "TYPE:");
  // An absent or malformed track number is an empty optional, which also differs from 1.
  if (track != 1u || !frames || *frames == 0 || type.empty()) {
    return failure("This CHD's track list is damaged.");
  }
  std::uint32_t sector_size = 0;
  // Raw types keep the full 2352-byte sector; the cooked ones below hold just its 2048 data bytes.
  if (type == "MODE2_RAW" || type == "MODE1_RAW") {
    sector_size = 2352;
  } else if (type == "MODE1" || type == "MODE2_FORM1") {
    sector_size = 2048;
  } else if (type == "AUDIO") {
    return failure("This CHD's first track is audio, not the game's data.");
  } else {
    return failure("This CHD's first track is " + printable_text(type) +
                   ", which is not a data track that can be read.");
  }
  const std::optional<std::uint32_t> pregap = chd_metadata_number(text, "PREGAP:");
  const std::string_view pregap_type = chd_metadata_field(text, "PGTYPE:");
  // The pregap is skipped only when its type begins with V: PREGAP:150 then makes sector 0 of the
  // image frame 150, and otherwise it is frame 0.
  const std::uint32_t first_frame =
      (!pregap_type.empty() && pregap_type.front() == 'V' && pregap) ? *pregap : 0;
  const std::uint64_t stored_frames =
      static_cast<std::uint64_t>(header->hunkbytes / CHD_FRAME_BYTES) * header->totalhunks;
  // Added in 64 bits, so a huge pregap in the metadata cannot wrap round and pass.
  if (static_cast<std::uint64_t>(*frames) + first_frame > stored_frames) {
    return failure("This CHD's track is longer than the CHD.");
  }
  // The limit applies to the unpacked track, as the compressed file's size says little about it.
  if (static_cast<std::uint64_t>(*frames) * sector_size > max_size) {
    return failure("This CHD is far larger than the game's disc.");
  }
  const std::uint32_t hunk_bytes = header->hunkbytes;
  return DiscImageOpened{std::make_unique<ChdImage>(std::move(file), std::move(chd), first_frame,
                                                    *frames, sector_size, hunk_bytes),
                         {}};
}
}  // namespace

std::string_view chd_metadata_field(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while ((at = text.find(key, at)) != std::string_view::npos) {
    // Refuses a hit inside a longer key: TYPE: also occurs in SUBTYPE: and PGTYPE:, where the
    // character before it is a letter.
    if (at == 0 || text[at - 1] == ' ') {
      const std::size_t start = at + key.size();
      const std::size_t end = text.find(' ', start);
      return text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    }
    ++at;
  }
  return {};
}

std::optional<std::uint32_t> chd_metadata_number(std::string_view text, std::string_view key) {
  const std::string_view value = chd_metadata_field(text, key);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit number cannot overflow however long the text is:
    // 4294967295 is accepted, 4294967296 is refused.
    if (number > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

DiscImageOpened open_disc_image(const std::filesystem::path& path, std::uint64_t max_size) {
  const std::string name = display_name(path);
  // The system's reason where it gives one.
  auto cannot_open = [&](const std::string& why) {
    return failure("Cannot open " + name + ": " + why + ".");
  };
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return cannot_open(error.message());
  if (status.type() == fs::file_type::not_found) return cannot_open(std::strerror(ENOENT));
  if (status.type() == fs::file_type::directory) return cannot_open(std::strerror(EISDIR));
  // Refused before fopen, since opening something like a named pipe could block.
  if (status.type() != fs::file_type::regular) return cannot_open("it is not a regular file");
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return cannot_open(error.message());
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return cannot_open(std::strerror(errno));
  if (size == 0) return failure(name + " is empty.");

  char signature[8] = {};
  // A file shorter than the signature fails the count test and goes on as a plain image.
  if (std::fread(signature, 1, sizeof signature, file.get()) == sizeof signature &&
      std::memcmp(signature, "MComprHD", 8) == 0) {
    return open_chd(std::move(file), max_size);
  }
  // Tested only after the CHD branch, which applies the limit to the track instead of the file.
  if (size > max_size) return failure(name + " is far larger than the game's disc.");
  return DiscImageOpened{std::make_unique<PlainImage>(std::move(file), size), {}};
}
}  // namespace quenlor
