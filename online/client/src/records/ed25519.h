// online/client/src/records/ed25519.h: plain Ed25519 and SHA-256 through the crypto library's one-shot
// calls; every call makes its own key and context, nothing is cached.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qo {
using Key = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using Digest = std::array<std::uint8_t, 32>;

std::optional<Key> derive_public_key(const Key& seed);
std::optional<Signature> ed25519_sign(const Key& seed, std::span<const std::uint8_t> message);
// False also when the library cannot make the key or the context.
bool ed25519_verify(const Key& public_key, const Signature& signature,
                    std::span<const std::uint8_t> message);
std::optional<Digest> sha256(std::span<const std::uint8_t> bytes);
// 32 bytes of the cryptographic random generator.
std::optional<Key> random_seed();
}  // namespace qo
