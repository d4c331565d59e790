#pragma once
// Minisign public keys and signatures, checked with libsodium. Both are
// handed to the updater as the standard base64 of the whole file text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace shell::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": BLAKE2b-512 of the file is signed; "Ed": the file itself
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

app_lib::Result<MinisignKey> read_public_key(std::string_view base64_file);
app_lib::Result<MinisignSignature> read_signature(std::string_view base64_file);

// Checks the key id, the signature over `data` and the trusted comment.
app_lib::Status verify_minisign(const MinisignKey& key, const MinisignSignature& sig, std::string_view data);

}  // namespace shell::updater
