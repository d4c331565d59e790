#pragma once
// File-name and path-text rules shared by the download commands.
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace download_manager {

// True for the characters of the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Refuses a sanitised name that would not name a file of its own inside the
// target folder ("", ".", "..") or that the file system would cut short (NUL).
app_lib::Status check_file_name(const std::string& sanitised);

// The folder joined with the name, as the text the commands return.
std::string path_text(const std::filesystem::path& path);

}  // namespace download_manager
