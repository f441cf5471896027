// tests/audio/seq_decode_test.cpp: SEQ headers, events, running status and every refusal.
#include "src/audio/seq_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/seq_builder.h"

namespace {
using qvtest::make_seq;
using qvtest::seq_end;

// Hand-built SEQ files go through qv_music_decode, and the decoded events, the header values or
// the text of the refusal are compared with fixed expectations. Each file is assembled in a
// std::string from a resolution, a tempo and raw event bytes, then wrapped by pointer and length,
// so zero bytes inside it survive. Tests that expect success call the decoder directly or through
// decode, while the message checks go through decode_error. The tests share no state, so their
// order does not matter.
Bytes bytes_of(const std::string& text) {
  return Bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An empty result means the file was accepted, so a case that expects a message also fails when
// nothing is refused. Only the codec's own error type is caught; another exception escapes and
// fails the test.
std::string decode_error(const std::string& file) {
  std::vector<QvMusicEvent> events;
  QvMusicInfo info{};
  try {
    qv_music_decode(bytes_of(file), events, info);
  } catch (const qv::codec::Error& error) {
    return error.message;
  }
  return "";
}

// A refusal is not caught here: the exception leaves the test body and gtest reports it as a
// failure.
std::vector<QvMusicEvent> decode(const std::string& file) {
  std::vector<QvMusicEvent> events;
  QvMusicInfo info{};
  qv_music_decode(bytes_of(file), events, info);
  return events;
}

// Taking int lets status bytes such as 0x90 stand in the list without a narrowing error where char
// is signed; the cast then keeps the low eight bits.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(SeqDecode, ReadsHeaderAndEveryEventKind) {
  const std::string file = make_seq(480, 500000,
                                    bytes({0x00, 0x91, 60,   100,  // note on
                                           0x00, 61,   0,  // running status, velocity 0: note off
                                           0x05, 0x82, 62,   9,     // note off
                                           0x00, 0xB3, 7,    90,    // volume
                                           0x00, 0xC4, 12,          // program
                                           0x00, 0xE5, 0x7F, 0x7F,  // pitch bend
                                           0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20}) +
                                        seq_end(480));
  std::vector<QvMusicEvent> events;
  QvMusicInfo info{};
  qv_music_decode(bytes_of(file), events, info);
  EXPECT_EQ(info.resolution, 480u);
  EXPECT_EQ(info.tempo, 500000u);
  ASSERT_EQ(events.size(), 8u);
  struct Want {
    std::uint32_t delta, kind, value;
    int channel, key, velocity;
  };
  // Kinds run 0 note off, 1 note on, 2 volume, 3 program, 4 pitch bend, 5 tempo, 6 end. The second
  // event has no status byte and reuses 0x91, and its zero velocity turns it into kind 0. The bend
  // joins two 7-bit halves, 0x7F + (0x7F << 7) = 16383, and the tempo bytes 07 A1 20 are 500000.
  const Want want[] = {{0, 1, 0, 1, 60, 100},   {0, 0, 0, 1, 61, 0}, {5, 0, 0, 2, 62, 9},
                       {0, 2, 90, 3, 0, 0},     {0, 3, 12, 4, 0, 0}, {0, 4, 16383, 5, 0, 0},
                       {0, 5, 500000, 0, 0, 0}, {480, 6, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].delta, want[i].delta);
    EXPECT_EQ(events[i].kind, want[i].kind);
    EXPECT_EQ(events[i].value, want[i].value);
    EXPECT_EQ(events[i].channel, want[i].channel);
    EXPECT_EQ(events[i].key, want[i].key);
    EXPECT_EQ(events[i].velocity, want[i].velocity);
  }
}

TEST(SeqDecode, VariableLengthDeltasUpToFourBytes) {
  const auto events =
      decode(make_seq(96, 1000, bytes({0x81, 0x80, 0x80, 0x00}) + bytes({0xFF, 0x2F, 0})));
  // Each byte gives seven bits, high group first: the leading 1 is shifted by 21, giving 2097152.
  // A fifth byte is refused even though its value would still fit in 32 bits.
  EXPECT_EQ(events[0].delta, 2097152u);
  EXPECT_EQ(decode_error(make_seq(96, 1000, bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0}))),
            "SEQ variable-length value exceeds four bytes");
  EXPECT_EQ(decode(make_seq(96, 1000, seq_end(1))).size(), 1u);
}

