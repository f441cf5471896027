// tests/online/records/floor_frame_test.cpp: strict base64 and the records service's frames, taken whole or
// refused whole, with the exact texts the client writes.
#include "online/client/src/records/floor_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"
#include "tests/support/record_builder.h"

namespace {
using Kind = qo::FloorFrame::Kind;

// The view built from a C string ends at the first zero byte, so data containing zeros has to be
// given as a vector instead.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesWithPadding) {
  struct Case {
    const char *bytes, *text;
  };
  // The lengths 0 to 4 cover each remainder after groups of three: none left gives no padding, one
  // left gives "==", two left give "=".
  const Case cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(qo::base64_encode(bytes_of(c.bytes)), c.text);
    EXPECT_EQ(qo::base64_decode(c.text), bytes_of(c.bytes));
  }
  // The first three bytes split into the six-bit values 62, 63, 62, 63, which reach both symbols
  // of the alphabet, "+" and "/". The last byte shows that a zero is encoded and does not end the
  // data.
  const std::vector<std::uint8_t> all = {0xfb, 0xff, 0xbf, 0x00};
  EXPECT_EQ(qo::base64_encode(all), "+/+/AA==");
}

// A lenient decoder would read several texts as the same bytes. Here the unused bits before the
// padding must be zero: "g" is 32, binary 100000, and leaves four zero bits, while "h" is 33 and
// leaves one set, so "Zh==" is refused.
TEST(Base64, DecodesOnlyTheOneTextOfEachByteString) {
  EXPECT_EQ(qo::base64_decode("Zg=="), bytes_of("f"));
  EXPECT_EQ(qo::base64_decode("Zm8="), bytes_of("fo"));
  // Besides stray bits, these hold padding in the wrong place or amount, a missing pad, blanks,
  // line breaks and the URL-safe symbols "-" and "_".
  for (const char* refused : {"Zh==", "Zn==", "Zv==", "Zm9=", "Zm==Zm9v", "Z===", "Zm=v", "Zm",
                              "Zm9v\n", "Zm9v Zm9v", "Zm-v", "Zm_v", "=Zm9", "===="}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(qo::base64_decode(refused));
  }
}

// The good argument is pasted in as raw JSON, so a caller can pass a fraction, a negative number
// or a quoted string.
std::string entry(const qo::Record& record, const std::string& good) {
  return R"({"record":")" + qo::base64_encode(qo::record_write(record)) + R"(","good":)" + good +
         "}";
}

// The item is pasted unchecked and may itself hold several entries joined by commas, so the list
// can be longer than count.
std::string list_frame(const char* type, int count, const std::string& item) {
  std::string text = std::string(R"({"type":")") + type + R"(","records":[)";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + item;
  return text + "]}";
}

// One bad entry refuses the whole list, even when sound entries stand before it.
TEST(FloorFrame, RecordListsAreTakenWholeAtTheirBounds) {
  const qo::Record record = qvtest::signed_record(qvtest::record_signer(4), 8, "sign");
  // 1073741824 is 2 to the power 30, the highest count accepted; the table refuses 1073741825.
  const std::string good = entry(record, "1073741824");
  qo::RecordWire long_payload = qo::record_write(record);
  long_payload[9] = 2;  // the length now leaves a used byte after it
  // A fresh copy is taken so that each damaged wire differs from a sound one in a single byte.
  qo::RecordWire version_2 = qo::record_write(record);
  version_2[0] = 2;
  // This untouched copy serves twice: it is cut short just below and compared with the parsed
  // record at the end.
  const qo::RecordWire wire = qo::record_write(record);
  // 117 bytes are 39 full groups of three, so the text is valid base64 without padding and the
  // refusal has to come from the record's size.
  const std::string short_record =
      qo::base64_encode(std::span<const std::uint8_t>(wire.data(), 117));
  struct Case {
    std::string text;
    bool taken;
  };
  // The limits differ by type: 24 entries for records, 10 for mine. An empty list is fine, but a
  // missing list or an object in its place is not. The type is matched with its case, and post,
  // which the client writes, is not taken as an incoming frame.
  const Case cases[] = {
      {list_frame("records", 24, good), true},
      {list_frame("records", 25, good), false},
      {list_frame("mine", 10, good), true},
      {list_frame("mine", 11, good), false},
      {list_frame("records", 0, good), true},
      {list_frame("records", 1, entry(record, "-1")), false},
      {list_frame("records", 1, entry(record, "1.5")), false},
      {list_frame("records", 1, entry(record, "1073741825")), false},
      {list_frame("records", 1, entry(record, R"("1")")), false},
      {list_frame("records", 1,
                  R"({"record":")" + qo::base64_encode(qo::record_write(record)) + "\"}"),
       false},
      {list_frame("records", 2, good + "," + R"({"record":")" + short_record + R"(","good":0})"),
       false},
      {list_frame("records", 1, R"({"record":")" + qo::base64_encode(version_2) + R"(","good":0})"),
       false},
      {list_frame("records", 1,
                  R"({"record":")" + qo::base64_encode(long_payload) + R"(","good":0})"),
       false},
      {R"({"type":"records"})", false},
      {R"({"type":"records","records":{}})", false},
      {R"({"type":"Records","records":[]})", false},
      {R"({"type":"post","records":[]})", false},
  };
  for (const Case& c : cases) {
    // A full list makes a very long text, so the trace shows only its start; substr copes with
    // shorter texts.
    SCOPED_TRACE(c.text.substr(0, 120));
    EXPECT_EQ(qo::parse_floor_frame(c.text).has_value(), c.taken);
  }
  // A count of 1 with two joined entries gives two records with different counts, which shows that
  // order is kept.
  const auto frame = qo::parse_floor_frame(list_frame("mine", 1, good + "," + entry(record, "3")));
  // ASSERT leaves the test here, before an empty optional is dereferenced; the size check below
  // guards the indexing likewise.
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, Kind::mine);
  ASSERT_EQ(frame->records.size(), 2u);
  EXPECT_EQ(frame->records[0].good, 1073741824u);
  EXPECT_EQ(frame->records[1].good, 3u);
  EXPECT_EQ(qo::record_write(frame->records[1].record), wire);
}

