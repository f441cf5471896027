// port/platform/files/asset_digest.cpp: SHA-256, the file-set digests and which release a file set is.
#include "port/platform/files/asset_digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port/platform/files/build_data_disc.h"

// The one-shot SHA-256 calls are marked deprecated in OpenSSL 3; the digest needs a context that
// can be copied and finished while feeding goes on, which is what they offer.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv {
namespace {
constexpr std::uint64_t MAX_SET_BYTES = 0x8000000;

void add_asset(Sha256& state, const Asset& asset) {
  sha256_add_asset_name(state, asset.name, static_cast<std::uint32_t>(asset.data.size()));
  sha256_update(state, asset.data);
}
}  // namespace

void sha256_add_asset_name(Sha256& state, const char* name, std::uint32_t data_size) {
  const std::uint32_t name_length = static_cast<std::uint32_t>(std::strlen(name));
  std::uint8_t header[8];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(name_length >> (8 * i));
    header[4 + i] = static_cast<std::uint8_t>(data_size >> (8 * i));
  }
  sha256_update(state, header);
  sha256_update(state, {reinterpret_cast<const std::uint8_t*>(name), name_length});
}

void sha256_init(Sha256& state) { SHA256_Init(&state.context); }

void sha256_update(Sha256& state, std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) SHA256_Update(&state.context, bytes.data(), bytes.size());
}

void sha256_finish(const Sha256& state, char (&out)[65]) {
  SHA256_CTX copy = state.context;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &copy);
  static const char HEX[] = "0123456789abcdef";
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 15];
  }
  out[64] = '\0';
}

namespace {
// The full digest, and the one without "GAME.EXE" when `without_game_exe` is given. A full digest
// already taken of the set (`known_full`) is used instead of a pass over the data when only the
// full one is wanted.
bool digests(AssetList& list, char (&full)[65], char (*without_game_exe)[65],
             const char* known_full = nullptr) {
  if (list.size() != sqxt09412_layout.size()) return false;
  std::sort(list.begin(), list.end(),
            [](const Asset& a, const Asset& b) { return std::strcmp(a.name, b.name) < 0; });
  const bool hashing = known_full == nullptr || without_game_exe != nullptr;
  Sha256 all, partial;
  sha256_init(all);
  sha256_init(partial);
  std::uint64_t added = 0;
  for (const Asset& asset : list) {
    if (asset.data.size() > MAX_SET_BYTES - added) return false;
    added += asset.data.size();
    if (!hashing) continue;
    add_asset(all, asset);
    if (without_game_exe != nullptr && std::strcmp(asset.name, "GAME.EXE") != 0) {
      add_asset(partial, asset);
    }
  }
  if (hashing) {
    sha256_finish(all, full);
  } else {
    std::snprintf(full, sizeof full, "%s", known_full);
  }
  if (without_game_exe != nullptr) sha256_finish(partial, *without_game_exe);
  return true;
}

bool is_english(const char (&full)[65]) {
  return std::strcmp(full, release_digests.english_full) == 0;
}
bool is_japanese(const char (&full)[65]) {
  return std::strcmp(full, release_digests.japanese_full) == 0;
}
bool is_english_without_game_exe(const char (&partial)[65]) {
  return std::strcmp(partial, release_digests.english_without_game_exe) == 0;
}
}  // namespace

bool assets_digests(AssetList& list, char (&full)[65], char (&without_game_exe)[65]) {
  return digests(list, full, &without_game_exe);
}

// The second digest costs a second pass over the data, so the questions below take it only
// when the full one does not already decide.
bool assets_match_language(AssetList& list, Language language, const char* known_full) {
  char full[65], partial[65];
  if (!digests(list, full, nullptr, known_full)) return false;
  if (language != Language::English) return is_japanese(full);
  if (is_english(full)) return true;
  return digests(list, full, &partial) && is_english_without_game_exe(partial);
}

void assets_report_different(const char (&full)[65]) {
  std::printf(
      "Disc files differ from the Japanese release and the English translation v1.0; using them "
      "as they are.\nFiles digest: %s\n",
      full);
  std::fflush(stdout);
}

DiscMatch assets_classify(AssetList& list) {
  char full[65], partial[65];
  if (!digests(list, full, nullptr)) return DiscMatch::Unreadable;
  if (is_japanese(full)) return DiscMatch::Japanese;
  if (is_english(full)) return DiscMatch::EnglishV1;
  digests(list, full, &partial);
  if (is_english_without_game_exe(partial)) return DiscMatch::EnglishV1;
  assets_report_different(full);
  return DiscMatch::Different;
}

bool assets_any_release(AssetList& list, const char* known_full) {
  char full[65], partial[65];
  if (!digests(list, full, nullptr, known_full)) return false;
  if (is_japanese(full) || is_english(full)) return true;
  digests(list, full, &partial);
  if (!is_english_without_game_exe(partial)) assets_report_different(full);
  return true;
}

const char* assets_language_hash(Language language) {
  return language == Language::English ? release_digests.english_full
                                       : release_digests.japanese_full;
}
}  // namespace qv
