// tests/online/records/record_test.cpp: signed floor records and ratings: Ed25519 against the standard's
// vectors, the exact bytes that are written, signed and identified, and the signing seed file.
#include "online/client/src/records/record.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/client/src/records/ed25519.h"
#include "tests/support/record_builder.h"
#include "tests/support/temp_dir.h"

namespace {
// Reads two digits at a time. An odd last digit is dropped, so the texts must have an even length.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Copies exactly the array's size without checking the input, so the text must hold at least that
// many bytes: 64 digits for a key, 128 for a signature.
template <typename Array>
Array array_of(std::string_view hex) {
  const std::vector<std::uint8_t> bytes = from_hex(hex);
  Array array{};
  std::memcpy(array.data(), bytes.data(), array.size());
  return array;
}

// Adds no closing zero. Where a signed message needs one, the caller appends '\0' to a
// std::string, whose length then counts it.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Record, Ed25519MatchesTheStandardVectors) {
  struct Case {
    const char *seed, *public_key, *message, *signature;
  };
  // The first message is empty and the second is a single byte, so signing nothing at all is
  // covered as well. The long signatures are split into adjacent literals, which the language
  // joins back into one.
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf"
       "9b4"
       "6bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
       "1"
       "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.public_key);
    const qo::Key seed = array_of<qo::Key>(c.seed);
    const qo::Key public_key = array_of<qo::Key>(c.public_key);
    const qo::Signature signature = array_of<qo::Signature>(c.signature);
    const std::vector<std::uint8_t> message = from_hex(c.message);
    EXPECT_EQ(qo::RecordSigner::from_seed(seed).public_key(), public_key);
    // Ed25519 signing uses no randomness, so the same seed and message give the same 64 bytes and
    // can be compared exactly.
    EXPECT_EQ(qo::ed25519_sign(seed, message), signature);
    EXPECT_TRUE(qo::ed25519_verify(public_key, signature, message));
    qo::Signature wrong = signature;
    // Byte 63 is the top byte of the signature's second half, a little-endian number. The flip
    // turns 0x0b into 0x4b in the first case, which lifts the number above the group order.
    wrong[63] ^= 0x40;
    EXPECT_FALSE(qo::ed25519_verify(public_key, wrong, message));
  }
}

// A record by the first standard vector's key, every body field distinct.
qo::Record golden_unsigned() {
  qo::Record record;
  // Distinct bytes in each number expose a swapped byte order: this floor must be written as 01 02
  // 03 04.
  record.floor = 0x04030201;
  record.place = 0x0a090807;
  record.length = 3;
  record.payload = {'a', 'b', 'c', 'x', 'y', 'z', 0, 0};  // bytes past the length never count
  record.serial = 0x11223344;
  return record;
}

