/*
 * Puts title, artist and comment into the ID3v2 tag of an MP3 through TagLib. write_mp3_tags first
 * opens the file itself to get a system error worth showing, then lets TagLib read the tag,
 * replaces the frames in memory and saves once. The tag owns the frames added to it, so nothing
 * here deletes them.
 */
#include <fcntl.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <cerrno>

#include "audio_metadata/audio_metadata.hpp"
#include "download_manager/part_file.hpp"

namespace audio_metadata {
namespace {

TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

void set_text_frame(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
  // Removes every frame with this id, so tagging a file again still leaves one title and one
  // artist.
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(utf8(text));
  tag.addFrame(frame);
}

// One comment frame per language and description: replace ours, keep others.
void set_comment(TagLib::ID3v2::Tag& tag, const std::string& text) {
  // Works on a copy of the list, because removeFrame changes the tag's own list during the loop.
  const TagLib::ID3v2::FrameList existing = tag.frameList("COMM");
  for (auto* frame : existing) {
    // The cast gives null for a COMM frame that TagLib holds as another type; such a frame is
    // kept.
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comment != nullptr && comment->language() == "eng" && comment->description().isEmpty())
      tag.removeFrame(comment);
  }
  auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
  frame->setLanguage("eng");
  frame->setDescription(TagLib::String());
  frame->setText(utf8(text));
  tag.addFrame(frame);
}

// TagLib reports failures as false only; the system's error says why.
std::string open_problem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return download_manager::os_error(errno);
  ::close(fd);
  return {};
}

}  // namespace

app_lib::Status write_mp3_tags(const std::string& path, const std::string& title, const std::string& artist,
                               const std::string& comment) {
  // Opened for reading and writing only: a missing file is never created.
  if (const std::string problem = open_problem(path); !problem.empty())
    return app_lib::fail("id3 write failed: " + problem);
  // The second argument skips reading the audio properties, which tagging does not need.
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isOpen() || file.readOnly()) return app_lib::fail("id3 write failed: the file cannot be opened for writing");
  // An unreadable or absent tag yields an empty one.
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  set_text_frame(*tag, "TIT2", title);
  set_text_frame(*tag, "TPE1", artist);
  set_comment(*tag, comment);
  // Only the ID3v2 tag is written. StripNone leaves other tags in the file, DoNotDuplicate stops
  // values being copied between ID3v1 and ID3v2, and version 2.4 is the one that allows the UTF-8
  // text used above.
  if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                 TagLib::File::DoNotDuplicate))
    return app_lib::fail("id3 write failed: the tag could not be written");
  return app_lib::success();
}

}  // namespace audio_metadata
