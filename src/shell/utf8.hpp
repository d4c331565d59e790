#pragma once
// UTF-8 decoding for texts that arrive as raw bytes (paths, request
// addresses, served pages).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// One decoding step at byte `at`: the scalar value, or nothing for an
// ill-formed subpart; `length` bytes were consumed either way (at least one).
struct Utf8Step {
  std::optional<char32_t> value;
  std::size_t length;
};
Utf8Step next_utf8_scalar(std::string_view bytes, std::size_t at);

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell
