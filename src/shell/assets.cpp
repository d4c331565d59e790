/*
 * Answers page requests from a table of brotli streams that lie in one blob. A URI is cut down to
 * a path, tried under several file names, looked up by hash, decompressed for that request and
 * wrapped with its headers. Tables built at run time are packed into the same layout, so both
 * lookup and decoding work on them unchanged; such a table carries a shared owner of its data.
 * Failures inside a request end as a 500 answer.
 */
#include "shell/assets.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include <brotli/decode.h>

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
  // Views into `hash_texts`, which must not change once these are filled.
  std::vector<std::string_view> hashes;
};

// The stream must hold exactly `size` bytes: they are decoded once, into a
// buffer of that size.
std::optional<std::string> decompress(std::string_view stream, std::size_t size) {
  std::string out(size, '\0');
  std::size_t avail_in = stream.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t avail_out = size;
  auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  // One call is enough, as all input and all output space are offered at once. With a `size` of 4,
  // a stream that holds 5 bytes stops for lack of room and one that holds 3 leaves `avail_out` at
  // 1; both are refused.
  BrotliDecoderResult r =
      BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  // A truncated or damaged stream, bytes after its end, or another length.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0 || avail_out != 0) return std::nullopt;
  return out;
}

// For streams of unknown length (tables built at run time).
std::optional<std::string> decompress_any(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  std::size_t avail_in = stream.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (;;) {
    std::uint8_t chunk[64 * 1024];
    std::size_t avail_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    // A full chunk is no failure: `next_in` and `avail_in` keep their place for the next round. A
    // request for more input means a truncated stream, since all of it was given at the start, and
    // is refused below.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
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
    // The bounds test comes first, so a cut-off "%4" at the end is copied as it stands. Decoded
    // bytes are not looked at again: "%2541" becomes "%41", not "A".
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
  // The comparison is case-sensitive, and whatever is not listed counts as HTML, which suits page
  // paths without an extension such as "about".
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "text/html";
}

AssetAnswer make_answer(int status, std::string content_type, std::string body) {
  AssetAnswer a{status, std::move(content_type), std::move(body), {}};
  // The type is read from `a`, because the parameter has already been moved from.
  a.headers = {{"Content-Type", a.content_type}, {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  return a;
}

const AssetSlot* find_slot(const WebAssetTable& table, std::string_view key) {
  // An empty table has no slot to index.
  if (table.slots.empty()) return nullptr;
  std::uint64_t hash = asset_pack::key_hash(key);
  std::uint32_t seed = table.seeds[asset_pack::bucket_of(hash, table.seeds.size())];
  const AssetSlot& slot = table.slots[asset_pack::slot_of(hash, seed, table.slots.size())];
  // The hash leads to some slot for an absent key too, so only comparing the stored key tells a
  // hit from a miss.
  if (std::string_view(table.blob + slot.key_offset, slot.key_size) != key) return nullptr;
  return &slot;
}

std::optional<std::string> slot_bytes(const WebAssetTable& table, const AssetSlot& slot) {
  return decompress(std::string_view(table.blob + slot.data_offset, slot.data_size), slot.size);
}

// The signature the table recorded for the file; the requested path's
// extension when there is none, and always for ".svg".
std::string content_type(const WebAssetTable& table, const AssetSlot& slot, std::string_view path) {
  if (slot.type_size != 0 && !path.ends_with(".svg")) return std::string(table.blob + slot.type_offset, slot.type_size);
  return std::string(extension_type(path));
}

AssetAnswer answer(const WebAssetTable& table, std::string_view uri) {
  // The query and fragment are cut off before decoding, so an encoded "%3F" stays part of the file
  // name: after the origin, "/a%3F/?x=1" becomes "/a%3F", then "/a?", and is looked up as "a?".
  std::string_view path = uri.substr(0, uri.find_first_of("?#"));
  // A URI of another origin leaves an empty path and so asks for index.html.
  path = path.starts_with(kAppOrigin) ? path.substr(kAppOrigin.size()) : std::string_view{};
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string p = utf8_lossy(percent_decode(path));
  if (p.empty())
    p = "index.html";
  else if (p.front() == '/')
    p.erase(0, 1);

  // For "about" these are "about", "about.html", "about/index.html" and "index.html", the first
  // usable one winning. An unknown path therefore gets the start page with status 200.
  const std::string candidates[] = {p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    // Table keys are looked up with a leading slash. Only one was removed above, so a path that
    // began with two still has its own.
    std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    const AssetSlot* slot = find_slot(table, key);
    if (slot == nullptr) continue;
    auto bytes = slot_bytes(table, *slot);
    // A stream that does not decode counts as absent, and the next name is tried.
    if (!bytes) continue;
    if (key.ends_with(".html")) *bytes = utf8_lossy(*bytes);
    return make_answer(200, content_type(table, *slot, p), std::move(*bytes));
  }
  // Reached only when index.html, the last candidate, is absent or damaged as well.
  return make_answer(500, "text/plain", "web asset not found: /" + p);
}

}  // namespace

std::optional<WebAssetTable> make_asset_table(std::vector<std::pair<std::string, std::string>> streams,
                                              std::vector<std::string> script_hashes) {
  // A damaged stream keeps a length of 0 and no type: it never decodes.
  std::vector<std::string> types(streams.size());
  std::vector<asset_pack::Entry> entries;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto& [key, stream] = streams[i];
    // Decoded here to learn the plain length, which later lookups demand exactly, and to find the
    // type from the content.
    auto bytes = decompress_any(stream);
    if (bytes) types[i] = asset_pack::signature_type(*bytes).value_or("");
    entries.push_back({key, stream, bytes ? static_cast<std::uint32_t>(bytes->size()) : 0u, types[i]});
  }
  auto packed = asset_pack::pack(entries);
  if (!packed) return std::nullopt;
  auto owned = std::make_shared<OwnedTable>();
  owned->blob = std::move(packed->blob);
  // The seven numbers are taken by position, so the packer's order and the field order of
  // `AssetSlot` must agree.
  for (const auto& s : packed->slots) owned->slots.push_back({s[0], s[1], s[2], s[3], s[4], s[5], s[6]});
  owned->seeds = std::move(packed->seeds);
  owned->hash_texts = std::move(script_hashes);
  owned->hashes.assign(owned->hash_texts.begin(), owned->hash_texts.end());
  // `blob` is a bare pointer into `owned`; passing `owned` along keeps that data alive for as long
  // as the table or a copy of it exists.
  return WebAssetTable{owned->blob.data(), owned->slots, owned->seeds, owned->hashes, owned};
}

std::optional<WebAssetTable> make_asset_table_from_files(const std::map<std::string, std::string>& files) {
  std::vector<std::pair<std::string, std::string>> streams;
  std::vector<std::string> hashes;
  for (const auto& [key, bytes] : files) {
    // One file that cannot be compressed fails the whole table.
    auto stream = asset_pack::brotli_compress(bytes, asset_pack::kBestQuality);
    if (!stream) return std::nullopt;
    streams.emplace_back(key, std::move(*stream));
    // The hash covers the plain bytes, not the compressed stream.
    if (asset_pack::is_script_key(key)) hashes.push_back(asset_pack::script_hash(bytes));
  }
  return make_asset_table(std::move(streams), std::move(hashes));
}

std::optional<std::string_view> find_asset_stream(const WebAssetTable& table, std::string_view key) {
  const AssetSlot* slot = find_slot(table, key);
  if (slot == nullptr) return std::nullopt;
  // The stream is still compressed and points into the table's blob, so it must not outlive that
  // data.
  return std::string_view(table.blob + slot->data_offset, slot->data_size);
}

std::optional<std::string> lookup_asset(const WebAssetTable& table, std::string_view key) {
  const AssetSlot* slot = find_slot(table, key);
  if (slot == nullptr) return std::nullopt;
  // An absent key and a damaged stream give the same empty result.
  return slot_bytes(table, *slot);
}

AssetAnswer answer_asset_request(const WebAssetTable& table, std::string_view uri) {
  try {
    return answer(table, uri);
  } catch (const std::exception& e) {
    // An exception such as a failed allocation becomes the answer's text instead of reaching the
    // caller.
    return make_answer(500, "text/plain", e.what());
  }
}

}  // namespace shell
