// port/platform/files/file_status.h: the status of an open file stream (regular file and size), and
// opening a file for reading only when it is a regular one.
#pragma once
#include <cstdint>
#include <cstdio>

namespace qv {
struct FileStatus {
  bool regular;
  std::int64_t size;
};

// False when the system cannot tell the status of the stream.
bool file_status(std::FILE* file, FileStatus& out);

enum class RegularOpen : std::uint8_t { Opened, Missing, NotRegular, Failed };
// Opens `path` for binary reading when it is a regular file, filling `file` and `status`. A pipe,
// device or folder in its place is never waited on: it gives NotRegular. Failed leaves errno set.
RegularOpen file_open_regular(const char* path, std::FILE*& file, FileStatus& status);
}  // namespace qv
