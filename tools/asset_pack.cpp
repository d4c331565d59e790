#include "asset_pack.hpp"

#include <algorithm>
#include <numeric>

#include <brotli/encode.h>
#include <magic.h>
#include <sodium.h>

namespace asset_pack {

std::optional<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys) {
  const std::size_t n = keys.size();
  PerfectHash ph;
  if (n == 0) return ph;
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::uint32_t>> buckets(n);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = key_hash(keys[i]);
    buckets[bucket_of(hashes[i], n)].push_back(static_cast<std::uint32_t>(i));
  }
  // Place the fullest buckets first, while most slots are still free.
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  constexpr std::uint32_t kNone = UINT32_MAX;
  ph.seeds.assign(n, 0);
  ph.slot_key.assign(n, kNone);
  std::vector<std::uint32_t> taken;
  for (std::uint32_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    for (std::size_t i = 0; i < members.size(); ++i)
      for (std::size_t j = i + 1; j < members.size(); ++j)
        if (hashes[members[i]] == hashes[members[j]]) return std::nullopt;  // equal keys never separate
    for (std::uint32_t seed = 0;; ++seed) {
      if (seed == UINT32_MAX) return std::nullopt;
      taken.clear();
      bool fits = true;
      for (std::uint32_t k : members) {
        std::uint32_t s = slot_of(hashes[k], seed, n);
        if (ph.slot_key[s] != kNone || std::find(taken.begin(), taken.end(), s) != taken.end()) {
          fits = false;
          break;
        }
        taken.push_back(s);
      }
      if (!fits) continue;
      for (std::size_t i = 0; i < members.size(); ++i) ph.slot_key[taken[i]] = members[i];
      ph.seeds[b] = seed;
      break;
    }
  }
  return ph;
}

std::optional<Packed> pack(std::span<const Entry> entries) {
  std::vector<std::string_view> keys;
  for (const Entry& e : entries) keys.push_back(e.key);
  auto ph = build_perfect_hash(keys);
  if (!ph) return std::nullopt;
  Packed out;
  out.seeds = std::move(ph->seeds);
  for (std::uint32_t k : ph->slot_key) {
    const Entry& e = entries[k];
    if (out.blob.size() + e.key.size() + e.stream.size() + e.type.size() > UINT32_MAX) return std::nullopt;
    auto key_at = static_cast<std::uint32_t>(out.blob.size());
    out.blob += e.key;
    auto data_at = static_cast<std::uint32_t>(out.blob.size());
    out.blob += e.stream;
    auto type_at = static_cast<std::uint32_t>(out.blob.size());
    out.blob += e.type;
    out.slots.push_back({key_at, static_cast<std::uint32_t>(e.key.size()), data_at,
                         static_cast<std::uint32_t>(e.stream.size()), e.size, type_at,
                         static_cast<std::uint32_t>(e.type.size())});
  }
  return out;
}

std::optional<std::string> brotli_compress(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::string out(size, '\0');
  if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE)
    return std::nullopt;
  out.resize(size);
  return out;
}

namespace {

// libmagic handles are not thread-safe: each thread opens its own once.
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

}  // namespace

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

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

}  // namespace asset_pack
