// tests/online/records/gossip_test.cpp: the floor mesh's gossip packets at their bounds, and the rated-ids
// file.
#include "online/client/src/records/gossip.h"

#include <vector>

#include <gtest/gtest.h>

#include "online/client/src/board/rated_ids.h"
#include "tests/support/record_builder.h"
#include "tests/support/temp_dir.h"

namespace {
// Builds count copies of one signed record that differ only in place, which is set to the index.
// The place changes after signing and the signature covers it, so these serve for packing and
// parsing, not for verifying.
std::vector<qo::Record> records(std::size_t count) {
  const qo::RecordSigner signer = qvtest::record_signer(6);
  const qo::Record record = qvtest::signed_record(signer, 1);
  std::vector<qo::Record> list(count, record);
  for (std::size_t i = 0; i < count; ++i) list[i].place = static_cast<std::uint32_t>(i);
  return list;
}

TEST(Gossip, ShownPacketsCarryAtMost255Records) {
  const std::vector<qo::Record> many = records(300);
  const std::vector<std::uint8_t> packet = qo::shown_packet(many);
  // 30093 is a 3-byte head plus 255 records of 118 bytes. The count sits in the single byte
  // packet[2], so 255 is the most it can state, and the other 45 of the 300 records are left out.
  ASSERT_EQ(packet.size(), 30093u);
  EXPECT_EQ(packet[0], 1);
  EXPECT_EQ(packet[1], 1);
  EXPECT_EQ(packet[2], 255);
  const std::optional<qo::Gossip> gossip = qo::parse_gossip(packet);
  ASSERT_TRUE(gossip);
  EXPECT_EQ(gossip->kind, qo::Gossip::Kind::shown);
  EXPECT_EQ(gossip->hops, 0);
  ASSERT_EQ(gossip->records.size(), 255u);
  // Place equals index, so place 254 in the last slot shows that the first 255 records were taken
  // in order.
  EXPECT_EQ(gossip->records[254].place, 254u);
  // Comparing wire forms covers each written field and the signature at once.
  EXPECT_EQ(qo::record_write(gossip->records[7]), qo::record_write(many[7]));

  EXPECT_EQ(qo::shown_packet({}), (std::vector<std::uint8_t>{1, 1, 0}));
  const std::optional<qo::Gossip> empty = qo::parse_gossip(std::vector<std::uint8_t>{1, 1, 0});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->records.empty());
}

TEST(Gossip, RefusesWholePackets) {
  const qo::Record record = records(1)[0];
  const std::vector<std::uint8_t> three = qo::shown_packet(records(3));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    bool taken;
  };
  std::vector<Case> cases = {
      {"new, 3 hops", qo::new_packet(record, 3), true},
      {"new, 4 hops", qo::new_packet(record, 4), false},
      {"2 bytes", {1, 1}, false},
      {"empty", {}, false},
      {"version 2", {2, 1, 0}, false},
      {"kind 3", {1, 3, 0}, false},
      {"count 2, three records", three, false},
      {"count 3, three records", three, true},
  };
  // Index 6 is the row "count 2, three records", so a row added above it must move this index. Its
  // head then states 2 records while the bytes hold 3, and the leftover 118 bytes refuse the
  // packet.
  cases[6].packet[2] = 2;
  std::vector<std::uint8_t> short_new = qo::new_packet(record, 1);
  short_new.pop_back();
  cases.push_back({"new, 120 bytes", short_new, false});
  std::vector<std::uint8_t> long_new = qo::new_packet(record, 1);
  long_new.push_back(0);
  cases.push_back({"new, 122 bytes", long_new, false});
  std::vector<std::uint8_t> bad_record = qo::new_packet(record, 1);
  // Byte 3 is the first after the head, the record's own version. The packet's version in byte 0
  // stays valid.
  bad_record[3] = 2;
  cases.push_back({"new, record version 2", bad_record, false});
  std::vector<std::uint8_t> bad_second = three;
  // Offset 130 skips the 3-byte head and the first 118-byte record, then 9 bytes into the second,
  // to its length. The first record is still good, yet nothing of the packet is taken.
  bad_second[3 + 118 + 9] = 9;
  cases.push_back({"shown, second record of length 9", bad_second, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qo::parse_gossip(c.packet).has_value(), c.taken);
  }
  const std::optional<qo::Gossip> passed = qo::parse_gossip(qo::new_packet(record, 3));
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->kind, qo::Gossip::Kind::new_record);
  EXPECT_EQ(passed->hops, 3);
  ASSERT_EQ(passed->records.size(), 1u);
  EXPECT_EQ(qo::record_write(passed->records[0]), qo::record_write(record));
  EXPECT_EQ(qo::new_packet(record, 3).size(), 121u);
}

TEST(RatedIds, FileKeepsIdsInWholeGroups) {
  const qvtest::TempDir dir;
  const std::filesystem::path path = dir / "message_key.rated";
  // The file does not exist yet, which reads as no ids and not as an error.
  EXPECT_TRUE(qo::read_rated_ids(path).empty());
  ASSERT_TRUE(qo::append_rated_id(path, 0x0102030405060708u));
  // Each id takes eight bytes, lowest byte first.
  EXPECT_EQ(qvtest::read_file(path), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  ASSERT_TRUE(qo::append_rated_id(path, 9));
  ASSERT_TRUE(qo::append_rated_id(path, 9));
  EXPECT_EQ(qo::read_rated_ids(path), (std::set<std::uint64_t>{9, 0x0102030405060708u}));

  // Twenty bytes are two whole groups and four left over. The 3 at byte 16 starts the unfinished
  // group and is dropped, while ids 1 and 2 stay.
  std::vector<std::uint8_t> twenty(20, 0);
  twenty[0] = 1;
  twenty[8] = 2;
  twenty[16] = 3;
  EXPECT_EQ(qo::parse_rated_ids(twenty), (std::set<std::uint64_t>{1, 2}));

  // Only the first 65536 ids count, however long the file.
  std::string many;
  for (std::uint64_t id = 1; id <= 65537; ++id) {
    for (int b = 0; b < 8; ++b) many += static_cast<char>(id >> (8 * b));
  }
  qvtest::write_file(path, many);
  const std::set<std::uint64_t> ids = qo::read_rated_ids(path);
  EXPECT_EQ(ids.size(), 65536u);
  // The ids were written in rising order, so a largest id of 65536 shows that the one cut off was
  // the last, 65537.
  EXPECT_EQ(*ids.rbegin(), 65536u);

  std::filesystem::create_directory(dir / "folder");
  EXPECT_TRUE(qo::read_rated_ids(dir / "folder").empty());
  EXPECT_FALSE(qo::append_rated_id(dir / "folder", 1));
}
}  // namespace
