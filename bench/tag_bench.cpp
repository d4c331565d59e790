// Tag writing against the usual tools on the same files: WAV against `cp` of
// the file (the rewrite copies the audio), FLAC against `metaflac` setting the
// same three fields, MP3 against `id3v2`. The tools' times include starting
// their process; BM_SpawnOnly shows that share.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>

#include "../tests/native/download_scratch.hpp"
#include "audio_metadata/audio_metadata.hpp"

namespace {

const std::string kTitle = "Kick 01 — Бас", kArtist = "Drums Vol. 1", kComment = "Downloaded from https://x/sample/42";

struct Fixtures {
  scratch::Dir dir;
  std::filesystem::path wav = dir / "big.wav", flac = dir / "tone.flac", mp3 = dir / "tone.mp3";

  Fixtures() {
    // 512 MiB of 16-bit stereo PCM behind a plain header.
    const std::uint32_t data_size = 512u << 20;
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + data_size), out.write("WAVEfmt ", 8), u32(16);
    u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    out.write("data", 4), u32(data_size);
    std::string block(1 << 20, '\0');
    unsigned state = 1;
    for (auto& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    for (std::uint32_t i = 0; i < data_size / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.close();
    // Thirty seconds of tone as FLAC and MP3.
    const auto tone = (dir / "tone.wav").string();
    scratch::run("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 30 sine 440");
    scratch::run("flac --totally-silent -o " + flac.string() + " " + tone);
    scratch::run("lame --quiet -b 192 " + tone + " " + mp3.string());
  }
};

Fixtures& fixtures() {
  static Fixtures instance;
  return instance;
}

// Writes back what the last round left dirty, so no round pays for another.
void settle() { ::sync(); }

template <class Writer>
void run_writer(benchmark::State& state, const std::filesystem::path& source, Writer writer) {
  scratch::Dir work;
  const auto file = work / source.filename();
  std::filesystem::copy_file(source, file);
  for (auto _ : state) {
    settle();
    const auto start = std::chrono::steady_clock::now();
    auto done = writer(file.string(), kTitle, kArtist, kComment);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!done) state.SkipWithError(done.error().c_str());
  }
}

void run_tool(benchmark::State& state, const std::filesystem::path& source, std::vector<std::string> argv) {
  scratch::Dir work;
  const auto file = work / source.filename();
  std::filesystem::copy_file(source, file);
  for (auto& a : argv) {
    if (a == "{file}") a = file.string();
    if (a == "{copy}") a = (work / "copy").string();
  }
  for (auto _ : state) {
    settle();
    const auto cost = scratch::timed_run(argv);
    if (!cost.ok) state.SkipWithError("tool failed");
    state.SetIterationTime(cost.seconds);
  }
}

void BM_TagWav512MiB(benchmark::State& state) { run_writer(state, fixtures().wav, audio_metadata::write_wav_tags); }
BENCHMARK(BM_TagWav512MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_CpWav512MiB(benchmark::State& state) {
  run_tool(state, fixtures().wav, {"cp", "{file}", "{copy}"});
}
BENCHMARK(BM_CpWav512MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_TagFlac(benchmark::State& state) { run_writer(state, fixtures().flac, audio_metadata::write_flac_tags); }
BENCHMARK(BM_TagFlac)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Metaflac(benchmark::State& state) {
  run_tool(state, fixtures().flac,
           {"metaflac", "--remove-tag=TITLE", "--remove-tag=ARTIST", "--remove-tag=COMMENT", "--set-tag=TITLE=" + kTitle,
            "--set-tag=ARTIST=" + kArtist, "--set-tag=COMMENT=" + kComment, "{file}"});
}
BENCHMARK(BM_Metaflac)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TagMp3(benchmark::State& state) { run_writer(state, fixtures().mp3, audio_metadata::write_mp3_tags); }
BENCHMARK(BM_TagMp3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Id3v2Tool(benchmark::State& state) {
  run_tool(state, fixtures().mp3, {"id3v2", "-t", kTitle, "-a", kArtist, "-c", kComment, "{file}"});
}
BENCHMARK(BM_Id3v2Tool)->UseManualTime()->Unit(benchmark::kMillisecond);

// Starting a process and waiting for it, with no work.
void BM_SpawnOnly(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(scratch::timed_run({"true"}).seconds);
}
BENCHMARK(BM_SpawnOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
