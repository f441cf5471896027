// port/renderer/tim.cpp: the console's TIM image format: reading, checking, composing and RGBA pictures.
#include "port/renderer/tim.h"

#include <vector>

namespace {
// Reads TIM images out of a byte buffer and turns them into RGBA pixels, or writes their words
// into a 1024 x 512 image. QvTimImage::read does the parsing: parse places a reader at an offset
// and calls it once, while qv_tim_compose calls it until it returns empty. Pixel and colour-table
// words are not copied while parsing, so the source bytes must outlive the image. An empty result
// means that no TIM starts there; a malformed one throws.
constexpr std::uint32_t TIM_ID = 0x10;
constexpr std::uint64_t VRAM_PIXELS = 524288;

QvTimBlock read_block(qv::codec::Reader& in) {
  const std::uint32_t length = qv::codec::read_u32(in);
  // The length counts its own 4 bytes and the 8 bytes of the rectangle, so 12 is a block with no
  // words.
  if (length < 12) throw qv::codec::Error("invalid TIM block size");
  // Rounded down to a multiple of 4, less the 4 bytes already read: a length of 35 takes 28 more
  // bytes.
  const Bytes body = qv::codec::read_bytes(in, (length & ~3u) - 4u);
  qv::codec::Reader head = qv::codec::reader_of(body);
  QvTimBlock block{};
  block.x = qv::codec::read_s16(head);
  block.y = qv::codec::read_s16(head);
  block.width = qv::codec::read_s16(head);
  block.height = qv::codec::read_s16(head);
  // A negative side would become a huge unsigned number in the product below.
  if (block.width < 0 || block.height < 0) throw qv::codec::Error("invalid TIM rectangle");
  const std::uint64_t words = static_cast<std::uint64_t>(block.width) * static_cast<std::uint64_t>(block.height);
  if (words > UINT64_MAX / 2) throw qv::codec::Error("byte count overflow");
  // The words start after the four 16-bit rectangle fields. The body may be longer than they need;
  // the outer reader has already passed all of it.
  block.words = qv::codec::slice(body, 8, words * 2);
  block.present = true;
  return block;
}

// Repeats the top bits at the bottom so the full range is reached: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
std::uint8_t expand5(unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); }

void put_colour(std::uint8_t* out, std::uint16_t colour) {
  out[0] = expand5(colour & 31);
  out[1] = expand5((colour >> 5) & 31);
  out[2] = expand5((colour >> 10) & 31);
  // Only the whole word 0 is transparent. 0x8000 has the same black colour bits but stays opaque.
  out[3] = colour == 0 ? 0 : 255;
}
}  // namespace

std::optional<QvTimImage> QvTimImage::read(qv::codec::Reader& in) {
  if (in.bytes.size - in.position < 4) return std::nullopt;
  const std::uint64_t start = in.position;
  if (qv::codec::read_u32(in) != TIM_ID) return std::nullopt;
  const std::uint32_t flags = qv::codec::read_u32(in);
  // The low three bits are the mode and bit 3 announces a colour table: 9 is mode 1 with a table,
  // while 4 and 16 are refused.
  if (flags > 15 || (flags & 7) >= 4) throw qv::codec::Error("unsupported TIM mode");
  QvTimImage tim{};
  tim.mode = flags & 7;
  // The colour table comes before the pixels in the data, so it must be read first.
  if (flags & 8) tim.clut = read_block(in);
  tim.pixels = read_block(in);
  tim.byte_size = in.position - start;
  if (tim.byte_size >= (std::uint64_t{1} << 32)) throw qv::codec::Error("TIM size exceeds format limit");
  return tim;
}

std::optional<QvTimImage> QvTimImage::parse(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  qv::codec::Reader in = qv::codec::reader_of(Bytes{bytes.data(), bytes.size()});
  // Keeps the unsigned "bytes left" subtraction in read from wrapping round.
  if (offset > bytes.size()) return std::nullopt;
  in.position = offset;
  return read(in);
}

QvTimSize QvTimImage::dimensions() const {
  // The block width counts 16-bit words, not pixels: 64 words are 256 pixels in mode 0 and 128 in
  // mode 1.
  const std::uint32_t words = static_cast<std::uint32_t>(pixels.width);
  std::uint32_t width = 0;
  switch (mode) {
    case 0: width = words * 4; break;
    case 1: width = words * 2; break;
    case 2: width = words; break;
    default:
      // Two pixels of 3 bytes fill three words, so 480 words make 320 pixels.
      if (words % 3 != 0) throw qv::codec::Error("invalid TIM dimensions");
      width = words * 2 / 3;
      break;
  }
  const std::uint32_t height = static_cast<std::uint32_t>(pixels.height);
  if (width == 0 || height == 0) throw qv::codec::Error("empty TIM image");
  return {width, height};
}

