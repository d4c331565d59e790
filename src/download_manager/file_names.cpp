#include "download_manager/file_names.hpp"

#include <optional>

#include "download_manager/download_manager.hpp"

namespace download_manager {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One decoded step: the scalar value, or nothing for an ill-formed subpart;
// `length` bytes were consumed either way (at least one).
struct Utf8Step {
  std::optional<char32_t> value;
  std::size_t length;
};

Utf8Step next_scalar(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  char32_t value = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {std::nullopt, k};
    const unsigned char c = b(i + k);
    const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return {std::nullopt, k};
    value = (value << 6) | (c & 0x3F);
  }
  return {value, k};
}

bool is_replaced(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?':
    case U'"': case U'<': case U'>': case U'|':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = next_scalar(bytes, i);
    if (step.value) {
      out.append(bytes.substr(i, step.length));
    } else {
      out.append(kReplacement);
    }
    i += step.length;
  }
  return out;
}

std::string sanitize_filename(std::string_view name) {
  // Bytes that are not UTF-8 are kept as they are; only the nine characters
  // are replaced and only whitespace scalars are trimmed.
  std::string out;
  out.reserve(name.size());
  std::size_t keep_from = std::string::npos;  // first non-blank byte of out
  std::size_t keep_to = 0;                     // end of the last non-blank
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Step step = next_scalar(name, i);
    const std::size_t at = out.size();
    if (step.value && is_replaced(*step.value)) {
      out.push_back('_');
    } else {
      out.append(name.substr(i, step.length));
    }
    if (!(step.value && is_unicode_whitespace(*step.value))) {
      if (keep_from == std::string::npos) keep_from = at;
      keep_to = out.size();
    }
    i += step.length;
  }
  if (keep_from == std::string::npos) return {};
  return out.substr(keep_from, keep_to - keep_from);
}

app_lib::Status check_file_name(const std::string& sanitised) {
  if (sanitised.empty()) return app_lib::fail("invalid file name: the name is empty");
  if (sanitised == "." || sanitised == "..")
    return app_lib::fail("invalid file name: \"" + sanitised + "\" names a folder");
  if (sanitised.find('\0') != std::string::npos)
    return app_lib::fail("invalid file name: the name holds a NUL character");
  return app_lib::success();
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace download_manager
