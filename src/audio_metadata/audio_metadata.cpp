#include "audio_metadata/audio_metadata.hpp"

namespace audio_metadata {

app_lib::Status write_audio_metadata(const std::string&, const std::string&, const std::string&,
                                     const std::string&) {
  return app_lib::fail("not implemented");
}

}  // namespace audio_metadata
