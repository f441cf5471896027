// port/platform/disc/patch_download.cpp: downloading with the system's curl into a private folder, and
// taking the PPF patch out of a RAR or ZIP archive.
#include "port/platform/disc/patch_download.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/child_process.h"

namespace qv {
// Fetches the translation patch by running curl as a child process, then unpacks it in memory with
// libarchive. translation_download drives the chain: patch_archive_download returns the archive's
// bytes, their SHA-256 must equal the build's digest, and only then does patch_from_archive parse
// them. The archive touches the disk only inside a ScratchDirectory, which is gone once its bytes
// are in memory. Failures leave a sentence for the user in `error`. The two variables here are
// shared settings, read anew at each download.
std::chrono::seconds patch_download_time_limit{600};
std::string patch_download_curl = "/usr/bin/curl";

namespace {
// 0x4000000 is 67,108,864 bytes, or 64 MiB. It bounds the downloaded archive and, separately, each
// entry unpacked from it, since a small archive can expand to far more.
constexpr std::uint64_t MAX_DOWNLOAD = 0x4000000;
constexpr const char* CHECK_CONNECTION =
    "The download failed. Check your internet connection, or choose the patch file yourself.";
constexpr const char* CANNOT_OPEN_ARCHIVE =
    "Cannot open that archive. Extract the .ppf patch from it and choose that instead.";

// Gives each folder of this process its own number in the name, even when downloads run on several
// threads.
std::atomic<std::uint32_t> s_scratch_serial{0};

// A folder of one download: made fresh under a name no one can guess (mode 0700), removed with
// everything in it when the download is over.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / ("quenlor1-" + std::to_string(getpid()) + "-" +
                                   std::to_string(s_scratch_serial.fetch_add(1)) + "-XXXXXX"))
                              .string();
    // mkdtemp creates the folder and overwrites the X's in place, so `pattern` then holds the real
    // name. On failure m_path stays empty, which the caller must check and the destructor takes as
    // nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ScratchDirectory() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Setting bit 0x20 folds ASCII capitals to lower case: 'P' is 0x50 and becomes 0x70, 'p'. So
// "A.PPF" matches, and so does a bare ".ppf".
bool is_ppf_name(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 4) return false;
  const char* tail = name + length - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'p' &&
         (tail[3] | 0x20) == 'f';
}

// The entry's data, or empty on a read error or beyond 64 MiB.
std::vector<std::uint8_t> read_entry(archive* reader) {
  std::vector<std::uint8_t> data;
  std::uint8_t piece[65536];
  while (true) {
    const la_ssize_t got = archive_read_data(reader, piece, sizeof piece);
    if (got == 0) return data;
    // Drops what was already read, so a cut-off patch is never returned as a whole one.
    if (got < 0 || data.size() + static_cast<std::size_t>(got) > MAX_DOWNLOAD) return {};
    data.insert(data.end(), piece, piece + got);
  }
}
}  // namespace

std::optional<std::vector<std::uint8_t>> patch_archive_download(const std::string& address,
                                                                std::string& error) {
  const ScratchDirectory scratch;
  if (scratch.path().empty()) {
    error = CHECK_CONNECTION;
    return std::nullopt;
  }
  const std::filesystem::path output = scratch.path() / "patch-archive";
  // Silent: a failure is told by the caller in its own words, never by curl's on the terminal.
  const std::vector<std::string> args = {
      "-fsL", "--retry", "2", "--connect-timeout", "20",
      "--max-time", std::to_string(patch_download_time_limit.count()),
      "-o", output.string(), "--url", address};
  // curl's own limit ends one attempt; the watchdog bounds the attempts and retries together.
  const std::optional<int> status =
      child_process_run(patch_download_curl, args, patch_download_time_limit);
  // An optional without a value also compares unequal to 0, so a run that gave no status fails
  // here just like a non-zero exit.
  if (status != 0) {
    error = CHECK_CONNECTION;
    return std::nullopt;
  }
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(output, size_error);
  if (size_error || size > MAX_DOWNLOAD) {
    error = "The download failed.";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(size);
  std::ifstream in(output, std::ios::binary);
  // The file must end exactly at the size measured above: a shorter one fails the read, a longer
  // one the peek.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
      in.peek() != std::ifstream::traits_type::eof()) {
    error = "The download failed.";
    return std::nullopt;
  }
  return bytes;
}

bool translation_download(std::vector<std::uint8_t>& patch, std::string& error) {
  const std::string address = patch_archive.address;
  if (!address.starts_with("https://")) {
    error = CHECK_CONNECTION;
    return false;
  }
  std::optional<std::vector<std::uint8_t>> archive_bytes = patch_archive_download(address, error);
  if (!archive_bytes) return false;
  Sha256 state;
  sha256_init(state);
  sha256_update(state, *archive_bytes);
  char digest[65];
  sha256_finish(state, digest);
  // strcmp is case-sensitive and sha256_finish writes lower-case hex, so the stored digest must be
  // lower case too.
  if (std::strcmp(digest, patch_archive.digest) != 0) {
    error = "The downloaded file is not the translator's v1.0 release.";
    return false;
  }
  std::optional<std::vector<std::uint8_t>> unpacked = patch_from_archive(*archive_bytes, error);
  if (!unpacked) return false;
  // `patch` is assigned only here, so the caller's old contents survive every failure.
  patch = std::move(*unpacked);
  return true;
}

std::optional<std::vector<std::uint8_t>> patch_from_archive(std::span<const std::uint8_t> bytes,
                                                            std::string& error) {
  const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  if (!reader || archive_read_support_format_rar(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    error = CANNOT_OPEN_ARCHIVE;
    return std::nullopt;
  }
  std::vector<std::uint8_t> kept;
  bool broken = false;
  while (true) {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(reader.get(), &entry);
    if (result == ARCHIVE_EOF) break;
    // A warning still yields a usable entry; any other result ends the walk, keeping what was
    // found so far.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      broken = true;
      break;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG || !is_ppf_name(name)) continue;
    std::vector<std::uint8_t> data = read_entry(reader.get());
    // Strictly larger, so the first of equals stays and an empty entry is never kept: sizes 100,
    // 300, 300 keep the second.
    if (data.size() > kept.size()) kept = std::move(data);
  }
  // A patch read before the archive broke off still counts; `broken` only chooses the message when
  // none was found.
  if (!kept.empty()) return kept;
  error = broken ? CANNOT_OPEN_ARCHIVE : "That archive holds no .ppf patch.";
  return std::nullopt;
}
}  // namespace qv
