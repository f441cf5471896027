// port/platform/files/asset_digest.h: SHA-256, the file-set digests and which release a file set is.
#pragma once
#include <cstdint>
#include <span>

#include <openssl/sha.h>

#include "port/platform/files/asset_list.h"
#include "port/platform/files/language.h"

namespace qv {
// A running SHA-256: state words, block buffer and byte counts, copyable as plain data.
struct Sha256 {
  SHA256_CTX context;
};
void sha256_init(Sha256& state);
void sha256_update(Sha256& state, std::span<const std::uint8_t> bytes);
// Writes 64 lower-case hexadecimal characters and a NUL; `state` is left as it was, so it can be
// finished again or fed further.
void sha256_finish(const Sha256& state, char (&out)[65]);
// Feeds what the set digests put before a file's bytes: the lengths of its name and data, and the
// name.
void sha256_add_asset_name(Sha256& state, const char* name, std::uint32_t data_size);

enum class DiscMatch : std::uint32_t { Japanese = 0, EnglishV1 = 1, Different = 2, Unreadable = 3 };

// The digest of the whole set and the one without "GAME.EXE"; false unless the set has exactly
// as many files as the disc layout and at most 128 MiB of data. Sorts the list by name.
bool assets_digests(AssetList& list, char (&full)[65], char (&without_game_exe)[65]);
// `known_full`, when given, is the set's full digest already taken (the disc import hashes the
// files as it reads them, in name order).
bool assets_match_language(AssetList& list, Language language, const char* known_full = nullptr);
// Prints the set's digest on standard output when it is neither release.
DiscMatch assets_classify(AssetList& list);
const char* assets_language_hash(Language language);  // the language's expected full digest
// The digest line of a set that is neither release.
void assets_report_different(const char (&full)[65]);
// False when the set has no digests (see assets_digests); prints the digest line of a set that is
// neither release.
bool assets_any_release(AssetList& list, const char* known_full = nullptr);
}  // namespace qv
