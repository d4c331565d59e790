#pragma once
// The web interface's files, compressed into the executable, and how requests
// under the application URL scheme are answered from them.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// One entry: its key ("/index.html"), its brotli stream and its content type
// by signature (empty when the file has none), all in the blob, and the
// length of the file, so that it is decoded once into a buffer of that size.
struct AssetSlot {
  std::uint32_t key_offset = 0;
  std::uint32_t key_size = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t data_size = 0;
  std::uint32_t size = 0;
  std::uint32_t type_offset = 0;
  std::uint32_t type_size = 0;
};

// Read-only, shared by every request without locks. Lookup is a perfect hash:
// the key's bucket picks a seed, the seed picks the one slot to compare.
struct WebAssetTable {
  const char* blob = nullptr;
  std::span<const AssetSlot> slots;
  std::span<const std::uint32_t> seeds;
  // "'sha256-" + base64(SHA-256 of the file) + "'" for every script file.
  std::span<const std::string_view> script_hashes;
  // Owns the data of tables built at run time; empty for the compiled-in one.
  std::shared_ptr<const void> storage;
};

// The table packed from the web build output at build time.
const WebAssetTable& embedded_assets();

// Builds a table at run time from keys and ready brotli streams (a stream may
// be damaged on purpose: it is never served). Returns nothing when two keys
// are equal.
std::optional<WebAssetTable> make_asset_table(std::vector<std::pair<std::string, std::string>> streams,
                                              std::vector<std::string> script_hashes = {});
// Compresses every file and records the script hashes, as the build does.
std::optional<WebAssetTable> make_asset_table_from_files(const std::map<std::string, std::string>& files);

// The key's brotli stream, without copying; exact, case-sensitive match.
std::optional<std::string_view> find_asset_stream(const WebAssetTable& table, std::string_view key);
// The key's bytes; nothing when the key is absent or its stream is damaged.
std::optional<std::string> lookup_asset(const WebAssetTable& table, std::string_view key);

// The answer to one request under the application URL scheme. `headers` is
// the complete header list ("Content-Type" included).
struct AssetAnswer {
  int status = 0;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Safe to call from any number of threads at once. The content type is the
// file's signature, else the requested path's extension.
AssetAnswer answer_asset_request(const WebAssetTable& table, std::string_view uri);

}  // namespace shell
