// tests/support/hostile_records.cpp: what a hostile records service sends to a message board: records
// whose signatures do not hold, frames of them, and receipts nobody asked for.
#include "tests/support/hostile_records.h"

#include <cstdio>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"

namespace qvtest {
// Builds records and the JSON frames that carry them, by plain string concatenation. counted_frame
// writes each record out as bytes and puts them in base64, while rated_frame gives the id as a hex
// string. Only json_string escapes its text, so the type passed to counted_frame must need no
// escaping.
qo::Record unsigned_record(const qo::Key& author, std::uint32_t floor, std::uint32_t place,
                           std::uint32_t serial) {
  qo::Record record;
  record.floor = floor;
  record.place = place;
  record.length = 5;
  // The first five bytes are the message that length counts; the zeros after it are padding.
  record.payload = {5, 0, 0, 0xFF, 0xFF, 0, 0, 0};
  record.author = author;
  record.serial = serial;
  record.signature.fill(0x07);
  return record;
}

std::string counted_frame(std::string_view type, const std::vector<qo::Record>& records,
                          std::uint32_t good) {
  std::string out = "{\"type\":\"" + std::string(type) + "\",\"records\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    out += std::string(i ? "," : "") + "{\"record\":\"" +
           qo::base64_encode(qo::record_write(records[i])) +
           "\",\"good\":" + std::to_string(good) + "}";
  }
  return out + "]}";
}

std::string rated_frame(std::uint64_t id, std::uint32_t good) {
  return "{\"type\":\"rated\",\"id\":\"" + qo::peer_hex(id) + "\",\"good\":" + std::to_string(good) +
         "}";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly pass the test for
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      // An escape takes six characters and a terminating zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
}  // namespace qvtest
