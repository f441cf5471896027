// port/platform/saves/save_file.h: the file-system calls behind save storage: exclusive create, durable replace.
#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace qv {
// Opens a new file for binary writing; null when it exists already or cannot be made.
std::FILE* save_file_create(const std::filesystem::path& path);
// Writes all bytes; false on a short write (the reason is kept for save_file_disk_full).
bool save_file_write(std::FILE* file, const void* bytes, std::size_t size);
// Flushes the stream and the file's data to the disk, then closes it; false when any step fails.
bool save_file_close_durable(std::FILE* file);
// Moves `from` over `to` in one step, replacing it; with `write_through` the folder is flushed
// to the disk before returning, so the new name survives a power cut.
bool save_file_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool write_through);
// Gives the file `from` the second name `to`, which must be new; false when the file system cannot.
bool save_file_link(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies `from` to the new file `to` and flushes it to the disk; false when it cannot.
bool save_file_copy(const std::filesystem::path& from, const std::filesystem::path& to);
// Notes the system's last error; true when it said the disk is full.
void save_file_note_error();
bool save_file_disk_full();

// Test seam: when set, every save_file_write fails with this system error number (0: off).
extern int save_file_write_fault;
}  // namespace qv
