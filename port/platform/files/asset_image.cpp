// port/platform/files/asset_image.cpp: TIM pictures of the game files decoded to RGBA images.
#include "port/platform/files/asset_image.h"

#include <new>

#include "port/renderer/tim.h"

namespace qv {
// Parses the TIM at the offset and refuses oversized pictures before allocating, then gives `out`
// four zeroed bytes per pixel for the parsed picture to fill from the palette row. Codec errors
// and failed allocations become false, and a failure that late leaves `out` already altered.
bool image_decode_tim(Image& out, const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset,
                      std::uint32_t palette) {
  try {
    const std::optional<QvTimImage> tim =
        QvTimImage::parse({bytes, static_cast<std::size_t>(size)}, offset);
    if (!tim) return false;
    const QvTimInfo info = tim->info();
    if (info.width > 4096 || info.height > 4096) return false;
    out.width = info.width;
    out.height = info.height;
    out.pixels.assign(static_cast<std::size_t>(info.width) * info.height * 4, 0);
    tim->rgba(palette, out.pixels);
    return true;
  } catch (const codec::Error& error) {
    error.report();
  } catch (const std::bad_alloc&) {
  }
  return false;
}
}  // namespace qv
