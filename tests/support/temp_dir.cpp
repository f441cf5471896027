// tests/support/temp_dir.cpp: a fresh folder per test, removed afterwards.
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qvtest {
// Gives each object a uniquely named folder that lives as long as it does, and reads and writes
// whole files as raw bytes.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenlor-test-XXXXXX").string();
  // The call replaces the X characters in the pattern itself, which then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Cleared so that an older error isn't reported as the reason for this one.
  errno = 0;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only now is still caught by the check below.
  out.close();
  if (!out) throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
}  // namespace qvtest
