// port/renderer/texture_store.cpp: the emulated 1024 x 512 video memory, TIM uploads and page decoding.
#include "port/renderer/texture_store.h"

#include <algorithm>
#include <new>

#include "port/renderer/tim.h"

namespace qv {
namespace {
// Keeps the emulated video memory as 16-bit pixels, changes it through four kinds of TIM upload,
// and decodes 256 x 256 pages from it into RGBA. Each upload runs inside guarded_upload and
// composes into separate buffers first, touching the store only once nothing can fail any more.
// Success raises the generation, by which the renderer notices that its decoded pages are out of
// date. An empty pixel vector means that nothing was uploaded yet, and most uploads treat it as
// memory full of zeros.
std::span<const std::uint8_t> view(const std::uint8_t* bytes, std::size_t size) {
  return bytes == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(bytes, size);
}

// Runs one upload; a codec fault is reported and a lack of memory is silent, both leave the store as it was.
template <class Work>
bool guarded_upload(TextureStore* store, Work work) {
  // A missing store counts as a failed upload.
  if (store == nullptr) return false;
  try {
    if (!work()) return false;
  } catch (const codec::Error& error) {
    error.report();
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Reached only after success, so a refused upload does not make the renderer decode its pages
  // again.
  ++store->generation;
  return true;
}

std::vector<std::uint16_t> filled_or_zero(const TextureStore& store) {
  return store.pixels.empty() ? std::vector<std::uint16_t>(VRAM_PIXELS, 0) : store.pixels;
}
}  // namespace

bool texture_store_upload_tim(TextureStore* store, const std::uint8_t* bytes, std::size_t size) {
  return guarded_upload(store, [&] {
    // Composed into a copy so that a refused buffer leaves the store untouched.
    std::vector<std::uint16_t> image = filled_or_zero(*store);
    qv_tim_compose(view(bytes, size), image);
    store->pixels = std::move(image);
    return true;
  });
}

bool texture_store_translate_tim(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                 const std::uint8_t* other, std::size_t other_size) {
  return guarded_upload(store, [&] {
    // A translation only alters an existing picture, so an empty store is refused.
    if (store->pixels.empty()) return false;
    // Both images are composed onto blank memory, so pixels that neither covers are equal and drop
    // out of the comparison.
    std::vector<std::uint16_t> a(VRAM_PIXELS, 0), b(VRAM_PIXELS, 0);
    qv_tim_compose(view(bytes, size), a);
    qv_tim_compose(view(other, other_size), b);
    for (std::size_t i = 0; i < VRAM_PIXELS; ++i) {
      // Only differences are written: 5 against 9 stores 9, while 5 against 5 keeps whatever the
      // store holds there, even if a later upload changed it.
      if (a[i] != b[i]) store->pixels[i] = b[i];
    }
    return true;
  });
}

bool texture_store_upload_tim_within(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                     std::span<const TextureArea> areas) {
  return guarded_upload(store, [&] {
    std::vector<std::uint16_t> current = filled_or_zero(*store);
    // The whole TIM goes into this second copy; only pixels inside the areas are taken over from
    // it.
    std::vector<std::uint16_t> composed = current;
    qv_tim_compose(view(bytes, size), composed);
    for (const TextureArea& area : areas) {
      // Areas reaching past the right or bottom edge are cut off there: x = 1000 with width 64
      // ends at 1024.
      const int bottom = std::min(area.y + area.height, VRAM_HEIGHT);
      const int right = std::min(area.x + area.width, VRAM_WIDTH);
      for (int y = area.y; y < bottom; ++y) {
        for (int x = area.x; x < right; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * VRAM_WIDTH + x;
          current[i] = composed[i];
        }
      }
    }
    store->pixels = std::move(current);
    return true;
  });
}

bool texture_store_upload_tim_moved(TextureStore* store, const std::uint8_t* bytes, std::size_t size,
                                    std::span<const TextureMove> moves) {
  return guarded_upload(store, [&] {
    // Moves read from the TIM alone, not from the store, so a source pixel it does not cover is
    // copied as 0.
    std::vector<std::uint16_t> composed(VRAM_PIXELS, 0);
    qv_tim_compose(view(bytes, size), composed);
    std::vector<std::uint16_t> current = filled_or_zero(*store);
    for (const TextureMove& move : moves) {
      // The size is cut so that source and target both stay inside video memory: a width of 64
      // from source x = 1000 to target x = 0 copies 24 pixels.
      const int width = std::min({int(move.width), VRAM_WIDTH - move.source_x, VRAM_WIDTH - move.target_x});
      const int height =
          std::min({int(move.height), VRAM_HEIGHT - move.source_y, VRAM_HEIGHT - move.target_y});
      if (width <= 0 || height <= 0) continue;
      for (int y = 0; y < height; ++y) {
        const std::size_t from = static_cast<std::size_t>(move.source_y + y) * VRAM_WIDTH + move.source_x;
        const std::size_t to = static_cast<std::size_t>(move.target_y + y) * VRAM_WIDTH + move.target_x;
        // Source and target are separate buffers, so no move reads another's result; where targets
        // overlap, the later move wins.
        std::copy_n(composed.begin() + from, width, current.begin() + to);
      }
    }
    store->pixels = std::move(current);
    return true;
  });
}

bool texture_decode(Image* out, TextureSource source, const std::uint16_t* pixels, std::size_t count) {
  if (out == nullptr || pixels == nullptr || count < VRAM_PIXELS || source.depth >= 3) return false;
  // Starting positions must lie inside video memory; what runs over an edge from there wraps
  // around through the masks below.
  if (source.page_x > 1023 || source.page_y > 511 || source.clut_x > 1023 || source.clut_y > 511)
    return false;
  out->width = 256;
  out->height = 256;
  out->pixels.resize(256 * 256 * 4);
  std::uint8_t* dst = out->pixels.data();
  const std::uint16_t* clut = pixels + static_cast<std::size_t>(source.clut_y) * VRAM_WIDTH;
  for (int i = 0; i < 256; ++i) {
    const std::uint16_t* row = pixels + static_cast<std::size_t>((source.page_y + i) & 511) * VRAM_WIDTH;
    for (int j = 0; j < 256; ++j, dst += 4) {
      std::uint16_t colour;
      if (source.depth == 0) {
        // Four texels share a word, lowest bits first: j = 6 reads the word at page_x + 1, shifted
        // by 8, and the 4-bit result picks the palette entry.
        const std::uint16_t word = row[(source.page_x + j / 4) & 1023];
        colour = clut[(source.clut_x + ((word >> ((j & 3) * 4)) & 15)) & 1023];
      } else if (source.depth == 1) {
        // Two texels share a word, low byte first: j = 5 reads the word at page_x + 2, shifted by
        // 8.
        const std::uint16_t word = row[(source.page_x + j / 2) & 1023];
        colour = clut[(source.clut_x + ((word >> ((j & 1) * 8)) & 255)) & 1023];
      } else {
        colour = row[(source.page_x + j) & 1023];
      }
      const unsigned r = colour & 31, g = (colour >> 5) & 31, b = (colour >> 10) & 31;
      // Repeating the top bits at the bottom stretches 5 bits over the full range: 31 becomes 255
      // and 16 becomes 132.
      dst[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
      dst[1] = static_cast<std::uint8_t>((g << 3) | (g >> 2));
      dst[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
      // Only an all-zero colour is transparent; black with its top bit set gets 128 like any other
      // colour with that bit.
      dst[3] = colour == 0 ? 0 : ((colour & 0x8000) ? 128 : 255);
    }
  }
  return true;
}
}  // namespace qv
