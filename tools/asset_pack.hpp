#pragma once
// Shared by the build-time packer and the run-time table: the key hash and
// slot choice (both sides must agree), the perfect-hash builder, compression,
// the content type by signature and the script hash.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace asset_pack {

// FNV-1a, 64 bits: stable across builds and machines.
inline std::uint64_t key_hash(std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

inline std::uint32_t bucket_of(std::uint64_t hash, std::size_t buckets) {
  return static_cast<std::uint32_t>(mix(hash) % buckets);
}

inline std::uint32_t slot_of(std::uint64_t hash, std::uint32_t seed, std::size_t slots) {
  return static_cast<std::uint32_t>(mix(hash ^ (std::uint64_t{seed} * 0x9e3779b97f4a7c15ull + seed)) % slots);
}

// One seed per bucket (as many buckets as keys) and, per slot, the index of
// the key placed there. Nothing when two keys are equal.
struct PerfectHash {
  std::vector<std::uint32_t> seeds;
  std::vector<std::uint32_t> slot_key;
};
std::optional<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys);

// `size` is the length of the bytes the stream holds; `type` their content
// type by signature, empty when they have none.
struct Entry {
  std::string_view key;
  std::string_view stream;
  std::uint32_t size = 0;
  std::string_view type;
};
// The table's data: each key, its stream and its type in the blob, in slot
// order; per slot {key offset, key size, stream offset, stream size, size,
// type offset, type size}.
struct Packed {
  std::string blob;
  std::vector<std::array<std::uint32_t, 7>> slots;
  std::vector<std::uint32_t> seeds;
};
// Nothing when two keys are equal or the data passes 4 GiB.
std::optional<Packed> pack(std::span<const Entry> entries);

inline constexpr int kBestQuality = 11;

// One brotli stream (RFC 7932) of the bytes; nothing when the encoder fails.
std::optional<std::string> brotli_compress(std::string_view bytes, int quality);

// The content type that the bytes' signature names ("image/png"), or nothing
// when they carry none: text counts only where markup opens it.
std::optional<std::string> signature_type(std::string_view bytes);

// Files whose hash the build records: scripts.
bool is_script_key(std::string_view key);
// "'sha256-" + base64(SHA-256(bytes)) + "'".
std::string script_hash(std::string_view bytes);

}  // namespace asset_pack
