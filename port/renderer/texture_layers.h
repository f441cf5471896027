// port/renderer/texture_layers.h: which GPU texture layer holds which video-memory page, and mip chains.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "port/renderer/frame.h"
#include "port/renderer/renderer.h"

namespace qv {
struct LayerUpload {
  std::uint8_t layer;
  TextureSource source;
};

class TextureLayers {
 public:
  static constexpr int LAYER_COUNT = 256;
  void begin_update() { ++m_frame; }
  std::optional<std::uint8_t> layer_for(TextureSource source);
  std::vector<LayerUpload> take_uploads();
  void invalidate();

 private:
  struct Slot {
    TextureSource key;
    std::uint64_t last_use;  // frame number, 0 = free
  };
  Slot m_slots[LAYER_COUNT] = {};
  std::vector<LayerUpload> m_uploads;
  std::uint64_t m_frame = 0;
};

// Largest level first; empty unless the image is 256 x 256.
std::vector<Image> texture_mip_chain(const Image& image);
}  // namespace qv
