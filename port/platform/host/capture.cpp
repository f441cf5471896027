// port/platform/host/capture.cpp: the test picture capture: one presented picture saved as a BMP file.
#include "port/platform/host/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "port/platform/host/host.h"

namespace qv {
namespace {
// Counts presented pictures and, once the wanted one is reached, writes it as a BMP and ends the
// program. The environment is read on the first call only and kept in s_request, which also holds
// the running count. From then on each call either returns at once, counts, or captures and exits.
// The encoder builds the whole file in memory first, so the writer has just one block to hand
// over.
constexpr std::uint32_t BMP_HEADER_BYTES = 54;

struct CaptureRequest {
  bool read = false;
  std::string path;  // QV_CAPTURE; empty: no capture
  std::uint64_t target = DEFAULT_CAPTURE_FRAME;
  std::uint64_t frames = 0;
};
CaptureRequest s_request;

// BMP fields are little-endian; storing byte by byte keeps that order on any machine.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

const CaptureRequest& request() {
  if (!s_request.read) {
    s_request.read = true;
    const char* path = std::getenv("QV_CAPTURE");
    s_request.path = path != nullptr ? path : "";
    const char* frame = std::getenv("QV_CAPTURE_FRAME");
    s_request.target =
        frame != nullptr ? static_cast<std::uint64_t>(std::atol(frame)) : DEFAULT_CAPTURE_FRAME;
  }
  return s_request;
}
}  // namespace

std::vector<std::uint8_t> bmp_bytes(const Image& image) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour and a
  // stride of 16. The padding stays zero from the vector's fill.
  const std::uint32_t stride = (image.width * 3 + 3) / 4 * 4;
  const std::uint32_t pixel_bytes = stride * image.height;
  std::vector<std::uint8_t> out(BMP_HEADER_BYTES + pixel_bytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  put_u32(out, 2, BMP_HEADER_BYTES + pixel_bytes);
  put_u32(out, 10, BMP_HEADER_BYTES);
  put_u32(out, 14, 40);
  put_u32(out, 18, image.width);
  // A negative height marks the rows as top-down, so they can be copied in the picture's own
  // order: 480 is stored as 0xFFFFFE20.
  put_u32(out, 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(image.height)));
  put_u16(out, 26, 1);
  put_u16(out, 28, 24);
  put_u32(out, 34, pixel_bytes);
  const std::size_t available = image.pixels.size() / 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t pixel = static_cast<std::size_t>(y) * image.width + x;
      if (pixel >= available) break;  // a short pixel buffer leaves black
      const std::uint8_t* rgba = &image.pixels[pixel * 4];
      std::uint8_t* bgr = &out[BMP_HEADER_BYTES + static_cast<std::size_t>(y) * stride + x * 3];
      bgr[0] = rgba[2];
      bgr[1] = rgba[1];
      bgr[2] = rgba[0];
    }
  }
  return out;
}

bool bmp_write(const std::filesystem::path& path, const Image& image) {
  const std::vector<std::uint8_t> bytes = bmp_bytes(image);
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it also reports data
  // that failed to leave the buffer.
  return std::fclose(file) == 0 && written;
}

void capture_picture_if_requested() {
  const CaptureRequest& wanted = request();
  if (wanted.path.empty()) return;
  // `wanted` refers to s_request itself, so the comparison below sees this count. Targets 0 and 1
  // both take the first picture.
  ++s_request.frames;
  if (s_request.frames < wanted.target) return;
  std::optional<Image> picture = renderer_capture();
  if (!picture) host_fail_outright("Cannot capture the picture.");
  // A capture run that leaves no file must not look like a success.
  if (!bmp_write(wanted.path, *picture)) {
    std::fprintf(stderr, "[capture] cannot write %s: %s\n", wanted.path.c_str(),
                 std::strerror(errno));
    host_shutdown();
    host_exit(1);
  }
  std::printf("[capture] saved %s (%ux%u)\n", wanted.path.c_str(), picture->width, picture->height);
  host_shutdown();
  host_exit(0);
}

void capture_reset_switches() { s_request = CaptureRequest{}; }
}  // namespace qv
