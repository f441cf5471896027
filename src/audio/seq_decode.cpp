// src/audio/seq_decode.cpp: SEQ music files decoded into a flat list of sequencer events.
#include "src/audio/seq_decode.h"

#include <cstring>

using qv::codec::Error;
using qv::codec::read_u8;
using qv::codec::Reader;

namespace {
// Decodes a SEQ file into a list of events plus its resolution and tempo, and throws Error on
// input it does not support. qv_music_decode checks the header, then reads a delta, a status and
// its data for each event until the end event. The helpers share one Reader, so the order of the
// calls is the order of the bytes.
constexpr std::uint64_t SEQ_EVENTS = 15;

// One to four bytes of seven bits, most significant first.
std::uint32_t variable_length(Reader& in) {
  // A set top bit means another byte follows: 0x81 0x48 gives 1 * 128 + 72 = 200. Four bytes fill
  // at most 28 bits.
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t byte = read_u8(in);
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  throw Error("SEQ variable-length value exceeds four bytes");
}

std::uint8_t data_byte(Reader& in) {
  const std::uint8_t byte = read_u8(in);
  if (byte >= 0x80) throw Error("invalid SEQ data byte");
  return byte;
}

std::uint32_t big_endian(const std::uint8_t* p, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | p[i];
  return value;
}
}  // namespace

void qv_music_decode(Bytes file, std::vector<QvMusicEvent>& events, QvMusicInfo& info) {
  if (file.size >= (std::uint64_t{1} << 32)) throw Error("SEQ exceeds format size limit");
  Reader in = qv::codec::reader_of(file);
  const Bytes magic = qv::codec::read_bytes(in, 4);
  if (std::memcmp(magic.data, "pQES", 4) != 0) throw Error("invalid SEQ magic");
  // Four bytes of version, two of resolution, three of tempo; the last two are skipped, leaving
  // the reader at the first delta.
  const std::uint8_t* header = qv::codec::read_bytes(in, SEQ_EVENTS - 4).data;
  const std::uint32_t version = big_endian(header, 4);
  QvMusicInfo decoded{big_endian(header + 4, 2), big_endian(header + 6, 3)};
  if (version != 1 || decoded.resolution == 0 || decoded.tempo == 0) {
    throw Error("unsupported SEQ header");
  }
  // Filled locally and handed over at the end, so an error leaves the caller's events and info
  // unchanged.
  std::vector<QvMusicEvent> list;
  std::uint8_t running = 0;  // 0: off
  std::uint64_t total = 0;
  for (;;) {
    if (in.position == file.size) throw Error("SEQ is missing an end event");
    QvMusicEvent event{};
    event.delta = variable_length(in);
    const std::uint8_t b = read_u8(in);
    if (b < 0x80 && running == 0) throw Error("missing SEQ running status");
    // A byte below 0x80 is already the first data byte of a message that reuses the previous
    // channel status.
    const std::uint8_t status = b >= 0x80 ? b : running;
    if (status >= 0xF0) {
      if (status != 0xFF) throw Error("unsupported SEQ event");
      const std::uint8_t type = read_u8(in);
      const std::uint32_t length = variable_length(in);
      const Bytes data = qv::codec::read_bytes(in, length);
      if (type == 0x51 && length == 3) {
        event.value = big_endian(data.data, 3);
        if (event.value == 0) throw Error("zero SEQ tempo");
        event.kind = QV_MUSIC_TEMPO;
      } else if (type == 0x2F && length == 0) {
        event.kind = QV_MUSIC_END;
      } else {
        throw Error("unsupported SEQ event");
      }
      running = 0;
    } else {
      const std::uint8_t first = b >= 0x80 ? data_byte(in) : b;
      const std::uint8_t kind = status & 0xF0;
      std::uint8_t second = 0;
      // These two kinds carry one data byte; reading another would swallow the next delta.
      if (kind != 0xC0 && kind != 0xD0) second = data_byte(in);
      event.channel = status & 0x0F;
      switch (kind) {
        case 0x80:
        case 0x90:
          event.kind = kind == 0x90 && second != 0 ? QV_MUSIC_NOTE_ON : QV_MUSIC_NOTE_OFF;
          event.key = first;
          event.velocity = second;
          break;
        case 0xB0:
          if (first != 7) throw Error("unsupported SEQ controller");
          event.kind = QV_MUSIC_CHANNEL_VOLUME;
          event.value = second;
          break;
        case 0xC0:
          event.kind = QV_MUSIC_PROGRAM_CHANGE;
          event.value = first;
          break;
        case 0xE0:
          event.kind = QV_MUSIC_PITCH_BEND;
          // The low seven bits come first: 0x00 0x40 gives 64 * 128 + 0 = 8192.
          event.value = std::uint32_t{second} * 128 + first;
          break;
        default:
          throw Error("unsupported SEQ channel message");
      }
      running = status;
    }
    list.push_back(event);
    total += event.delta;
    if (event.kind == QV_MUSIC_END) {
      if (total == 0) throw Error("zero SEQ duration");
      break;
    }
  }
  events = std::move(list);
  info = decoded;
}
