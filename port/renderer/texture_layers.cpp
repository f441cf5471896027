// port/renderer/texture_layers.cpp: which GPU texture layer holds which video-memory page, and mip chains.
#include "port/renderer/texture_layers.h"

namespace qv {
namespace {
// Shares a fixed number of texture layers among video-memory pages, replacing the least recently
// used, and builds smaller mip levels of a page. A request goes through layer_for, which returns
// the layer already holding the page or claims one and queues an upload; the caller then collects
// the queue with take_uploads and fills those layers before drawing. The frame number raised by
// begin_update drives both choices: the oldest stamp is replaced first, and a stamp of the current
// frame is never replaced. Pages of depth 2 use no palette, so its position is cleared and cannot
// split one page over several layers.
TextureSource normalised(TextureSource source) {
  if (source.depth == 2) {
    source.clut_x = 0;
    source.clut_y = 0;
  }
  return source;
}

bool same_key(const TextureSource& a, const TextureSource& b) {
  return a.page_x == b.page_x && a.page_y == b.page_y && a.clut_x == b.clut_x &&
         a.clut_y == b.clut_y && a.depth == b.depth;
}
}  // namespace

std::optional<std::uint8_t> TextureLayers::layer_for(TextureSource source) {
  const TextureSource key = normalised(source);
  int victim = 0;
  for (int i = 0; i < LAYER_COUNT; ++i) {
    Slot& slot = m_slots[i];
    if (slot.last_use != 0 && same_key(slot.key, key)) {
      slot.last_use = m_frame;
      return static_cast<std::uint8_t>(i);
    }
    // Free slots carry 0 and so win over used ones; among equals the lowest index is kept.
    if (slot.last_use < m_slots[victim].last_use) victim = i;
  }
  Slot& slot = m_slots[victim];
  // The frame number starts at 0, just like a free slot's stamp, so begin_update must have run
  // once before any layer can be claimed.
  if (slot.last_use == m_frame) return std::nullopt;  // every layer serves this frame already
  slot.key = key;
  slot.last_use = m_frame;
  m_uploads.push_back({static_cast<std::uint8_t>(victim), key});
  return static_cast<std::uint8_t>(victim);
}

std::vector<LayerUpload> TextureLayers::take_uploads() {
  std::vector<LayerUpload> taken;
  taken.swap(m_uploads);
  return taken;
}

void TextureLayers::invalidate() {
  // Only the slots are cleared; the frame number keeps counting.
  for (Slot& slot : m_slots) slot = {};
  m_uploads.clear();
}

std::vector<Image> texture_mip_chain(const Image& image) {
  std::vector<Image> levels;
  if (image.width != 256 || image.height != 256 || image.pixels.size() != 262144) return levels;
  Image top = image;
  for (std::size_t i = 3; i < top.pixels.size(); i += 4) {
    // Alpha 128 is texture_decode's mark for a colour with its top bit set. Raised to 254, it
    // stays distinct from 255 here but no longer pulls averages toward half transparent.
    if (top.pixels[i] == 128) top.pixels[i] = 254;
  }
  levels.push_back(std::move(top));
  for (;;) {
    const Image& below = levels.back();
    const std::uint32_t width = below.width / 2, height = below.height / 2;
    // The chain ends after the 1 x 1 level, nine levels in all.
    if (width == 0) break;
    Image level;
    level.width = width;
    level.height = height;
    level.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          auto at = [&](std::uint32_t bx, std::uint32_t by) {
            return static_cast<unsigned>(below.pixels[(static_cast<std::size_t>(by) * below.width + bx) * 4 + c]);
          };
          // Each texel is the mean of a 2 x 2 block, rounded to nearest: 1, 2, 2, 2 sum to 7, and
          // (7 + 2) >> 2 is 2.
          const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                               at(2 * x + 1, 2 * y + 1);
          level.pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
              static_cast<std::uint8_t>((sum + 2) >> 2);
        }
      }
    }
    levels.push_back(std::move(level));
  }
  return levels;
}
}  // namespace qv