TEST(Record, WireFormSignedMessageAndIdAreExact) {
  const qo::RecordSigner signer = qo::RecordSigner::from_seed(
      array_of<qo::Key>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  const qo::Record record = signer.sign(golden_unsigned(), "qv1");
  // The body in order: version, floor, place, payload length, eight payload bytes, author and
  // serial, or 1 + 4 + 4 + 1 + 8 + 32 + 4 = 54 bytes. Numbers go lowest byte first. The x, y and z
  // past the length of 3 are written as zeros.
  const std::vector<std::uint8_t> body = from_hex(
      "01"
      "01020304"
      "0708090a"
      "03"
      "6162630000000000"
      "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
      "44332211");
  ASSERT_EQ(body.size(), qo::RECORD_BODY_BYTES);
  const qo::RecordWire wire = qo::record_write(record);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), wire.begin()));
  // The signature follows the 54-byte body and fills the rest of the 118-byte wire form.
  EXPECT_TRUE(std::equal(record.signature.begin(), record.signature.end(), wire.begin() + 54));

  // What is signed is a prefix naming the kind of message, the area, a zero byte and then the
  // body. The zero marks where the area ends, so a longer area name can't run into the body.
  std::vector<std::uint8_t> message = bytes_of(std::string("quenlor-record/qv1") + '\0');
  message.insert(message.end(), body.begin(), body.end());
  EXPECT_TRUE(qo::ed25519_verify(signer.public_key(), record.signature, message));

  // The id comes from a hash of the body alone, so the signature has no part in it.
  const qo::Digest digest = *qo::sha256(body);
  std::uint64_t id = 0;
  // Going from byte 7 down to 0 leaves digest[0] as the lowest byte. A digest that starts 02 01
  // and is zero after that gives 0x0102.
  for (int i = 7; i >= 0; --i) id = id << 8 | digest[i];
  EXPECT_EQ(qo::record_id(record), id);
  // An all-zero digest would come out as id 0, and 1 is given in its place.
  EXPECT_EQ(qo::record_id_of_digest(qo::Digest{}), 1u);
  EXPECT_EQ(qo::record_id_of_digest(qo::Digest{0x02, 0x01}), 0x0102u);

  // Payload bytes beyond the length change nothing.
  qo::Record other = golden_unsigned();
  // Only bytes past the length differ from the golden record. Signing covers them as zeros and is
  // repeatable, so even the signature comes out the same and the whole wire form matches.
  other.payload = {'a', 'b', 'c', 'q', 'q', 'q', 'q', 'q'};
  other = signer.sign(other, "qv1");
  EXPECT_EQ(qo::record_write(other), wire);
  EXPECT_EQ(qo::record_id(other), qo::record_id(record));

  const std::optional<qo::Record> back = qo::record_read(wire);
  ASSERT_TRUE(back);
  // The bytes after the payload come back as zeros, not as the x, y and z the signer held.
  EXPECT_EQ(back->payload, (std::array<std::uint8_t, 8>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  EXPECT_EQ(qo::record_write(*back), wire);
  EXPECT_TRUE(qo::record_verified(*back, "qv1"));
}

TEST(Record, AnyChangedFieldFailsVerification) {
  const qo::RecordSigner signer = qvtest::record_signer(7);
  const qo::Record record = qvtest::signed_record(signer, 5, "abc");
  ASSERT_TRUE(qo::record_verified(record, "qv1"));
  // Each entry alters one field. With a length of 3, payload[2] is the last byte that counts; a
  // change further on would still verify. The two signature entries touch its first and second
  // half, and a length of 9 must fail without an exception.
  const std::vector<void (*)(qo::Record&)> changes = {
      [](qo::Record& r) { r.floor ^= 1; },
      [](qo::Record& r) { r.place ^= 0x100; },
      [](qo::Record& r) { r.length = 2; },
      [](qo::Record& r) { r.length = 9; },
      [](qo::Record& r) { r.payload[2] ^= 1; },
      [](qo::Record& r) { r.author[31] ^= 1; },
      [](qo::Record& r) { r.serial += 1; },
      [](qo::Record& r) { r.signature[0] ^= 1; },
      [](qo::Record& r) { r.signature[63] ^= 0x80; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh copy for each change keeps earlier ones from causing the failure.
    qo::Record changed = record;
    changes[i](changed);
    EXPECT_FALSE(qo::record_verified(changed, "qv1"));
  }
  // The area must match exactly: an empty name, a shorter one, a longer one, other letter case and
  // a sibling are all refused.
  for (const char* area : {"", "qv", "qv10", "QV1", "qv2"}) {
    SCOPED_TRACE(area);
    EXPECT_FALSE(qo::record_verified(record, area));
  }
}

TEST(Record, RatingsAndRecordsAreSignedApart) {
  const qo::RecordSigner signer = qvtest::record_signer(9);
  const qo::Rating rating = qo::rating_sign(signer, 0x0807060504030201u, "qv1");
  EXPECT_EQ(rating.id, 0x0807060504030201u);
  EXPECT_EQ(rating.rater, signer.public_key());
  // A rating's wire form is the id in 8 bytes, lowest first, the rater's key in 32 and then the
  // signature, hence the offsets 8 and 40 below.
  const qo::RatingWire wire = qo::rating_write(rating);
  const std::vector<std::uint8_t> id_bytes = from_hex("0102030405060708");
  EXPECT_TRUE(std::equal(id_bytes.begin(), id_bytes.end(), wire.begin()));
  EXPECT_TRUE(std::equal(rating.rater.begin(), rating.rater.end(), wire.begin() + 8));
  EXPECT_TRUE(std::equal(rating.signature.begin(), rating.signature.end(), wire.begin() + 40));

  // The signature covers the first 40 bytes, the id and the rater.
  const std::vector<std::uint8_t> signed_bytes(wire.begin(), wire.begin() + 40);
  // The bytes and the key stay the same and only the prefix changes, so the prefix alone decides:
  // the check must pass for ratings and fail for records.
  for (const char* domain : {"quenlor-rating/", "quenlor-record/"}) {
    std::vector<std::uint8_t> message = bytes_of(std::string(domain) + "qv1" + '\0');
    message.insert(message.end(), signed_bytes.begin(), signed_bytes.end());
    EXPECT_EQ(qo::ed25519_verify(signer.public_key(), rating.signature, message),
              std::string(domain) == "quenlor-rating/");
  }
  // A record's signature never stands as a rating's, nor the other way round.
  const qo::Record record = qvtest::signed_record(signer, 1);
  std::vector<std::uint8_t> as_rating = bytes_of(std::string("quenlor-rating/qv1") + '\0');
  const qo::RecordWire record_wire = qo::record_write(record);
  // The other way round: the 54 signed bytes of a record, placed behind the rating prefix.
  as_rating.insert(as_rating.end(), record_wire.begin(), record_wire.begin() + 54);
  EXPECT_FALSE(qo::ed25519_verify(signer.public_key(), record.signature, as_rating));
  // Both signatures come from the same key, so sharing an author is not enough to move one across.
  qo::Record forged = record;
  forged.signature = rating.signature;
  EXPECT_FALSE(qo::record_verified(forged, "qv1"));
}

TEST(Record, LengthAboveEightIsRefusedEverywhere) {
  const qo::RecordSigner signer = qvtest::record_signer(1);
  // Eight bytes fill the payload array, the longest length allowed.
  qo::Record record = qvtest::signed_record(signer, 1, "12345678");
  EXPECT_TRUE(qo::record_verified(record, "qv1"));
  record.length = 9;
  // Written out as try and catch so that the exception's text can be compared too. The failure
  // line is reached only if signing does not throw.
  try {
    signer.sign(record, "qv1");
    ADD_FAILURE() << "signed a 9-byte payload";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "a record's payload is at most 8 bytes");
  }
  EXPECT_THROW(qo::record_write(record), std::invalid_argument);
  // Signing and writing throw on this length, but verifying just answers false. Code that checks
  // records therefore needs no handler for it.
  EXPECT_FALSE(qo::record_verified(record, "qv1"));
}

TEST(Record, ReadRefusesMalformedWireForms) {
  const qo::Record record = qvtest::signed_record(qvtest::record_signer(2), 9, "ab");
  const qo::RecordWire wire = qo::record_write(record);
  std::vector<std::uint8_t> bytes(wire.begin(), wire.end());
  // The unchanged bytes must be readable first, or the refusals below would prove nothing about
  // the single change each makes.
  ASSERT_TRUE(qo::record_read(bytes));
  struct Case {
    const char* what;
    void (*change)(std::vector<std::uint8_t>&);
  };
  // The offsets follow the body: version at 0, length at 9, payload at 10 to 17 and serial at 50
  // to 53. The payload "ab" leaves byte 17 as filler, which must be zero. Without that rule, two
  // different wire forms could read as the same record.
  const Case cases[] = {
      {"117 bytes", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
      {"119 bytes", [](std::vector<std::uint8_t>& b) { b.push_back(0); }},
      {"version 2", [](std::vector<std::uint8_t>& b) { b[0] = 2; }},
      {"length 9", [](std::vector<std::uint8_t>& b) { b[9] = 9; }},
      {"a byte after the payload", [](std::vector<std::uint8_t>& b) { b[17] = 1; }},
      {"serial 0",
       [](std::vector<std::uint8_t>& b) { std::fill(b.begin() + 50, b.begin() + 54, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> changed = bytes;
    c.change(changed);
    EXPECT_FALSE(qo::record_read(changed));
  }
  bytes[60] ^= 1;  // a wrong signature is read; verifying is the pool's task
  const std::optional<qo::Record> forged = qo::record_read(bytes);
  ASSERT_TRUE(forged);
  EXPECT_FALSE(qo::record_verified(*forged, "qv1"));
}

TEST(RecordSigner, SeedFileIsMadeOnceOwnerOnly) {
  const qvtest::TempDir dir;
  const std::filesystem::path path = dir / "message_key";
  const std::optional<qo::RecordSigner> first = qo::RecordSigner::load(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
  // The word struct is needed here, because the function stat hides the type of the same name.
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // The second load finds the file and must give the same key. A new seed here would change the
  // author's identity at each start.
  const std::optional<qo::RecordSigner> second = qo::RecordSigner::load(path);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->public_key(), first->public_key());
  // The file holds the raw 32-byte seed with no header, so its bytes alone rebuild the signer.
  const std::string seed_bytes = qvtest::read_file(path);
  qo::Key seed{};
  std::memcpy(seed.data(), seed_bytes.data(), seed.size());
  EXPECT_EQ(qo::RecordSigner::from_seed(seed).public_key(), first->public_key());
}

TEST(RecordSigner, DamagedSeedFileGivesNoSignerAndStays) {
  const qvtest::TempDir dir;
  // Only exactly 32 bytes count as a seed. One byte less or more is refused, and so are an empty
  // file and one of double length.
  for (const std::size_t size : {0u, 31u, 33u, 64u}) {
    SCOPED_TRACE(size);
    const std::filesystem::path path = dir / ("seed" + std::to_string(size));
    const std::string bytes(size, '\x5a');
    qvtest::write_file(path, bytes);
    EXPECT_FALSE(qo::RecordSigner::load(path));
    // The file is left as it was. Putting a new seed in its place would discard whatever was there
    // and give the user another key without a word.
    EXPECT_EQ(qvtest::read_file(path), bytes);
  }
  const std::filesystem::path folder = dir / "folder";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(qo::RecordSigner::load(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A missing parent folder is not created, so loading gives no signer and leaves nothing on disk.
  EXPECT_FALSE(qo::RecordSigner::load(dir / "missing" / "seed"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
}  // namespace