QvTimInfo QvTimImage::info() const {
  const QvTimSize size = dimensions();
  QvTimInfo info{};
  info.mode = mode | (clut.present ? 8u : 0u);
  info.width = size.width;
  info.height = size.height;
  info.byte_size = byte_size;
  info.x = pixels.x;
  info.y = pixels.y;
  info.clut_x = clut.present ? clut.x : 0;
  info.clut_y = clut.present ? clut.y : 0;
  return info;
}

void QvTimImage::rgba(std::uint32_t palette_row, std::span<std::uint8_t> out) const {
  const QvTimSize size = dimensions();
  const std::uint64_t count = static_cast<std::uint64_t>(size.width) * size.height;
  if (out.size() < count * 4) throw qv::codec::Error("codec output is full");
  Bytes palette{nullptr, 0};
  if (mode <= 1) {
    if (!clut.present) throw qv::codec::Error("indexed TIM has no palette");
    const std::uint64_t entries = mode == 0 ? 16 : 256;
    // Rows are counted in runs of 16 or 256 entries, whatever the table block's width: row 2 in
    // mode 0 starts at byte 64.
    palette = qv::codec::slice(clut.words, palette_row * entries * 2, entries * 2);
  }
  const std::uint8_t* src = pixels.words.data;
  std::uint8_t* dst = out.data();
  for (std::uint64_t i = 0; i < count; ++i, dst += 4) {
    switch (mode) {
      case 0: {
        const std::uint8_t byte = src[i / 2];
        // The low four bits are the left pixel: byte 0x21 gives index 1, then index 2.
        const unsigned index = (i % 2 == 0) ? (byte & 15) : (byte >> 4);
        put_colour(dst, qv::codec::load_u16(palette.data + index * 2));
        break;
      }
      case 1: put_colour(dst, qv::codec::load_u16(palette.data + src[i] * 2)); break;
      case 2: put_colour(dst, qv::codec::load_u16(src + i * 2)); break;
      default:
        dst[0] = src[i * 3];
        dst[1] = src[i * 3 + 1];
        dst[2] = src[i * 3 + 2];
        dst[3] = 255;
        break;
    }
  }
}

// Place and size are tested separately, so a block at x 1000 with width 100 passes and copy_block
// wraps it.
void QvTimImage::validate_rectangle(const QvTimBlock& block) {
  // Negative places are refused too: they would write before the start of video memory.
  if (block.x < 0 || block.y < 0 || block.x >= 1024 || block.y >= 512 || block.width > 1024 ||
      block.height > 512)
    throw qv::codec::Error("invalid texture rectangle");
}

void QvTimImage::copy_block(const QvTimBlock& block, std::span<std::uint16_t> image) {
  validate_rectangle(block);
  if (image.size() < VRAM_PIXELS) throw qv::codec::Error("codec output is full");
  const std::uint8_t* words = block.words.data;
  for (int j = 0; j < block.height; ++j) {
    // Row 20 of a block at y 500 lands on 520 & 511 = 8.
    const std::size_t row = static_cast<std::size_t>((block.y + j) & 511) * 1024;
    for (int k = 0; k < block.width; ++k, words += 2)
      image[row + ((block.x + k) & 1023)] = qv::codec::load_u16(words);
  }
}

void qv_tim_compose(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> image) {
  if (image.size() < VRAM_PIXELS) throw qv::codec::Error("codec output is full");
  std::vector<QvTimImage> tims;
  qv::codec::Reader in = qv::codec::reader_of(Bytes{bytes.data(), bytes.size()});
  // Everything is parsed and checked before the first write. The loop ends at the first place
  // where no TIM starts, and data after that is ignored.
  while (std::optional<QvTimImage> tim = QvTimImage::read(in)) {
    if (tim->mode == 3) throw qv::codec::Error("unsupported texture format");
    QvTimImage::validate_rectangle(tim->pixels);
    if (tim->clut.present) QvTimImage::validate_rectangle(tim->clut);
    tims.push_back(*tim);
  }
  if (tims.empty()) throw qv::codec::Error("texture contains no TIM images");
  for (const QvTimImage& tim : tims) {
    // Blocks are written in buffer order, so where they overlap the later one wins.
    if (tim.clut.present) QvTimImage::copy_block(tim.clut, image);
    QvTimImage::copy_block(tim.pixels, image);
  }
}
