// benchmarks/record_benchmark.cpp: verifying a signed floor record beside a bare Ed25519
// verification, and adding a received record to pools of 24, 240 and 2400 held records beside the
// same add to a pool of 24. The reported time is that of the measured work alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "online/client/src/records/record.h"
#include "online/client/src/records/record_pool.h"
#include "tests/support/record_builder.h"

namespace {
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// One-shot verification of a message with a key made once.
bool bare_verify(EVP_PKEY* key, const qo::Signature& signature,
                 const std::vector<std::uint8_t>& message) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool good = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(context, signature.data(), signature.size(), message.data(),
                                     message.size()) == 1;
  EVP_MD_CTX_free(context);
  return good;
}

// The record's own signed message, verified bare beside the whole record check.
void RecordVerify(benchmark::State& state) {
  const qo::RecordSigner signer = qvtest::record_signer(1);
  const qo::Record record = qvtest::signed_record(signer, 1, "hello");
  const std::string prefix = std::string("quenlor-record/qv1") + '\0';
  std::vector<std::uint8_t> message(prefix.begin(), prefix.end());
  const qo::RecordWire wire = qo::record_write(record);
  message.insert(message.end(), wire.begin(), wire.begin() + qo::RECORD_BODY_BYTES);
  const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, signer.public_key().data(), signer.public_key().size()));
  if (!key || !qo::record_verified(record, "qv1") ||
      !bare_verify(key.get(), record.signature, message)) {
    state.SkipWithError("the signatures do not verify");
    return;
  }
  Clock::duration verify{}, bare{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(qo::record_verified(record, "qv1"));
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(bare_verify(key.get(), record.signature, message));
    bare += Clock::now() - middle;
    verify += middle - start;
    state.SetIterationTime(seconds(middle - start));
  }
  state.counters["verifications"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rate_vs_bare"] = seconds(bare) / seconds(verify);
}
BENCHMARK(RecordVerify)->UseManualTime();

// A pool holding `count` records of as many authors, added as own records (they need no signature).
qo::RecordPool filled_pool(std::size_t count) {
  qo::RecordPool pool("qv1");
  for (std::size_t i = 0; i < count; ++i) {
    qo::Record record;
    record.author[0] = 0xee;
    record.author[1] = static_cast<std::uint8_t>(i);
    record.author[2] = static_cast<std::uint8_t>(i >> 8);
    record.serial = 1;
    pool.add_own(record);
  }
  return pool;
}

// Each step adds the next serial of one author to both pools: always kept, and the author's records
// ten serials back retire, so each pool stays at its size.
void RecordPoolAdd(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  qo::RecordPool pool = filled_pool(count);
  qo::RecordPool small = filled_pool(24);
  const qo::RecordSigner signer = qvtest::record_signer(2);
  std::uint32_t serial = 0;
  Clock::duration added{}, added_small{};
  for (auto _ : state) {
    const qo::Record record = qvtest::signed_record(signer, ++serial, "msg");
    const auto start = Clock::now();
    const qo::RecordPool::Verdict verdict = pool.add(record);
    const auto middle = Clock::now();
    const qo::RecordPool::Verdict small_verdict = small.add(record);
    added_small += Clock::now() - middle;
    added += middle - start;
    state.SetIterationTime(seconds(middle - start));
    if (verdict != qo::RecordPool::Verdict::kept || small_verdict != verdict) {
      state.SkipWithError("a fresh record was not kept");
      break;
    }
  }
  state.counters["held"] = static_cast<double>(pool.held().size());
  state.counters["adds"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["time_vs_24"] = seconds(added) / seconds(added_small);
}
BENCHMARK(RecordPoolAdd)->Arg(24)->Arg(240)->Arg(2400)->UseManualTime();
}  // namespace
