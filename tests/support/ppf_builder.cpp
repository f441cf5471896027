// tests/support/ppf_builder.cpp: PPF 3.0 patches and the archives that carry them.
#include "tests/support/ppf_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qvtest {
std::string build_ppf(const std::vector<PpfRecord>& records, const PpfOptions& options) {
  // The header is 60 bytes: the magic at 0, the method at 5, the description at 6 to 55, then the
  // flags; byte 59 stays zero.
  std::string out(60, '\0');
  std::memcpy(out.data(), "PPF30", 5);
  out[5] = static_cast<char>(options.method);
  // The description field is padded with spaces, not zeros, and a longer text is cut at 50: the
  // default one has 20 characters and gets 30 spaces.
  std::fill(out.begin() + 6, out.begin() + 56, ' ');
  std::memcpy(&out[6], options.description.data(), std::min<std::size_t>(50, options.description.size()));
  out[56] = 1;
  out[57] = options.block_check ? 1 : 0;
  out[58] = options.undo ? 1 : 0;
  if (options.block_check) out += std::string(1024, '\x5A');
  for (const PpfRecord& record : records) {
    // The offset is written lowest byte first: 0x1234 becomes 34 12 and six zero bytes.
    for (int i = 0; i < 8; ++i) out += static_cast<char>(record.offset >> (8 * i));
    // The length has a single byte, hence the limit on a record's data.
    out += static_cast<char>(record.data.size());
    out += record.data;
    // Undo bytes have no length of their own and match the data's: 3 data bytes make a record of 8
    // + 1 + 3 + 3 = 15 bytes.
    if (options.undo) out += std::string(record.data.size(), '\x7E');
  }
  return out + options.trailer;
}

std::string build_archive(const std::string& format, const std::vector<ArchiveEntry>& entries) {
  archive* writer = archive_write_new();
  if (format == "zip") {
    archive_write_set_format_zip(writer);
  } else if (format == "7z") {
    archive_write_set_format_7zip(writer);
  } else {
    archive_write_free(writer);
    throw std::runtime_error("unknown archive format");
  }
  // The archive is written straight into this fixed buffer, so it has to fit in 8 MiB.
  std::vector<char> buffer(8 * 1024 * 1024);
  std::size_t used = 0;
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    archive_write_free(writer);
    throw std::runtime_error("cannot open the archive writer");
  }
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.directory ? 0755 : 0644);
    // The size belongs to the entry's header, so it is set before the header is written.
    archive_entry_set_size(entry, e.directory ? 0 : static_cast<la_int64_t>(e.data.size()));
    archive_write_header(writer, entry);
    if (!e.directory && !e.data.empty()) archive_write_data(writer, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the archive's closing records and brings `used` up to date, so the result is
  // cut from the buffer only afterwards.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}
}  // namespace qvtest
