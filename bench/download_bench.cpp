// download_file against `curl -o` on one file served from 127.0.0.1: time,
// throughput and peak resident memory of each. The file size is the
// benchmark's argument in MiB; run with two sizes to see memory stay flat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../tests/native/download_scratch.hpp"
#include "../tests/native/http_fixture.hpp"
#include "download_manager/download_manager.hpp"

namespace {

// Shared by both benchmarks through served(). Members are destroyed in reverse order, so the
// server goes before the folder whose files it serves.
struct Served {
  scratch::Dir dir;
  http_fixture::Server server;
  std::map<long, std::string> urls;  // size in MiB -> address

  // Makes the file on the first request for a size and answers from the map afterwards, so both
  // benchmarks fetch the same bytes. The reference stays valid because std::map does not move its
  // entries on insertion.
  const std::string& url_for(long mib) {
    auto it = urls.find(mib);
    if (it != urls.end()) return it->second;
    const std::string name = "/sample-" + std::to_string(mib) + ".bin";
    // Bytes that do not compress and are not zero, written once.
    std::ofstream out(dir / name.substr(1), std::ios::binary);
    std::string block(1 << 20, '\0');
    unsigned state = 12345;
    for (long i = 0; i < mib; ++i) {
      // The state runs on from block to block, while the fixed seed repeats the same file in each
      // run. The top byte is used because the low bits of such a generator have short cycles: the
      // first step gives 3554416254, whose top byte is 211.
      for (auto& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Closed before the route is added, so buffered bytes are flushed before the file can be
    // served.
    out.close();
    server.route(name, http_fixture::file((dir / name.substr(1)).string()));
    return urls[mib] = server.url(name);
  }
};

Served& served() {
  static Served instance;
  return instance;
}

// The field is given with its colon, as in VmRSS:, because the first word of each line is read up
// to white space. Answers 0 when the field is not found.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

// Lets the peak resident size start again from the current one.
void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void report(benchmark::State& state, double seconds, long peak_kib) {
  const double bytes = static_cast<double>(state.range(0)) * (1 << 20);
  // For 64 MiB, 3 iterations and 1.5 seconds in total: 64 * 3 / 1.5 = 128.
  state.counters["MiB_per_s"] = benchmark::Counter(bytes / (1 << 20) * static_cast<double>(state.iterations()) / seconds);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

void BM_DownloadFile(benchmark::State& state) {
  Served& s = served();
  const std::string url = s.url_for(state.range(0));
  scratch::Dir out;
  double total = 0;
  long peak = 0, growth = 0;
  for (auto _ : state) {
    // Order matters: the current size is read, then the peak is reset, then the download runs, so
    // VmHWM covers this round alone. A start of 20480 KiB and a peak of 24576 KiB give 4 MiB of
    // growth.
    const long before = status_kib("VmRSS:");
    reset_peak_rss();
    const auto start = std::chrono::steady_clock::now();
    auto saved = download_manager::download_file(url, "copy.bin", out.path.string());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!saved) state.SkipWithError(saved.error().c_str());
    state.SetIterationTime(seconds);
    total += seconds;
    peak = std::max(peak, status_kib("VmHWM:"));
    growth = std::max(growth, status_kib("VmHWM:") - before);
  }
  report(state, total, peak);
  state.counters["rss_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_DownloadFile)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlToFile(benchmark::State& state) {
  Served& s = served();
  const std::string url = s.url_for(state.range(0));
  scratch::Dir out;
  double total = 0;
  long peak = 0;
  for (auto _ : state) {
    // With -f curl exits with an error on an HTTP failure status instead of saving the error page
    // as if it were the file.
    const auto cost = scratch::timed_run({"curl", "-s", "-f", "-o", (out / "copy.bin").string(), url});
    if (!cost.ok) state.SkipWithError("curl failed");
    state.SetIterationTime(cost.seconds);
    total += cost.seconds;
    peak = std::max(peak, cost.peak_rss_kib);
  }
  report(state, total, peak);
}
BENCHMARK(BM_CurlToFile)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