TEST(FloorFrame, ReceiptsAndErrors) {
  struct Case {
    std::string text;
    bool taken;
  };
  // An id follows the same form as a peer id: 16 lower-case hex digits and not zero. Both receipts
  // need id and good, and an error's code must be a string.
  const Case cases[] = {
      {R"({"type":"posted","id":"00000000000000ff","good":0})", true},
      {R"({"type":"rated","id":"00000000000000ff","good":1073741824})", true},
      {R"({"type":"rated","id":"00000000000000FF","good":1})", false},
      {R"({"type":"rated","id":"0000000000000ff","good":1})", false},
      {R"({"type":"rated","id":"0000000000000000","good":1})", false},
      {R"({"type":"posted","id":"00000000000000ff"})", false},
      {R"({"type":"posted","good":1})", false},
      {R"({"type":"error","code":5})", false},
      {R"({"type":"error","code":"busy"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qo::parse_floor_frame(c.text).has_value(), c.taken);
  }
  const auto rated = qo::parse_floor_frame(R"({"type":"rated","id":"0123456789abcdef","good":4})");
  ASSERT_TRUE(rated);
  EXPECT_EQ(rated->kind, Kind::rated);
  EXPECT_EQ(rated->id, 0x0123456789abcdefu);
  EXPECT_EQ(rated->good, 4u);
  const auto error = qo::parse_floor_frame(R"({"type":"error","code":"busy"})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, "busy");
  // The message is optional and reads as empty when left out.
  EXPECT_EQ(error->message, "");

  // The filler is sized so that the head, the filler and the two closing characters come to
  // exactly 65536 bytes, the largest frame taken.
  const std::string head = R"({"type":"error","code":"c","message":")";
  std::string text = head + std::string(65536 - head.size() - 2, 'm') + "\"}";
  EXPECT_TRUE(qo::parse_floor_frame(text));
  // The extra letter goes inside the message, so the JSON stays valid and the length of 65537 is
  // the only reason to refuse.
  text.insert(head.size(), "m");
  EXPECT_FALSE(qo::parse_floor_frame(text));
}

// Whole texts are compared, so a change in key order or added white space fails as well.
TEST(FloorFrame, WritesExactFrames) {
  const qo::RecordSigner signer = qvtest::record_signer(5);
  const qo::Record record = qvtest::signed_record(signer, 2);
  EXPECT_EQ(qo::post_frame(record),
            R"({"type":"post","record":")" + qo::base64_encode(qo::record_write(record)) + "\"}");
  const qo::Rating rating = qo::rating_sign(signer, qo::record_id(record), "qv1");
  EXPECT_EQ(qo::rate_frame(rating),
            R"({"type":"rate","rating":")" + qo::base64_encode(qo::rating_write(rating)) + "\"}");
  // The braces zero the remaining bytes; without them the expected text would not be fixed.
  qo::Key author{};
  // The bytes fb, ff, 00 encode as "+/8A", so the frame must carry "+" and "/" as they are, with
  // no JSON escape for the slash.
  author[0] = 0xfb;
  author[1] = 0xff;
  EXPECT_EQ(qo::mine_frame(author),
            R"({"type":"mine","author":"+/8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})");
}
}  // namespace
