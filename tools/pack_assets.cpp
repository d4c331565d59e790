// Packs every file of the web build output into the executable's asset table:
// one brotli stream per file in a blob (<out>.bin, pulled in by the assembler)
// and the perfect-hash index and script hashes as C++ (<out>.cpp).
// Usage: lirvat_pack_assets <dist-dir> <out-prefix> [quality]
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pack.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string stream;
  std::string type;
};

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = std::move(s).str();
  return !in.bad();
}

bool write_file(const fs::path& path, std::string_view data) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// Large files first, so the slowest compressions start early. Each file's
// type by signature is found here too, so that the app never does it.
bool compress_all(std::vector<File>& files, int quality) {
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return files[a].bytes.size() > files[b].bytes.size(); });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (std::size_t i; (i = next++) < order.size();) {
      File& f = files[order[i]];
      auto stream = asset_pack::brotli_compress(f.bytes, quality);
      if (!stream) {
        ok = false;
        return;
      }
      f.stream = std::move(*stream);
      f.type = asset_pack::signature_type(f.bytes).value_or("");
    }
  };
  unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  return ok;
}

// A C++ string literal that survives any byte.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <dist-dir> <out-prefix> [quality]\n", argv[0]);
    return 2;
  }
  const fs::path dist = argv[1];
  const std::string prefix = argv[2];
  const int quality = argc == 4 ? std::atoi(argv[3]) : asset_pack::kBestQuality;

  std::vector<File> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dist, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + it->path().lexically_relative(dist).generic_string();
    if (!read_file(it->path(), f.bytes)) {
      std::fprintf(stderr, "cannot read %s\n", it->path().c_str());
      return 1;
    }
    files.push_back(std::move(f));
  }
  if (ec) {
    std::fprintf(stderr, "cannot list %s: %s\n", dist.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  if (!compress_all(files, quality)) {
    std::fprintf(stderr, "brotli compression failed\n");
    return 1;
  }

  std::vector<asset_pack::Entry> entries;
  for (const File& f : files) {
    if (f.bytes.size() > UINT32_MAX) {
      std::fprintf(stderr, "%s passes 4 GiB\n", f.key.c_str());
      return 1;
    }
    entries.push_back({f.key, f.stream, static_cast<std::uint32_t>(f.bytes.size()), f.type});
  }
  auto packed = asset_pack::pack(entries);
  if (!packed) {
    std::fprintf(stderr, "cannot index the web assets (equal keys, or more than 4 GiB)\n");
    return 1;
  }
  std::ostringstream slots;
  for (const auto& s : packed->slots) {
    slots << "    {";
    for (std::size_t i = 0; i < s.size(); ++i) slots << (i ? ", " : "") << s[i] << "u";
    slots << "},\n";
  }
  std::ostringstream seeds;
  for (std::size_t i = 0; i < packed->seeds.size(); ++i) seeds << (i % 12 ? " " : "\n    ") << packed->seeds[i] << "u,";
  std::ostringstream hashes;
  std::size_t script_count = 0;
  for (const File& f : files) {
    if (!asset_pack::is_script_key(f.key)) continue;
    hashes << "    " << cpp_literal(asset_pack::script_hash(f.bytes)) << ",  // " << f.key << "\n";
    ++script_count;
  }

  std::ostringstream cpp;
  cpp << "// Generated from the web build output; do not edit.\n"
         "#include \"shell/assets.hpp\"\n\n"
         "extern \"C\" const char lirvat_web_assets_blob[];\n\n"
         "namespace shell {\nnamespace {\n\n";
  if (!files.empty()) {
    cpp << "constexpr AssetSlot kSlots[] = {\n" << slots.str() << "};\n"
        << "constexpr std::uint32_t kSeeds[] = {" << seeds.str() << "\n};\n";
  } else {
    cpp << "constexpr std::span<const AssetSlot> kSlots;\nconstexpr std::span<const std::uint32_t> kSeeds;\n";
  }
  if (script_count) {
    cpp << "constexpr std::string_view kScriptHashes[] = {\n" << hashes.str() << "};\n";
  } else {
    cpp << "constexpr std::span<const std::string_view> kScriptHashes;\n";
  }
  cpp << "\n}  // namespace\n\n"
         "const WebAssetTable& embedded_assets() {\n"
         "  static const WebAssetTable table{lirvat_web_assets_blob, kSlots, kSeeds, kScriptHashes, {}};\n"
         "  return table;\n}\n\n}  // namespace shell\n";

  if (!write_file(prefix + ".bin", packed->blob) || !write_file(prefix + ".cpp", cpp.str())) {
    std::fprintf(stderr, "cannot write %s.{bin,cpp}\n", prefix.c_str());
    return 1;
  }
  std::size_t raw = 0, compressed = 0;
  for (const File& f : files) {
    raw += f.bytes.size();
    compressed += f.stream.size();
  }
  std::printf("packed %zu web assets: %zu bytes, %zu compressed\n", files.size(), raw, compressed);
  return 0;
}
