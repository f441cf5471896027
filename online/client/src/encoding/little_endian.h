// online/client/src/encoding/little_endian.h: the little-endian numbers of the online client's binary forms.
#pragma once
#include <cstdint>

namespace qo {
template <typename Number>
void put_le(std::uint8_t* out, Number value) {
  for (unsigned i = 0; i < sizeof(Number); ++i)
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename Number>
Number get_le(const std::uint8_t* in) {
  Number value = 0;
  for (unsigned i = sizeof(Number); i-- > 0;) value = static_cast<Number>(value << 8 | in[i]);
  return value;
}
}  // namespace qo
