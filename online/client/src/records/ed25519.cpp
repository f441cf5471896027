// online/client/src/records/ed25519.cpp: plain Ed25519 and SHA-256 through the crypto library's one-shot
// calls; every call makes its own key and context, nothing is cached.
#include "online/client/src/records/ed25519.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qo {
namespace {
// Wraps the OpenSSL EVP calls for deriving a public key, signing, verifying and hashing, and draws
// random seeds. Signing and verifying each build a key and a digest context, run the one-shot call
// and release both through the owning handles on every return path. A failed library call comes
// back as an empty optional, or as false from verifying, and never as a partly filled result.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, KeyFree>;
using ContextHandle = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The library is handed a real pointer even for an empty message.
const std::uint8_t* message_bytes(std::span<const std::uint8_t> message) {
  static const std::uint8_t s_nothing = 0;
  return message.empty() ? &s_nothing : message.data();
}

// The handle is null when the library cannot make the key, so callers test it before use.
KeyHandle private_key(const Key& seed) {
  return KeyHandle(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}
}  // namespace

std::optional<Key> derive_public_key(const Key& seed) {
  const KeyHandle key = private_key(seed);
  Key public_key{};
  // The size goes in as the room in the buffer and comes out as the bytes written, hence the
  // second test against 32.
  std::size_t size = public_key.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &size) != 1 ||
      size != public_key.size()) {
    return std::nullopt;
  }
  return public_key;
}

std::optional<Signature> ed25519_sign(const Key& seed, std::span<const std::uint8_t> message) {
  const KeyHandle key = private_key(seed);
  const ContextHandle context(EVP_MD_CTX_new());
  Signature signature{};
  std::size_t size = signature.size();
  // The tests run in order, so a null key or context never reaches the library. The digest type
  // stays null because Ed25519 does its own hashing and takes the whole message in one call.
  if (!key || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, message_bytes(message),
                     message.size()) != 1 ||
      size != signature.size()) {
    return std::nullopt;
  }
  return signature;
}

bool ed25519_verify(const Key& public_key, const Signature& signature,
                    std::span<const std::uint8_t> message) {
  const KeyHandle key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  const ContextHandle context(EVP_MD_CTX_new());
  // Only a result of 1 means a match; the library reports a wrong signature as 0 and may report
  // other errors as negative numbers.
  return key && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(), message_bytes(message),
                          message.size()) == 1;
}

std::optional<Digest> sha256(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

std::optional<Key> random_seed() {
  Key seed{};
  // The seed is handed out only when the generator reports success, so an all-zero array never
  // passes for a drawn one.
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) return std::nullopt;
  return seed;
}
}  // namespace qo
