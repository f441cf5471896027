// tests/support/temp_dir.h: a fresh folder per test, removed afterwards.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Makes the parent folders and writes the file; throws std::system_error (the path and the
// system's reason) when it cannot be written whole.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
}  // namespace qvtest
