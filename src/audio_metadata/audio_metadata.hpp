#pragma once
// Title, artist and comment tags written into downloaded audio files.
#include <string>

#include "lib/result.hpp"

namespace audio_metadata {

app_lib::Status write_audio_metadata(const std::string& file_path, const std::string& title,
                                     const std::string& artist, const std::string& sample_id);

}  // namespace audio_metadata
