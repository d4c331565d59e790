/*
 * Reads minisign public keys and signatures and checks a byte string against them with libsodium.
 * Both readers work in two layers: the outer base64 gives the file text, split_lines cuts it up,
 * and single lines are then decoded again into binary. They check sizes before copy_into picks out
 * fields at fixed offsets. The resulting key and signature structs go to verify_minisign, which
 * checks the data first and the trusted comment second; failures come back as error results.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <mutex>
#include <vector>

namespace shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

void init_sodium_once() {
  static std::once_flag once;
  std::call_once(once, [] { [[maybe_unused]] int ready = sodium_init(); });
}

app_lib::Result<std::string> base64_decode(std::string_view text, const char* what) {
  init_sodium_once();
  // An upper bound, cut to the real length after decoding: 8 characters reserve 9 bytes but hold
  // at most 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character, so the end position must be compared too. The listed whitespace is skipped.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return app_lib::fail(std::string(what) + " is not valid base64");
  out.resize(len);
  return out;
}

// The views point into the caller's text, which must outlive them. Blank lines at the end are
// dropped, those in between are kept: "a\r\n\nb\n\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The caller must have checked that src holds at least at + N bytes; there is no bounds check
// here.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& dst, const std::string& src, std::size_t at) {
  for (std::size_t i = 0; i < N; ++i) dst[i] = static_cast<std::uint8_t>(src[at + i]);
}

}  // namespace

app_lib::Result<MinisignKey> read_public_key(std::string_view base64_file) {
  auto file = base64_decode(base64_file, "the public key");
  if (!file) return app_lib::fail(file.error());
  auto lines = split_lines(file.value());
  // The comment line is optional; the key line follows it.
  if (!lines.empty() && lines.front().substr(0, kUntrusted.size()) == kUntrusted) lines.erase(lines.begin());
  if (lines.size() != 1) return app_lib::fail("the public key file has no single key line");
  auto bytes = base64_decode(lines.front(), "the public key line");
  if (!bytes) return app_lib::fail(bytes.error());
  const std::string& b = bytes.value();
  // 42 bytes are the 2-byte algorithm tag, 8 of key id and 32 of key, hence the offsets 2 and 10
  // below.
  if (b.size() != 42 || b.compare(0, 2, "Ed") != 0) return app_lib::fail("unsupported public key format");
  MinisignKey key;
  copy_into(key.key_id, b, 2);
  copy_into(key.public_key, b, 10);
  return key;
}

app_lib::Result<MinisignSignature> read_signature(std::string_view base64_file) {
  auto file = base64_decode(base64_file, "the signature");
  if (!file) return app_lib::fail(file.error());
  auto lines = split_lines(file.value());
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return app_lib::fail("the signature file is not in minisign format");
  auto sig = base64_decode(lines[1], "the signature line");
  if (!sig) return app_lib::fail(sig.error());
  const std::string& s = sig.value();
  // The layout matches the key's, with a 64-byte signature at the end: 2 + 8 + 64 = 74.
  if (s.size() != 74 || (s.compare(0, 2, "Ed") != 0 && s.compare(0, 2, "ED") != 0))
    return app_lib::fail("unsupported signature algorithm");
  auto global = base64_decode(lines[3], "the trusted comment signature");
  if (!global) return app_lib::fail(global.error());
  if (global.value().size() != 64) return app_lib::fail("the trusted comment signature has the wrong length");

  MinisignSignature out;
  out.prehashed = s[1] == 'D';
  copy_into(out.key_id, s, 2);
  copy_into(out.signature, s, 10);
  // The prefix is cut off because the global signature covers only the text after it.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(out.global_signature, global.value(), 0);
  return out;
}

app_lib::Status verify_minisign(const MinisignKey& key, const MinisignSignature& sig, std::string_view data) {
  init_sodium_once();
  if (key.key_id != sig.key_id) return app_lib::fail("the signature was made with a different key");

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t length = data.size();
  // Declared outside the branch because bytes may point into it until the signature has been
  // checked.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  if (sig.prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes, length, nullptr, 0);
    bytes = digest.data();
    length = digest.size();
  }
  if (crypto_sign_verify_detached(sig.signature.data(), bytes, length, key.public_key.data()) != 0)
    return app_lib::fail("the signature does not match the downloaded update");

  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.public_key.data()) !=
      0)
    return app_lib::fail("the trusted comment of the signature does not verify");
  return app_lib::success();
}

}  // namespace shell::updater
