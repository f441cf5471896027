// port/platform/files/picked_file.cpp: files the player picks through the platform's dialogs, made
// readable as plain files when the dialog answers with a content address.
#include "port/platform/files/picked_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <SDL3/SDL.h>

#include "port/platform/files/user_folder.h"

namespace qv {
namespace {
constexpr std::size_t CHUNK = 1048576;

// Empty without a user folder: then there is nowhere to copy to.
std::filesystem::path copy_path() {
  return user_folder().empty() ? std::filesystem::path() : user_folder() / "picked-file";
}

// Streams the source into the copy; true only when the source ended at its end of file and both
// streams closed cleanly.
bool copy_stream(SDL_IOStream* source, SDL_IOStream* copy) {
  std::vector<std::uint8_t> buffer(CHUNK);
  bool copy_failed = false;
  for (;;) {
    const std::size_t got = SDL_ReadIO(source, buffer.data(), buffer.size());
    if (got == 0) break;
    if (SDL_WriteIO(copy, buffer.data(), got) != got) {
      copy_failed = true;
      break;
    }
  }
  const bool whole = !copy_failed && SDL_GetIOStatus(source) == SDL_IO_STATUS_EOF;
  const bool source_closed = SDL_CloseIO(source);
  const bool flushed = SDL_FlushIO(copy);
  const bool copy_closed = SDL_CloseIO(copy);
  return whole && source_closed && flushed && copy_closed;
}
}  // namespace

std::string picked_file_path(const std::string& picked) {
  if (!picked.starts_with("content://")) return picked;
  SDL_IOStream* source = SDL_IOFromFile(picked.c_str(), "rb");
  if (source == nullptr) {
    std::printf("Cannot open the chosen file: %s\n", SDL_GetError());
    return {};
  }
  const std::filesystem::path path = copy_path();
  SDL_IOStream* copy = path.empty() ? nullptr : SDL_IOFromFile(path.string().c_str(), "wb");
  const bool copied = copy != nullptr ? copy_stream(source, copy) : (SDL_CloseIO(source), false);
  if (!copied) {
    std::printf("Cannot copy the chosen file into %s\n", path.string().c_str());
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
    return {};
  }
  return path.string();
}

void picked_file_remove_copy() {
  const std::filesystem::path path = copy_path();
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}
}  // namespace qv
