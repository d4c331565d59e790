// Lookup and answer costs of the embedded web assets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace {

using shell::WebAssetTable;

// Copies each slot's key out of the blob by offset and length, so keys need no terminator and the
// strings own their bytes. The benchmarks call it before their timed loops, which keeps these
// allocations out of the results.
std::vector<std::string> embedded_keys() {
  const WebAssetTable& t = shell::embedded_assets();
  std::vector<std::string> keys;
  for (const auto& s : t.slots) keys.emplace_back(t.blob + s.key_offset, s.key_size);
  return keys;
}

// Index only: hash, one seed, one key compare; no allocation.
void BM_FindStream(benchmark::State& state) {
  const WebAssetTable& t = shell::embedded_assets();
  auto keys = embedded_keys();
  // Wraps round the key list so that no single key decides the result: with 3 keys the rounds use
  // 0, 1, 2, 0. The modulo needs at least one slot in the table.
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(shell::find_asset_stream(t, keys[i++ % keys.size()]));
}
BENCHMARK(BM_FindStream);

void BM_FindStreamMiss(benchmark::State& state) {
  const WebAssetTable& t = shell::embedded_assets();
  for (auto _ : state) benchmark::DoNotOptimize(shell::find_asset_stream(t, "/legal/privacy"));
}
BENCHMARK(BM_FindStreamMiss);

// Lookup with decompression of every file in turn.
void BM_LookupAll(benchmark::State& state) {
  const WebAssetTable& t = shell::embedded_assets();
  auto keys = embedded_keys();
  std::size_t bytes = 0;
  // One iteration is a pass over the whole table. The keys come from this same table, and bytes
  // adds up over all passes because SetBytesProcessed takes a total.
  for (auto _ : state)
    for (const auto& k : keys) bytes += shell::lookup_asset(t, k)->size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LookupAll)->Unit(benchmark::kMillisecond);

// Whole answers: decompression plus content-type detection.
void BM_Answer(benchmark::State& state, const char* uri) {
  const WebAssetTable& t = shell::embedded_assets();
  for (auto _ : state) benchmark::DoNotOptimize(shell::answer_asset_request(t, uri));
}
BENCHMARK_CAPTURE(BM_Answer, entry_page, "lirvat://localhost/")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Answer, history_route, "lirvat://localhost/samples/42?tab=similar")->Unit(benchmark::kMicrosecond);

void BM_AnswerEveryAsset(benchmark::State& state) {
  const WebAssetTable& t = shell::embedded_assets();
  std::vector<std::string> uris;
  // The host is joined without a separator, so each key has to bring its own leading slash.
  for (const auto& k : embedded_keys()) uris.push_back("lirvat://localhost" + k);
  for (auto _ : state)
    for (const auto& u : uris) benchmark::DoNotOptimize(shell::answer_asset_request(t, u));
}
BENCHMARK(BM_AnswerEveryAsset)->Unit(benchmark::kMillisecond);

}  // namespace