TEST(SeqDecode, RefusesEveryFaultWithItsMessage) {
  // The edits rely on the layout: the magic fills bytes 0 to 3 and byte 7 is the low byte of the
  // big-endian version.
  std::string bad_magic = make_seq(96, 1000, seq_end(1));
  bad_magic[1] = 'X';
  std::string version_2 = make_seq(96, 1000, seq_end(1));
  version_2[7] = 2;
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  // The header is 15 bytes, 4 of magic and the 11 asked for at offset 4, so the cut event fails at
  // 15 + 3 = 18. In "data after meta" the tempo event itself is valid, but a meta status cannot
  // serve as running status for the 60 that follows.
  const Case cases[] = {
      {"magic", bad_magic, "invalid SEQ magic"},
      {"short", "pQ", "truncated input at 0: need 4 bytes, have 2"},
      {"short header", std::string("pQES\0\0\0\1", 8),
       "truncated input at 4: need 11 bytes, have 4"},
      {"version", version_2, "unsupported SEQ header"},
      {"resolution", make_seq(0, 1000, seq_end(1)), "unsupported SEQ header"},
      {"tempo", make_seq(96, 0, seq_end(1)), "unsupported SEQ header"},
      {"no end", make_seq(96, 1000, bytes({0, 0x90, 60, 64})), "SEQ is missing an end event"},
      {"cut in an event", make_seq(96, 1000, bytes({0, 0x90, 60})),
       "truncated input at 18: need 1 bytes, have 0"},
      {"zero duration", make_seq(96, 1000, seq_end(0)), "zero SEQ duration"},
      {"no running status", make_seq(96, 1000, bytes({0, 60, 64}) + seq_end(1)),
       "missing SEQ running status"},
      {"data after meta",
       make_seq(96, 1000, bytes({0, 0xFF, 0x51, 3, 1, 0, 0, 0, 60, 64}) + seq_end(1)),
       "missing SEQ running status"},
      {"sysex", make_seq(96, 1000, bytes({0, 0xF0, 0}) + seq_end(1)), "unsupported SEQ event"},
      {"other meta", make_seq(96, 1000, bytes({0, 0xFF, 0x01, 1, 65}) + seq_end(1)),
       "unsupported SEQ event"},
      {"long end", make_seq(96, 1000, bytes({1, 0xFF, 0x2F, 1, 0})), "unsupported SEQ event"},
      {"zero tempo", make_seq(96, 1000, bytes({0, 0xFF, 0x51, 3, 0, 0, 0}) + seq_end(1)),
       "zero SEQ tempo"},
      {"data byte", make_seq(96, 1000, bytes({0, 0x90, 0x80, 64}) + seq_end(1)),
       "invalid SEQ data byte"},
      {"second data byte", make_seq(96, 1000, bytes({0, 0x90, 60, 0x90}) + seq_end(1)),
       "invalid SEQ data byte"},
      {"pan", make_seq(96, 1000, bytes({0, 0xB0, 10, 64}) + seq_end(1)),
       "unsupported SEQ controller"},
      {"aftertouch", make_seq(96, 1000, bytes({0, 0xA0, 60, 64}) + seq_end(1)),
       "unsupported SEQ channel message"},
      {"channel pressure", make_seq(96, 1000, bytes({0, 0xD0, 60}) + seq_end(1)),
       "unsupported SEQ channel message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_error(c.file), c.message);
  }
}

TEST(SeqDecode, ARefusedFileLeavesTheOutputsAlone) {
  std::vector<QvMusicEvent> events(3);
  QvMusicInfo info{7, 8};
  // A zero duration shows only once the end event has been read, so a decoder that filled its
  // outputs while parsing would already have changed them.
  const std::string file = make_seq(96, 1000, seq_end(0));
  EXPECT_THROW(qv_music_decode(bytes_of(file), events, info), qv::codec::Error);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(info.resolution, 7u);
  // Bytes after the end event are ignored.
  EXPECT_EQ(decode(make_seq(96, 1000, seq_end(2) + "junk")).size(), 1u);
}
}  // namespace
