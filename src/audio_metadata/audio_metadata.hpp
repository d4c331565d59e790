#pragma once
// Title, artist and comment tags written into downloaded audio files.
#include <memory>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace spdlog {
class logger;
}

namespace audio_metadata {

app_lib::Status write_audio_metadata(const std::string& file_path, const std::string& title,
                                     const std::string& artist, const std::string& sample_id);

// The lower-cased part of the file name after its last dot; empty when the
// name has no dot, only a leading one, ends with one, or is not UTF-8.
std::string file_extension(std::string_view file_path);

// "Downloaded from " + the site address + "/sample/" + id.
std::string sample_comment(std::string_view sample_id);

// ID3v2.4 TIT2, TPE1 and COMM ("eng", empty description).
app_lib::Status write_mp3_tags(const std::string& path, const std::string& title, const std::string& artist,
                               const std::string& comment);
// Vorbis comments TITLE, ARTIST and COMMENT, each with one value.
app_lib::Status write_flac_tags(const std::string& path, const std::string& title, const std::string& artist,
                                const std::string& comment);
// One LIST/INFO chunk (INAM, IART, ICMT) replacing any earlier ones.
app_lib::Status write_wav_tags(const std::string& path, const std::string& title, const std::string& artist,
                               const std::string& comment);

// Appends a RIFF INFO sub-chunk: id, size (text + NUL), text, NUL, pad to even.
void append_riff_subchunk(std::string& buffer, std::string_view id, std::string_view text);

// The module's logger (target "app_lib::audio_metadata"); it has no sink
// unless one is added.
std::shared_ptr<spdlog::logger> logger();

}  // namespace audio_metadata
