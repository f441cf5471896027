// libquenlor/src/board/message_sample.cpp: chooses which of a floor's offered messages are shown: own
// ones always, those shown last time again, then new ones drawn by a seeded, good-weighted lottery
// under a total limit and a limit per block of cells.
#include "libquenlor/src/board/message_sample.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace quenlor {
namespace {
std::int32_t floor_div(std::int32_t v, std::int32_t d) {
  std::int32_t q = v / d;
  if ((v % d != 0) && ((v < 0) != (d < 0))) --q;
  return q;
}

// The SplitMix64 output of the id and seed as a number in (0, 1]; its log shrinks towards 0 with
// more good ratings, so better rated messages come first.
double draw_key(std::uint64_t id, std::uint64_t seed, std::uint32_t good) {
  std::uint64_t z = (id ^ seed) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z = z ^ (z >> 31);
  const double u = static_cast<double>((z >> 11) + 1) * 0x1p-53;
  return std::log(u) / (static_cast<double>(good) + 1.0);
}
}  // namespace

MessageSample::MessageSample(std::uint64_t seed, MessageSampleShape shape)
    : m_shape(shape), m_seed(seed) {
  if (m_shape.block < 2) m_shape.block = 1;
}

std::vector<std::uint64_t> MessageSample::shown(std::span<const OfferedMessage> offered) {
  std::vector<const OfferedMessage*> unique;
  std::unordered_map<std::uint64_t, const OfferedMessage*> by_id;
  for (const OfferedMessage& m : offered) {
    if (by_id.emplace(m.id, &m).second) unique.push_back(&m);
  }

  std::vector<std::uint64_t> result, kept;
  std::set<std::uint64_t> taken;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> per_block;
  auto block_of = [&](const OfferedMessage& m) {
    return std::make_pair(floor_div(m.x, m_shape.block), floor_div(m.z, m_shape.block));
  };
  auto take = [&](const OfferedMessage& m) {
    result.push_back(m.id);
    kept.push_back(m.id);
    taken.insert(m.id);
    ++per_block[block_of(m)];
  };

  for (std::uint64_t id : m_kept) {
    const auto found = by_id.find(id);
    if (found != by_id.end() && !found->second->own && !taken.count(id)) take(*found->second);
  }
  for (const OfferedMessage* m : unique) {
    if (m->own) result.push_back(m->id);
  }

  std::vector<std::pair<double, const OfferedMessage*>> candidates;
  for (const OfferedMessage* m : unique) {
    if (!m->own && !taken.count(m->id)) {
      candidates.emplace_back(draw_key(m->id, m_seed, m->good), m);
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->id < b.second->id;
  });
  for (const auto& [key, m] : candidates) {
    if (static_cast<std::int32_t>(taken.size()) < m_shape.total &&
        per_block[block_of(*m)] < m_shape.per_block) {
      take(*m);
    }
  }
  m_kept = std::move(kept);
  return result;
}
}  // namespace quenlor
