// tests/lib/codec_test.cpp: the decoders' bounds check, reader and error line.
#include "src/lib/codec.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {
// Bytes 4 and 5, FE FF, read as 0xFFFE in little-endian order, which is -2 when signed.
const std::uint8_t SIXTEEN[16] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 7,  8,
                                  9,    10,   11,   12,   13,   14,   15, 16};
const Bytes INPUT{SIXTEEN, sizeof SIXTEEN};

// Turns a refusal into its message and a successful slice into "no error", so a missing throw
// shows up as a plain string mismatch.
std::string slice_message(std::uint64_t offset, std::uint64_t count) {
  try {
    qv::codec::slice(INPUT, offset, count);
  } catch (const qv::codec::Error& error) {
    return error.message;
  }
  return "no error";
}
}  // namespace

TEST(Codec, SliceChecksBounds) {
  EXPECT_EQ(slice_message(14, 4), "truncated input at 14: need 4 bytes, have 2");
  // The offset is already past the end, so the remainder must come out as 0, not as 16 - 20
  // wrapped round.
  EXPECT_EQ(slice_message(20, 1), "truncated input at 20: need 1 bytes, have 0");
  EXPECT_EQ(slice_message(0, UINT64_MAX),
            "truncated input at 0: need 18446744073709551615 bytes, have 16");
  // Offset plus count would wrap to 1 here and look in range.
  EXPECT_EQ(slice_message(UINT64_MAX, 2),
            "truncated input at 18446744073709551615: need 2 bytes, have 0");
  // An offset equal to the size is valid as long as nothing is asked for.
  const Bytes empty = qv::codec::slice(INPUT, 16, 0);
  EXPECT_EQ(empty.size, 0u);
  const Bytes middle = qv::codec::slice(INPUT, 4, 2);
  EXPECT_EQ(middle.data, SIXTEEN + 4);
}

TEST(Codec, ReaderIsLittleEndianAndStaysOnFailure) {
  qv::codec::Reader in = qv::codec::reader_of(INPUT);
  EXPECT_EQ(qv::codec::read_u16(in), 0x0201);
  EXPECT_EQ(qv::codec::read_u8(in), 0x03);
  EXPECT_EQ(qv::codec::read_u8(in), 0x04);
  // Reading through a copy leaves the first reader at 4, so the u32 below starts again at FE FF.
  qv::codec::Reader look = in;
  EXPECT_EQ(qv::codec::read_s16(look), -2);
  EXPECT_EQ(in.position, 4u);
  EXPECT_EQ(qv::codec::read_u32(in), 0x0807FFFEu);
  in.position = 14;
  EXPECT_THROW(qv::codec::read_u32(in), qv::codec::Error);
  EXPECT_EQ(in.position, 14u);
}

TEST(Codec, ErrorCarriesCallerLocationAndReports) {
  qv::codec::Reader in{INPUT, 16};
  // The read must stay exactly two lines below this one, because the error has to name the line of
  // the call.
  const unsigned line = __LINE__ + 2;
  try {
    qv::codec::read_u8(in);
    FAIL();
  } catch (const qv::codec::Error& error) {
    EXPECT_EQ(error.location.line(), line);
    EXPECT_NE(std::string(error.location.file_name()).find("codec_test.cpp"), std::string::npos);
    testing::internal::CaptureStderr();
    error.report();
    const std::string expected =
        "qv-codec: " + std::string(error.location.file_name()) + ":" + std::to_string(line) + ":" +
        std::to_string(error.location.column()) + ": " + error.message + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  }
  testing::internal::CaptureStderr();
  qv::codec::Error("bad value", std::source_location{}).report();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qv-codec: :0:0: bad value\n");
}
