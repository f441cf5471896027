// port/platform/host/capture.h: the test picture capture: one presented picture saved as a BMP file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "port/renderer/renderer.h"

namespace qv {
constexpr std::uint64_t DEFAULT_CAPTURE_FRAME = 100;

// An uncompressed 24-bit top-down BMP of the picture; alpha is dropped.
std::vector<std::uint8_t> bmp_bytes(const Image& image);
bool bmp_write(const std::filesystem::path& path, const Image& image);  // false: not written

// With QV_CAPTURE set, counts presented pictures (not the window system's redraws) and saves the
// QV_CAPTURE_FRAME-th (100 by default) to that file, then ends the program: status 0 when
// written, 1 when not.
void capture_picture_if_requested();
void capture_reset_switches();  // the next picture reads the environment again
}  // namespace qv
