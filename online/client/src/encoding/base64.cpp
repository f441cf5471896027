// online/client/src/encoding/base64.cpp: strict standard base64 through the crypto library's block coder,
// with the checks that make each byte string's text the only one taken.
#include "online/client/src/encoding/base64.h"

#include <climits>

#include <openssl/evp.h>

namespace qo {
namespace {
constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "";
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                   static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(size));
  return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > INT_MAX / 4 * 3) return std::nullopt;
  if (text.empty()) return std::vector<std::uint8_t>();
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const std::size_t digits = text.size() - padding;
  std::size_t last = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    last = ALPHABET.find(text[i]);
    if (last == std::string_view::npos) return std::nullopt;
  }
  // The bits that the padding leaves unused must be 0.
  if ((padding == 2 && (last & 15) != 0) || (padding == 1 && (last & 3) != 0)) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  const int size =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (size != static_cast<int>(bytes.size())) return std::nullopt;
  bytes.resize(bytes.size() - padding);
  return bytes;
}
}  // namespace qo
