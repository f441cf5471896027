// online/client/src/records/floor_frame.cpp: the JSON frames of a floor's records connection.
#include "online/client/src/records/floor_frame.h"

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/base64.h"
#include "online/client/src/encoding/json.h"

namespace qo {
namespace {
// The frames are a type and one base64 value, which needs no escaping.
std::string two_member_frame(std::string_view type, std::string_view name,
                             std::span<const std::uint8_t> bytes) {
  // For the type "mine" and the name "author" this gives {"type":"mine","author":"..."}. The type
  // and the name go in unescaped too, so they must not hold quotes or backslashes; the callers
  // pass plain literals.
  return R"({"type":")" + std::string(type) + R"(",")" + std::string(name) + R"(":")" +
         base64_encode(bytes) + R"("})";
}

// Reads the array shared by the "records" and "mine" frames. An empty array gives a frame without
// records, while one bad entry refuses the whole frame.
std::optional<FloorFrame> parse_records(const cJSON* object, FloorFrame::Kind kind,
                                        std::size_t most) {
  const cJSON* records = cJSON_GetObjectItemCaseSensitive(object, "records");
  // The count is tested before any entry is decoded, which bounds the work and the memory a frame
  // can cost.
  if (!cJSON_IsArray(records) || static_cast<std::size_t>(cJSON_GetArraySize(records)) > most) {
    return std::nullopt;
  }
  FloorFrame frame;
  frame.kind = kind;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, records) {
    // Each step runs only if the one before gave a value: text, then bytes, then a record of exact
    // size and form. A failure anywhere leaves `record` empty and is caught by the one test below.
    const std::optional<std::string> text = json::string_field(entry, "record");
    const std::optional<std::vector<std::uint8_t>> bytes =
        text ? base64_decode(*text) : std::nullopt;
    const std::optional<Record> record = bytes ? record_read(*bytes) : std::nullopt;
    const std::optional<std::uint32_t> good = json::whole_field(entry, "good", 0, MAX_GOOD_COUNT);
    if (!record || !good) return std::nullopt;
    frame.records.push_back({*record, *good});
  }
  return frame;
}

std::optional<FloorFrame> parse_receipt(const cJSON* object, FloorFrame::Kind kind) {
  // The id travels as text because a JSON number held as a double cannot carry every 64-bit value
  // exactly.
  const std::optional<std::string> text = json::string_field(object, "id");
  const std::optional<std::uint64_t> id = text ? parse_peer(*text) : std::nullopt;
  const std::optional<std::uint32_t> good = json::whole_field(object, "good", 0, MAX_GOOD_COUNT);
  if (!id || !good) return std::nullopt;
  FloorFrame frame;
  frame.kind = kind;
  frame.id = *id;
  frame.good = *good;
  return frame;
}

std::optional<FloorFrame> parse_error(const cJSON* object) {
  const std::optional<std::string> code = json::string_field(object, "code");
  if (!code) return std::nullopt;
  FloorFrame frame;
  frame.kind = FloorFrame::Kind::error;
  frame.code = *code;
  // The message is optional and becomes empty when missing or not a string; only a missing code
  // refuses the frame.
  frame.message = json::string_field(object, "message").value_or("");
  return frame;
}
}  // namespace

std::string post_frame(const Record& record) {
  return two_member_frame("post", "record", record_write(record));
}

std::string rate_frame(const Rating& rating) {
  return two_member_frame("rate", "rating", rating_write(rating));
}

std::string mine_frame(const Key& author) { return two_member_frame("mine", "author", author); }

std::optional<FloorFrame> parse_floor_frame(std::string_view text) {
  // The document owns the JSON tree until this function returns. The parsers below receive a
  // borrowed pointer and copy what they keep, so the returned frame does not depend on the tree.
  const json::Document document = json::parse_object(text);
  if (!document) return std::nullopt;
  const std::optional<std::string> type = json::string_field(document.get(), "type");
  if (!type) return std::nullopt;
  // Both list frames share one parser and differ in the kind and the bound: 24 entries here, 10
  // for "mine".
  if (*type == "records") {
    return parse_records(document.get(), FloorFrame::Kind::records, MAX_SAMPLE_RECORDS);
  }
  if (*type == "mine")
    return parse_records(document.get(), FloorFrame::Kind::mine, MAX_MINE_RECORDS);
  if (*type == "posted") return parse_receipt(document.get(), FloorFrame::Kind::posted);
  if (*type == "rated") return parse_receipt(document.get(), FloorFrame::Kind::rated);
  if (*type == "error") return parse_error(document.get());
  return std::nullopt;
}
}  // namespace qo
