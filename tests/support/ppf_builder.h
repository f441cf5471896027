// tests/support/ppf_builder.h: PPF 3.0 patches and the archives that carry them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
struct PpfRecord {
  std::uint64_t offset;  // byte of the raw disc image
  std::string data;      // at most 255 bytes
};

struct PpfOptions {
  std::uint8_t method = 2;
  std::string description = "Synthetic test patch";  // up to 50 bytes
  bool block_check = false;  // 1024 bytes of block check data before the records
  bool undo = false;         // undo bytes after each record's data
  std::string trailer;       // bytes after the records, such as a FILE_ID.DIZ block
};

std::string build_ppf(const std::vector<PpfRecord>& records, const PpfOptions& options = {});

struct ArchiveEntry {
  std::string name;
  std::string data;
  bool directory = false;
};
// An archive written by libarchive: format "zip" or "7z".
std::string build_archive(const std::string& format, const std::vector<ArchiveEntry>& entries);
}  // namespace qvtest
