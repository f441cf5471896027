// online/client/src/records/record.h: the message board's Ed25519-signed floor records and ratings, their
// wire forms and ids, and the per-install signing key kept in its seed file.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "online/client/src/records/ed25519.h"

namespace qo {
constexpr std::size_t RECORD_PAYLOAD_BYTES = 8;
constexpr std::size_t RECORD_BODY_BYTES = 54;
constexpr std::size_t RECORD_WIRE_BYTES = 118;
constexpr std::size_t RATING_WIRE_BYTES = 104;

using RecordWire = std::array<std::uint8_t, RECORD_WIRE_BYTES>;
using RatingWire = std::array<std::uint8_t, RATING_WIRE_BYTES>;

// An author's n-th message of up to 8 bytes at a place on a floor. Payload bytes beyond `length`
// never reach the wire, the signature or the id.
struct Record {
  std::uint32_t floor = 0;
  std::uint32_t place = 0;
  std::array<std::uint8_t, RECORD_PAYLOAD_BYTES> payload{};
  std::uint8_t length = 0;   // 0 to 8
  Key author{};              // Ed25519 public key
  std::uint32_t serial = 0;  // not 0
  Signature signature{};
};

// A rater's signed statement that the record with `id` is good.
struct Rating {
  std::uint64_t id = 0;
  Key rater{};
  Signature signature{};
};

// The per-install signing key; only ever made whole and never changed.
class RecordSigner {
 public:
  // Reads the 32-byte seed file, or makes it (exclusive, owner-only, flushed) when missing. None
  // when it cannot be read or made, or is not exactly 32 bytes; such a file is left untouched.
  static std::optional<RecordSigner> load(const std::filesystem::path& path);
  // Throws std::runtime_error when the public key cannot be derived.
  static RecordSigner from_seed(const Key& seed);

  // The record with `author` and `signature` filled in for `area`. Throws std::invalid_argument
  // for a length above 8 and std::runtime_error when the library cannot sign.
  Record sign(Record record, std::string_view area) const;
  const Key& public_key() const { return m_public_key; }

 private:
  RecordSigner(const Key& seed, const Key& public_key) : m_seed(seed), m_public_key(public_key) {}
  friend Rating rating_sign(const RecordSigner& signer, std::uint64_t id, std::string_view area);

  Key m_seed;
  Key m_public_key;
};

// Throws std::invalid_argument for a length above 8, as signing does.
RecordWire record_write(const Record& record);
// None unless the bytes are a well-formed wire form; the signature is not checked here.
std::optional<Record> record_read(std::span<const std::uint8_t> bytes);
bool record_verified(const Record& record, std::string_view area);
// Never 0; throws std::runtime_error when the digest cannot be made.
std::uint64_t record_id(const Record& record);
// The id a body digest gives: its first 8 bytes, little-endian, with 0 taken as 1.
std::uint64_t record_id_of_digest(const Digest& digest);

// Throws std::runtime_error when the library cannot sign.
Rating rating_sign(const RecordSigner& signer, std::uint64_t id, std::string_view area);
RatingWire rating_write(const Rating& rating);
}  // namespace qo
