// online/client/src/records/record.cpp: the message board's Ed25519-signed floor records and ratings, their
// wire forms and ids, and the per-install signing key kept in its seed file.
#include "online/client/src/records/record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "online/client/src/encoding/little_endian.h"
#include "online/client/src/records/seed_file.h"

namespace qo {
namespace {
// Turns records and ratings into fixed byte layouts and back, and signs, verifies and identifies
// those bytes. Signing, verifying and record_id() all take a record's body from layout_of(), so
// they work on the same 54 bytes. record_read() checks only the form; record_verified() is the
// separate signature check and needs the same `area` that was signed. RecordSigner keeps the seed
// with its public key, and rating_sign() uses both.
constexpr std::uint8_t RECORD_VERSION = 1;
constexpr std::string_view RECORD_DOMAIN = "quenlor-record/";
constexpr std::string_view RATING_DOMAIN = "quenlor-rating/";
constexpr const char* PAYLOAD_TOO_LONG = "a record's payload is at most 8 bytes";

// The record's wire form; its first 54 bytes are the body that is signed and identified.
struct RecordLayout {
  std::uint8_t version;
  std::uint8_t floor[4];
  std::uint8_t place[4];
  std::uint8_t length;
  std::uint8_t payload[RECORD_PAYLOAD_BYTES];
  std::uint8_t author[32];
  std::uint8_t serial[4];
  std::uint8_t signature[64];
};
// Every member is made of single bytes, so there is no padding and the struct can be copied to and
// from the wire whole. The body is 1 + 4 + 4 + 1 + 8 + 32 + 4 = 54 bytes, and the signature brings
// it to 118.
static_assert(sizeof(RecordLayout) == RECORD_WIRE_BYTES);
static_assert(offsetof(RecordLayout, length) == 9 && offsetof(RecordLayout, payload) == 10);
static_assert(offsetof(RecordLayout, author) == 18 && offsetof(RecordLayout, serial) == 50);
static_assert(offsetof(RecordLayout, signature) == RECORD_BODY_BYTES);

struct RatingLayout {
  std::uint8_t id[8];
  std::uint8_t rater[32];
  std::uint8_t signature[64];
};
// 8 + 32 + 64 = 104 bytes, of which the first 40 are signed.
static_assert(sizeof(RatingLayout) == RATING_WIRE_BYTES);
static_assert(offsetof(RatingLayout, rater) == 8 && offsetof(RatingLayout, signature) == 40);
constexpr std::size_t RATING_SIGNED_BYTES = offsetof(RatingLayout, signature);

// The wire form; only the first `length` payload bytes, at most 8, are copied.
RecordLayout layout_of(const Record& record) {
  // Zeroing matters: with a length of 3, the last five payload bytes stay 0, as record_read()
  // demands, and stray bytes in the record's payload never reach the signature or the id.
  RecordLayout layout{};
  layout.version = RECORD_VERSION;
  put_le<std::uint32_t>(layout.floor, record.floor);
  put_le<std::uint32_t>(layout.place, record.place);
  layout.length = record.length;
  std::memcpy(layout.payload, record.payload.data(),
              std::min<std::size_t>(record.length, RECORD_PAYLOAD_BYTES));
  std::memcpy(layout.author, record.author.data(), sizeof layout.author);
  put_le<std::uint32_t>(layout.serial, record.serial);
  std::memcpy(layout.signature, record.signature.data(), sizeof layout.signature);
  return layout;
}

// The span points into `layout`, which must outlive it; callers keep the layout in a local
// variable.
std::span<const std::uint8_t> body_of(const RecordLayout& layout) {
  return {reinterpret_cast<const std::uint8_t*>(&layout), RECORD_BODY_BYTES};
}

// Joins domain, area, a zero byte and the bytes. A record in area "f1" gives 15 + 2 + 1 + 54 = 72
// bytes. The differing domains keep a record's signature from passing as a rating's, and the zero
// byte marks where the area ends, provided the area holds no zero byte itself.
std::vector<std::uint8_t> signed_message(std::string_view domain, std::string_view area,
                                         std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> message;
  message.reserve(domain.size() + area.size() + 1 + bytes.size());
  message.insert(message.end(), domain.begin(), domain.end());
  message.insert(message.end(), area.begin(), area.end());
  message.push_back(0);
  message.insert(message.end(), bytes.begin(), bytes.end());
  return message;
}
}  // namespace

std::optional<RecordSigner> RecordSigner::load(const std::filesystem::path& path) {
  constexpr std::size_t SEED_BYTES = std::tuple_size_v<Key>;
  Key seed{};
  const SeedFileRead read = seed_file_read(path, SEED_BYTES + 1);
  if (read.open == SeedFileOpen::missing) {
    const std::optional<Key> drawn = random_seed();
    // A new seed is used only once its file is created; otherwise the next start would sign under
    // a different key.
    if (!drawn || !seed_file_create(path, *drawn)) return std::nullopt;
    seed = *drawn;
  } else if (read.open == SeedFileOpen::opened && read.good && read.bytes.size() == SEED_BYTES) {
    std::memcpy(seed.data(), read.bytes.data(), SEED_BYTES);
  } else {
    // A file that is present but unreadable or not exactly 32 bytes long ends here and is not
    // replaced, since a new seed would mean a new author key.
    return std::nullopt;
  }
  const std::optional<Key> public_key = derive_public_key(seed);
  if (!public_key) return std::nullopt;
  return RecordSigner(seed, *public_key);
}

RecordSigner RecordSigner::from_seed(const Key& seed) {
  const std::optional<Key> public_key = derive_public_key(seed);
  // Unlike load(), which returns none, this throws when no public key can be derived.
  if (!public_key) throw std::runtime_error("Ed25519 key derivation failed");
  return RecordSigner(seed, *public_key);
}

Record RecordSigner::sign(Record record, std::string_view area) const {
  if (record.length > RECORD_PAYLOAD_BYTES) throw std::invalid_argument(PAYLOAD_TOO_LONG);
  // The author is part of the signed body, so it must be set before the layout is made. Whatever
  // author or signature the caller left in the record is replaced.
  record.author = m_public_key;
  const RecordLayout layout = layout_of(record);
  const std::optional<Signature> signature =
      ed25519_sign(m_seed, signed_message(RECORD_DOMAIN, area, body_of(layout)));
  if (!signature) throw std::runtime_error("Ed25519 signing failed");
  record.signature = *signature;
  return record;
}

RecordWire record_write(const Record& record) {
  // layout_of() would cut the payload at 8 bytes but keep the larger length, giving a form that
  // record_read() refuses.
  if (record.length > RECORD_PAYLOAD_BYTES) throw std::invalid_argument(PAYLOAD_TOO_LONG);
  const RecordLayout layout = layout_of(record);
  RecordWire wire;
  std::memcpy(wire.data(), &layout, wire.size());
  return wire;
}

std::optional<Record> record_read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != RECORD_WIRE_BYTES) return std::nullopt;
  RecordLayout layout;
  std::memcpy(&layout, bytes.data(), sizeof layout);
  if (layout.version != RECORD_VERSION || layout.length > RECORD_PAYLOAD_BYTES) return std::nullopt;
  // With a length of 5, payload bytes 5 to 7 must be 0. layout_of() writes zeros there, so other
  // values would be lost on rewriting, and the signature and id would be computed over different
  // bytes from those received.
  for (std::size_t i = layout.length; i < RECORD_PAYLOAD_BYTES; ++i) {
    if (layout.payload[i] != 0) return std::nullopt;
  }
  Record record;
  record.serial = get_le<std::uint32_t>(layout.serial);
  if (record.serial == 0) return std::nullopt;
  record.floor = get_le<std::uint32_t>(layout.floor);
  record.place = get_le<std::uint32_t>(layout.place);
  record.length = layout.length;
  std::memcpy(record.payload.data(), layout.payload, sizeof layout.payload);
  std::memcpy(record.author.data(), layout.author, sizeof layout.author);
  std::memcpy(record.signature.data(), layout.signature, sizeof layout.signature);
  return record;
}

