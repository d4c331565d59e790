/*
 * Turns a requested name into one that can stand for a single file in a folder, and a path into
 * UTF-8 text. Sanitising comes before checking, because replacing and trimming can leave an empty
 * name and do not touch dots, so "." and ".." pass through unchanged.
 */
#include "download_manager/file_names.hpp"

#include "download_manager/download_manager.hpp"
#include "shell/utf8.hpp"

namespace download_manager {
namespace {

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

// Builds the replaced text whole and notes where its non-blank part starts and ends, so one pass
// does both jobs. For " a/b " `out` becomes " a_b " with keep_from 1 and keep_to 4, and the answer
// is "a_b".
std::string sanitize_filename(std::string_view name) {
  // Bytes that are not UTF-8 are kept as they are; only the nine characters
  // are replaced and only whitespace scalars are trimmed.
  std::string out;
  out.reserve(name.size());
  std::size_t keep_from = std::string::npos;  // first non-blank byte of out
  std::size_t keep_to = 0;                     // end of the last non-blank
  for (std::size_t i = 0; i < name.size();) {
    const shell::Utf8Step step = shell::next_utf8_scalar(name, i);
    const std::size_t at = out.size();
    if (step.value && is_replaced(*step.value)) {
      out.push_back('_');
    } else {
      out.append(name.substr(i, step.length));
    }
    // A byte with no decoded value counts as non-blank, so it is never trimmed. Blanks between two
    // non-blanks survive, as keep_to moves past them.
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

std::string path_text(const std::filesystem::path& path) { return shell::utf8_lossy(path.native()); }

}  // namespace download_manager
