// WAV tags: the file's chunks are walked, every LIST/INFO chunk is left out,
// the rest is copied byte for byte in its order, and one new LIST/INFO chunk
// goes at the end. The result is written beside the file and renamed over
// it, so a failed write never damages the user's file, and the audio is
// copied by the kernel rather than held in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_metadata/audio_metadata.hpp"
#include "download_manager/part_file.hpp"

namespace audio_metadata {
namespace {

using download_manager::os_error;

struct Range {
  std::uint64_t offset;
  std::uint64_t length;
};

void put_u32(std::string& buffer, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads exactly `size` bytes at `offset`; answers an errno value (0: done).
int read_at(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the file shrank under us
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

// The kept chunks' byte ranges, adjacent ones merged; answers an errno value.
int walk_chunks(int fd, std::uint64_t len, std::vector<Range>& kept) {
  std::uint64_t pos = 12;
  while (pos + 8 <= len) {
    unsigned char header[12];
    const bool has_list_type = pos + 12 <= len;
    if (const int err = read_at(fd, header, has_list_type ? 12 : 8, pos); err != 0) return err;
    const std::uint32_t size = get_u32(header + 4);
    const std::uint64_t end = pos + 8 + size;
    const bool odd = (size & 1) != 0;
    const bool info_list =
        std::memcmp(header, "LIST", 4) == 0 && has_list_type && std::memcmp(header + 8, "INFO", 4) == 0;
    if (!info_list) {
      std::uint64_t stop = end < len ? end : len;
      if (odd && end < len) stop = end + 1;  // the pad byte, whatever it holds
      if (!kept.empty() && kept.back().offset + kept.back().length == pos) {
        kept.back().length += stop - pos;
      } else {
        kept.push_back({pos, stop - pos});
      }
    }
    const std::uint64_t next = odd ? end + 1 : end;
    pos = next < len ? next : len;
  }
  return 0;
}

std::string info_chunk(const std::string& title, const std::string& artist, const std::string& comment) {
  std::string payload = "INFO";
  append_riff_subchunk(payload, "INAM", title);
  append_riff_subchunk(payload, "IART", artist);
  append_riff_subchunk(payload, "ICMT", comment);
  std::string chunk = "LIST";
  put_u32(chunk, static_cast<std::uint32_t>(payload.size()));
  return chunk + payload;
}

// Copies a range of `in` to the current end of `out`, in the kernel where it can.
int copy_range(int in, int out, Range range) {
  auto offset = static_cast<off_t>(range.offset);
  std::uint64_t left = range.length;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, left, 0);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return EIO;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    // No kernel copy between these files: copy through a buffer.
    std::vector<char> buffer(1 << 20);
    while (left > 0) {
      const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
      const ssize_t got = ::pread(in, buffer.data(), want, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got < 0 ? errno : EIO;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += put;
      }
      offset += got;
      left -= static_cast<std::uint64_t>(got);
    }
  }
  return 0;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void append_riff_subchunk(std::string& buffer, std::string_view id, std::string_view text) {
  buffer.append(id.substr(0, 4));
  put_u32(buffer, static_cast<std::uint32_t>(text.size() + 1));
  buffer.append(text);
  buffer.push_back('\0');
  if (text.size() % 2 == 0) buffer.push_back('\0');
}

app_lib::Status write_wav_tags(const std::string& path, const std::string& title, const std::string& artist,
                               const std::string& comment) {
  // The file behind a symbolic link is the one rewritten; the link stays.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) target = path;

  Fd in{::open(target.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return app_lib::fail("read wav failed: " + os_error(errno));
  struct stat info;
  if (::fstat(in.fd, &info) != 0) return app_lib::fail("read wav failed: " + os_error(errno));
  const auto len = static_cast<std::uint64_t>(info.st_size);

  unsigned char header[12];
  if (S_ISDIR(info.st_mode)) return app_lib::fail("read wav failed: " + os_error(EISDIR));
  if (len < 12) return app_lib::fail("not a valid RIFF/WAVE file");
  if (const int err = read_at(in.fd, header, 12, 0); err != 0) return app_lib::fail("read wav failed: " + os_error(err));
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
    return app_lib::fail("not a valid RIFF/WAVE file");

  std::vector<Range> kept;
  if (const int err = walk_chunks(in.fd, len, kept); err != 0)
    return app_lib::fail("read wav failed: " + os_error(err));

  const std::string list = info_chunk(title, artist, comment);
  std::uint64_t area = list.size();
  for (const Range& r : kept) area += r.length;
  // Every RIFF size is 32 bits: a larger file could not be read back.
  if (4 + area > UINT32_MAX) return app_lib::fail("write wav failed: the file would exceed the 4 GiB limit of RIFF");

  // The copy is renamed over the file, which needs only the folder's rights:
  // a file the user may not write must stay as it is.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return app_lib::fail("write wav failed: " + os_error(errno));

  std::string head = "RIFF";
  put_u32(head, static_cast<std::uint32_t>(4 + area));
  head += "WAVE";

  download_manager::PartFile part;
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  int err = part.create(folder, 0600);
  if (err == 0 && ::fchmod(part.fd, info.st_mode & 07777) != 0) err = errno;
  if (err == 0) err = part.write_all(head.data(), head.size());
  for (std::size_t i = 0; err == 0 && i < kept.size(); ++i) err = copy_range(in.fd, part.fd, kept[i]);
  if (err == 0) err = part.write_all(list.data(), list.size());
  if (err == 0) err = part.finish(target);
  if (err != 0) return app_lib::fail("write wav failed: " + os_error(err));
  return app_lib::success();
}

}  // namespace audio_metadata
