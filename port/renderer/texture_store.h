// port/renderer/texture_store.h: the emulated 1024 x 512 video memory, TIM uploads and page decoding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "port/renderer/frame.h"
#include "port/renderer/renderer.h"

namespace qv {
constexpr int VRAM_WIDTH = 1024;
constexpr int VRAM_HEIGHT = 512;
constexpr std::size_t VRAM_PIXELS = 524288;

// Empty until the first upload, then exactly 1024 x 512 pixels (x + y * 1024).
class TextureStore {
 public:
  std::vector<std::uint16_t> pixels;
  std::uint64_t generation = 0;  // counts successful uploads
};

struct TextureArea {
  std::uint16_t x, y, width, height;
};

struct TextureMove {
  std::uint16_t source_x, source_y, width, height, target_x, target_y;
};

bool texture_store_upload_tim(TextureStore* store, const std::uint8_t* bytes, std::size_t size);
bool texture_store_translate_tim(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                 const std::uint8_t* other, std::size_t other_size);
bool texture_store_upload_tim_within(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                     std::span<const TextureArea> areas);
bool texture_store_upload_tim_moved(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                    std::span<const TextureMove> moves);
// Decodes one 256 x 256 page to RGBA; false (output untouched) on bad input.
bool texture_decode(Image* out, TextureSource source, const std::uint16_t* pixels, std::size_t count);
}  // namespace qv
