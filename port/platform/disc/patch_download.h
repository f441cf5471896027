// port/platform/disc/patch_download.h: downloading with the system's curl into a private folder, and
// taking the PPF patch out of a RAR or ZIP archive.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {
// The whole transfer may take no longer than this, so a stalled download never hangs the caller.
extern std::chrono::seconds patch_download_time_limit;
// The curl program that downloads.
extern std::string patch_download_curl;

// Downloads `address` (curl fails on an HTTP error status) and returns its bytes.
std::optional<std::vector<std::uint8_t>> patch_archive_download(const std::string& address,
                                                                std::string& error);
// Downloads the patch archive of the build, checks its digest and unpacks the PPF patch.
bool translation_download(std::vector<std::uint8_t>& patch, std::string& error);
// The largest non-empty ".ppf" file inside a RAR or ZIP archive.
std::optional<std::vector<std::uint8_t>> patch_from_archive(std::span<const std::uint8_t> bytes,
                                                            std::string& error);
}  // namespace qv
