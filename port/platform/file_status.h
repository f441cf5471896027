// port/platform/file_status.h: the status of an open file stream (regular file and size).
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
}  // namespace qv
