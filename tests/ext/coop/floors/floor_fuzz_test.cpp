// tests/ext/coop/floors/floor_fuzz_test.cpp: mangled floor packets from a fixed seed go through decoding,
// playback and the whole-frame check without a fault, and whatever passes holds only values the
// game handles.
#include <gtest/gtest.h>

#include <random>

#include "port/ext/coop/floors/floor_frames.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;

// Drives the frame code with damaged input at two points: packets are mangled before decoding and
// playback, and payloads are mangled before the whole-frame check. Each round builds a valid
// frame, proves that it reads, then damages copies of it with one to eight edits that flip a bit,
// replace a byte, cut the end off or insert a byte. One seeded generator feeds all of it, so
// adding or removing a draw anywhere changes every later case.
Bytes mangle(Bytes bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 4) {
      case 0:
        if (!bytes.empty()) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        break;
      case 2:
        // The new length may be 0, so the edits that index or shorten the bytes first check that
        // some are left; a remainder by a size of 0 would be a fault.
        if (!bytes.empty()) bytes.resize(random() % bytes.size());
        break;
      // The size plus one allows inserting at the very end and keeps the divisor above 0 when the
      // bytes are empty.
      default: bytes.insert(bytes.begin() + static_cast<long>(random() % (bytes.size() + 1)), static_cast<std::uint8_t>(random()));
    }
  }
  return bytes;
}

CoopFrame sample_frame(std::mt19937& random) {
  CoopFrame frame;
  // Slots rise by 1 to 9, so none repeats, and the highest possible value, 127 + 9 = 136, still
  // fits the byte and ends the loop.
  for (std::uint8_t slot = 0; slot < 128; slot = static_cast<std::uint8_t>(slot + 1 + random() % 9)) {
    CoopFrameActor a;
    a.slot = slot;
    a.definition = static_cast<std::uint8_t>(random() % COOP_FRAME_DEFINITIONS);
    a.action = 4;
    a.phase = static_cast<std::uint16_t>(random() % 4097);
    // Stays below the table's 300, so an unmangled frame must be accepted.
    a.health = static_cast<std::uint16_t>(random() % 300);
    a.cell_x = static_cast<std::uint8_t>(random() % 100);
    a.cell_z = static_cast<std::uint8_t>(random() % 100);
    a.position = {static_cast<std::int32_t>(random() % 200000), -1000,
                  static_cast<std::int32_t>(random() % 200000)};
    frame.actors.push_back(a);
  }
  for (std::uint8_t slot = 0; slot < 48; slot = static_cast<std::uint8_t>(slot + 1 + random() % 5)) {
    CoopFrameEffect e;
    e.slot = slot;
    e.kind = static_cast<std::uint8_t>(random() % 25);
    e.render_id = static_cast<std::uint8_t>(random());
    frame.effects.push_back(e);
  }
  return frame;
}

TEST(CoopFloorFuzz, MangledFramePartsAndPayloads) {
  std::mt19937 random(5701);
  CoopFrameHealth health;
  health.fill(300);
  CoopFramePlayback playback;
  std::size_t decoded = 0, read = 0;
  for (std::uint32_t n = 0; n < 3000; ++n) {
    const Bytes payload = coop_frame_payload(sample_frame(random));
    ASSERT_TRUE(coop_frame_read(payload, health));
    for (const Bytes& packet : coop_frame_encode(1 + static_cast<int>(n % 5), n, payload)) {
      // A third of the packets go through untouched, so that whole frames can still come together
      // and reach the check after playback.
      const Bytes bad = random() % 3 == 0 ? packet : mangle(packet, random);
      if (auto part = coop_frame_decode(bad)) {
        ++decoded;
        EXPECT_LE(part->count, COOP_FRAME_MAX_PARTS);
        EXPECT_FALSE(part->payload.empty());
        playback.receive(*part);
      }
    }
    if (auto shown = playback.step()) {
      if (auto frame = coop_frame_read(*shown, health)) {
        for (const CoopFrameActor& a : frame->actors) {
          EXPECT_LT(a.slot, 128);
          EXPECT_LT(a.definition, COOP_FRAME_DEFINITIONS);
          EXPECT_TRUE(coop_frame_action_known(a.action));
        }
      }
    }
    // Mangling the payload itself reaches the frame check directly, without depending on the
    // packet header surviving.
    const auto mangled = mangle(payload, random);
    if (auto frame = coop_frame_read(mangled, health)) {
      ++read;
      // Equal bytes mean that the reader does not silently drop or correct anything it accepted.
      EXPECT_EQ(coop_frame_payload(*frame), mangled) << "what reads writes back the same";
    }
    // The bytes still begin with creature entries, so the effects reader gets arbitrary input; the
    // result is ignored because only a fault would matter.
    coop_frame_read_effects(mangle(Bytes(payload.begin() + 1, payload.end()), random));
  }
  // These totals show that mangled input got past the first checks and the loops above were really
  // tested.
  EXPECT_GT(decoded, 1000u);
  EXPECT_GT(read, 0u);
}
}  // namespace
