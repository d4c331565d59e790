/*
 * Chooses a tag writer by the file's extension and runs it under a lock on the path.
 * write_audio_metadata builds the comment from the sample id, and the mp3, wav and flac writers
 * share one signature, so a single call serves all three and its status goes straight back. Other
 * extensions are logged and answered with success, so a caller cannot tell a skipped file from a
 * tagged one.
 */
#include "audio_metadata/audio_metadata.hpp"

#include <glib.h>

#include "lib/path_lock.hpp"
#include "download_manager/module_logger.hpp"
#include "shell/settings.hpp"

namespace audio_metadata {

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = download_manager::make_module_logger("app_lib::audio_metadata");
  return instance;
}

std::string file_extension(std::string_view file_path) {
  while (!file_path.empty() && file_path.back() == '/') file_path.remove_suffix(1);
  const std::size_t slash = file_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden file and not an extension: ".mp3" gives nothing, while
  // "Kick.01.WAV" goes on with "WAV".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot + 1);
  // g_utf8_strdown needs valid UTF-8, so this check comes first. Both calls get an explicit length
  // because a string_view need not end in NUL.
  if (!g_utf8_validate(extension.data(), static_cast<gssize>(extension.size()), nullptr)) return {};
  gchar* lower = g_utf8_strdown(extension.data(), static_cast<gssize>(extension.size()));
  std::string text = lower;
  // GLib allocated this buffer; the text was copied out above, so it can go now.
  g_free(lower);
  return text;
}

std::string sample_comment(std::string_view sample_id) {
  return "Downloaded from " + std::string(shell::compiled_settings().site_url) + "/sample/" +
         std::string(sample_id);
}

app_lib::Status write_audio_metadata(const std::string& file_path, const std::string& title,
                                     const std::string& artist, const std::string& sample_id) {
  const std::string extension = file_extension(file_path);
  const std::string comment = sample_comment(sample_id);
  using Writer = app_lib::Status (*)(const std::string&, const std::string&, const std::string&,
                                     const std::string&);
  Writer writer = nullptr;
  if (extension == "mp3") writer = write_mp3_tags;
  if (extension == "wav") writer = write_wav_tags;
  if (extension == "flac") writer = write_flac_tags;
  if (writer != nullptr) {
    // Nothing else writes the file meanwhile: another tag write, or a download of it.
    app_lib::PathLock lock(file_path);
    // The lock lives until the end of this block, so it is released only after the writer has
    // returned.
    return writer(file_path, title, artist, comment);
  }
  if (extension == "ogg") {
    logger()->info(
        "[audio_metadata] OGG tag write not fully implemented (the Ogg library in use can only decode), "
        "skipping: " +
        file_path);
  } else {
    logger()->info("[audio_metadata] skipping unsupported format: " + extension);
  }
  return app_lib::success();
}

}  // namespace audio_metadata