bool record_verified(const Record& record, std::string_view area) {
  // An overlong record counts as unverified here instead of throwing as in sign() and
  // record_write().
  if (record.length > RECORD_PAYLOAD_BYTES) return false;
  const RecordLayout layout = layout_of(record);
  return ed25519_verify(record.author, record.signature,
                        signed_message(RECORD_DOMAIN, area, body_of(layout)));
}

std::uint64_t record_id_of_digest(const Digest& digest) {
  // The first 8 digest bytes are read lowest first: 02 01 followed by six zeros gives 258. A
  // result of 0 becomes 1, so no record has the id 0.
  const std::uint64_t id = get_le<std::uint64_t>(digest.data());
  return id == 0 ? 1 : id;
}

std::uint64_t record_id(const Record& record) {
  const RecordLayout layout = layout_of(record);
  // The hash covers the body alone, so neither the signature nor the area changes a record's id.
  const std::optional<Digest> digest = sha256(body_of(layout));
  if (!digest) throw std::runtime_error("SHA-256 failed");
  return record_id_of_digest(*digest);
}

Rating rating_sign(const RecordSigner& signer, std::uint64_t id, std::string_view area) {
  Rating rating;
  rating.id = id;
  rating.rater = signer.m_public_key;
  // The signature does not exist yet, but only the id and the rater, the first 40 bytes of this
  // form, are signed.
  const RatingWire wire = rating_write(rating);
  const std::optional<Signature> signature = ed25519_sign(
      signer.m_seed,
      signed_message(RATING_DOMAIN, area, std::span(wire.data(), RATING_SIGNED_BYTES)));
  if (!signature) throw std::runtime_error("Ed25519 signing failed");
  rating.signature = *signature;
  return rating;
}

RatingWire rating_write(const Rating& rating) {
  // The three writes below fill all 104 bytes, so the layout needs no zeroing first.
  RatingLayout layout;
  put_le<std::uint64_t>(layout.id, rating.id);
  std::memcpy(layout.rater, rating.rater.data(), sizeof layout.rater);
  std::memcpy(layout.signature, rating.signature.data(), sizeof layout.signature);
  RatingWire wire;
  std::memcpy(wire.data(), &layout, wire.size());
  return wire;
}
}  // namespace qo
