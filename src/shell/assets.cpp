#include "shell/assets.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include <brotli/decode.h>
#include <magic.h>

#include "../../tools/asset_pack.hpp"
#include "shell/context.hpp"
#include "shell/utf8.hpp"

namespace shell {
namespace {

// Tables built at run time keep their data here.
struct OwnedTable {
  std::string blob;
  std::vector<AssetSlot> slots;
  std::vector<std::uint32_t> seeds;
  std::vector<std::string> hash_texts;
  std::vector<std::string_view> hashes;
};

std::optional<std::string> decompress(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  out.resize(std::max<std::size_t>(stream.size(), 64));
  std::size_t used = 0;
  std::size_t avail_in = stream.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (;;) {
    std::size_t avail_out = out.size() - used;
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data()) + used;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    used = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // A truncated stream, a damaged one, or bytes after its end.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(used);
    return out;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 && (lo = hex_value(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string_view extension_type(std::string_view path) {
  std::size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "text/html";
}

// libmagic handles are not thread-safe: each serving thread opens its own once.
struct MagicHandle {
  magic_t cookie = nullptr;
  MagicHandle() {
    // Signatures only: no peeking into compressed data, no JSON or CSV parsing.
    cookie = magic_open(MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_JSON |
                        MAGIC_NO_CHECK_CSV);
    if (cookie != nullptr && magic_load(cookie, nullptr) != 0) {
      magic_close(cookie);
      cookie = nullptr;
    }
  }
  ~MagicHandle() {
    if (cookie != nullptr) magic_close(cookie);
  }
  MagicHandle(const MagicHandle&) = delete;
  MagicHandle& operator=(const MagicHandle&) = delete;
};

// Signatures sit at the start of a file; a cap keeps large scripts cheap.
constexpr std::size_t kSignatureScan = 256 * 1024;

// For text, only markup counts as a signature, and only where it opens the
// text. Any other type libmagic names for text is a guess at a programming
// language (it calls scripts "application/javascript"), and it finds HTML
// anywhere in the first 4 KiB, so a script holding an HTML string would go out
// as text/html and the web view would refuse to run it.
constexpr std::array<std::string_view, 5> kTextSignatures{"text/html", "text/xml", "application/xml", "image/svg+xml",
                                                          "text/rtf"};

// "<" of HTML, XML and SVG, "{\rtf" of RTF. A JSON file opens with "{" too,
// and libmagic calls it HTML when a string in it holds a tag.
bool opens_with_markup(std::string_view type, std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return false;
  text.remove_prefix(first);
  return type == "text/rtf" ? text.starts_with("{\\rtf") : text.starts_with('<');
}

std::optional<std::string> signature_type(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  thread_local MagicHandle magic;
  if (magic.cookie == nullptr) return std::nullopt;
  const char* found = magic_buffer(magic.cookie, bytes.data(), std::min(bytes.size(), kSignatureScan));
  if (found == nullptr) return std::nullopt;
  std::string_view answer = found;  // "type; charset=..."
  std::string_view type = answer.substr(0, answer.find(';'));
  bool binary = answer.ends_with("charset=binary");
  if (type == "text/plain" || type == "application/octet-stream") return std::nullopt;
  if (!binary && (std::find(kTextSignatures.begin(), kTextSignatures.end(), type) == kTextSignatures.end() ||
                  !opens_with_markup(type, bytes)))
    return std::nullopt;
  return std::string(type);
}

AssetAnswer make_answer(int status, std::string content_type, std::string body) {
  AssetAnswer a{status, std::move(content_type), std::move(body), {}};
  a.headers = {{"Content-Type", a.content_type}, {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  return a;
}

AssetAnswer answer(const WebAssetTable& table, std::string_view uri) {
  std::string_view path = uri.substr(0, uri.find_first_of("?#"));
  path = path.starts_with(kAppOrigin) ? path.substr(kAppOrigin.size()) : std::string_view{};
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string p = utf8_lossy(percent_decode(path));
  if (p.empty())
    p = "index.html";
  else if (p.front() == '/')
    p.erase(0, 1);

  const std::string candidates[] = {p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    auto bytes = lookup_asset(table, key);
    if (!bytes) continue;
    if (key.ends_with(".html")) *bytes = utf8_lossy(*bytes);
    std::string type = asset_content_type(p, *bytes);
    return make_answer(200, std::move(type), std::move(*bytes));
  }
  return make_answer(500, "text/plain", "web asset not found: /" + p);
}

}  // namespace

std::optional<WebAssetTable> make_asset_table(std::vector<std::pair<std::string, std::string>> streams,
                                              std::vector<std::string> script_hashes) {
  std::vector<asset_pack::Entry> entries;
  for (const auto& [key, stream] : streams) entries.push_back({key, stream});
  auto packed = asset_pack::pack(entries);
  if (!packed) return std::nullopt;
  auto owned = std::make_shared<OwnedTable>();
  owned->blob = std::move(packed->blob);
  for (const auto& s : packed->slots) owned->slots.push_back({s[0], s[1], s[2], s[3]});
  owned->seeds = std::move(packed->seeds);
  owned->hash_texts = std::move(script_hashes);
  owned->hashes.assign(owned->hash_texts.begin(), owned->hash_texts.end());
  return WebAssetTable{owned->blob.data(), owned->slots, owned->seeds, owned->hashes, owned};
}

std::optional<WebAssetTable> make_asset_table_from_files(const std::map<std::string, std::string>& files) {
  std::vector<std::pair<std::string, std::string>> streams;
  std::vector<std::string> hashes;
  for (const auto& [key, bytes] : files) {
    auto stream = asset_pack::brotli_compress(bytes, asset_pack::kBestQuality);
    if (!stream) return std::nullopt;
    streams.emplace_back(key, std::move(*stream));
    if (asset_pack::is_script_key(key)) hashes.push_back(asset_pack::script_hash(bytes));
  }
  return make_asset_table(std::move(streams), std::move(hashes));
}

std::optional<std::string_view> find_asset_stream(const WebAssetTable& table, std::string_view key) {
  if (table.slots.empty()) return std::nullopt;
  std::uint64_t hash = asset_pack::key_hash(key);
  std::uint32_t seed = table.seeds[asset_pack::bucket_of(hash, table.seeds.size())];
  const AssetSlot& slot = table.slots[asset_pack::slot_of(hash, seed, table.slots.size())];
  if (std::string_view(table.blob + slot.key_offset, slot.key_size) != key) return std::nullopt;
  return std::string_view(table.blob + slot.data_offset, slot.data_size);
}

std::optional<std::string> lookup_asset(const WebAssetTable& table, std::string_view key) {
  auto stream = find_asset_stream(table, key);
  if (!stream) return std::nullopt;
  return decompress(*stream);
}

std::string asset_content_type(std::string_view path, std::string_view bytes) {
  if (!path.ends_with(".svg"))
    if (auto type = signature_type(bytes)) return *type;
  return std::string(extension_type(path));
}

AssetAnswer answer_asset_request(const WebAssetTable& table, std::string_view uri) {
  try {
    return answer(table, uri);
  } catch (const std::exception& e) {
    return make_answer(500, "text/plain", e.what());
  }
}

}  // namespace shell
