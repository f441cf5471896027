// port/ext/coop/identity.cpp: this install's player id ("coop.id") and its own profile
// ("coop.profile") in the user folder.
#include "port/ext/coop/identity.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "port/ext/coop/wire/profiles.h"
#include "port/ext/settings/settings.h"

namespace qv::ext {
namespace {
std::uint64_t s_own_id = 0;  // 0 until first needed
CoopProfile s_own_profile;

std::filesystem::path id_path() { return user_dir() / "coop.id"; }
std::filesystem::path profile_path() { return user_dir() / "coop.profile"; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's number after leading blanks; 0 when there is none or it does not fit 64 bits.
std::uint64_t read_id(const std::filesystem::path& path) {
  const std::string text = read_text(path);
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  std::uint64_t id = 0;
  // A number past 64 bits is refused rather than kept as the largest one.
  const std::from_chars_result read =
      std::from_chars(text.data() + at, text.data() + text.size(), id);
  return read.ec == std::errc() ? id : 0;
}

std::uint64_t draw_id() {
  std::random_device device;
  std::uint64_t id = 0;
  while (id == 0) {
    const std::uint64_t high = device() & 0xFFFFFFFFu;
    const std::uint64_t low = device() & 0xFFFFFFFFu;
    id = high << 32 | low;
  }
  return id;
}

// Through a ".tmp" file and a rename: a crash mid-write must not lose the player's id, which names
// their characters in hosts' worlds, nor leave their profile cut short.
bool write_whole(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(tmp, path, error);
  if (!error) return true;
  std::error_code ignored;
  std::filesystem::remove(tmp, ignored);
  return false;
}

std::uint64_t install_id() {
  const std::filesystem::path path = id_path();
  if (const std::uint64_t id = read_id(path); id != 0) return id;
  const std::uint64_t id = draw_id();
  if (!write_whole(path, std::to_string(id) + "\n"))
    std::printf("[coop] cannot keep this player's id in %s\n", path.string().c_str());
  return id;
}

void know_self() {
  if (s_own_id != 0) return;
  s_own_id = install_id();
  s_own_profile = coop_profile_read(read_text(profile_path()), coop_profile_default(s_own_id));
}

void keep_own_profile() {
  const std::filesystem::path path = profile_path();
  if (!write_whole(path, coop_profile_text(s_own_profile)))
    std::printf("[coop] cannot keep this player's profile in %s\n", path.string().c_str());
}
}  // namespace

std::uint64_t coop_own_id() {
  know_self();
  return s_own_id;
}

CoopProfile coop_own_profile() {
  know_self();
  return s_own_profile;
}

void coop_set_own_profile(const CoopProfile& profile) {
  know_self();
  if (!coop_profile_valid(profile) || profile == s_own_profile) return;
  s_own_profile = profile;
  keep_own_profile();
}

void coop_set_up_own_profile(const CoopProfile& profile) {
  know_self();
  if (coop_profile_valid(profile)) s_own_profile = profile;
  keep_own_profile();
}

bool coop_own_profile_is_set_up() {
  std::error_code error;
  return std::filesystem::exists(profile_path(), error);
}

void coop_identity_reset_module_state() {
  s_own_id = 0;
  s_own_profile = {};
}
}  // namespace qv::ext
