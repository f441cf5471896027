// port/platform/files/asset_image.h: TIM pictures of the game files decoded to RGBA images.
#pragma once
#include <cstdint>

#include "port/renderer/renderer.h"

namespace qv {
// Decodes the TIM that begins at `offset` with colour-table row `palette`. False when there is no
// TIM there, it is larger than 4096 pixels a side, its data is faulty (reported on standard
// error) or memory runs out.
bool image_decode_tim(Image& out, const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset,
                      std::uint32_t palette);
}  // namespace qv
