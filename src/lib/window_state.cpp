#include "lib/window_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "shell/platform_paths.hpp"

namespace app_lib {
namespace {

// Nesting allowed inside skipped members; deeper text is refused rather than
// risking the stack.
constexpr int kMaxDepth = 128;

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::array<std::uint32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  char peek() const { return at_end() ? '\0' : text[pos]; }

  void skip_ws() {
    while (!at_end()) {
      const char c = text[pos];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      ++pos;
    }
  }

  bool consume(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }

  bool literal(std::string_view word) {
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
  }

  bool hex4(std::uint32_t& out) {
    if (pos + 4 > text.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[pos++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A JSON string, escapes decoded (so "\u0078" names the key x).
  bool string(std::string& out) {
    if (!consume('"')) return false;
    out.clear();
    while (!at_end()) {
      const char c = text[pos++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return false;
      const char e = text[pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // The text of one JSON number; `whole` tells whether it had neither a
  // fraction nor an exponent.
  bool number(std::string_view& digits, bool& whole) {
    const std::size_t start = pos;
    consume('-');
    if (consume('0')) {
      // no leading zeros
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos;
    } else {
      return false;
    }
    whole = true;
    if (consume('.')) {
      whole = false;
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++pos;
    }
    if (peek() == 'e' || peek() == 'E') {
      whole = false;
      ++pos;
      if (peek() == '+' || peek() == '-') ++pos;
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++pos;
    }
    digits = text.substr(start, pos - start);
    return true;
  }

  // Any JSON value, checked and thrown away.
  bool skip_value(int depth) {
    if (depth > kMaxDepth) return false;
    skip_ws();
    const char c = peek();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos;
      skip_ws();
      if (consume(close)) return true;
      for (;;) {
        if (c == '{') {
          std::string key;
          skip_ws();
          if (!string(key)) return false;
          skip_ws();
          if (!consume(':')) return false;
        }
        if (!skip_value(depth + 1)) return false;
        skip_ws();
        if (consume(close)) return true;
        if (!consume(',')) return false;
      }
    }
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    std::string_view digits;
    bool whole = false;
    return number(digits, whole);
  }

  template <class Int>
  bool integer(Int& out) {
    skip_ws();
    std::string_view digits;
    bool whole = false;
    if (!number(digits, whole) || !whole) return false;
    // "-0" is zero; from_chars rejects a sign on unsigned types, so read wide.
    long long wide = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (wide < static_cast<long long>(std::numeric_limits<Int>::min()) ||
        wide > static_cast<long long>(std::numeric_limits<Int>::max())) {
      return false;
    }
    out = static_cast<Int>(wide);
    return true;
  }

  bool boolean(bool& out) {
    skip_ws();
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Reads the value of field `index` (x, y, width, height, maximized).
  bool field(int index, WindowState& s) {
    switch (index) {
      case 0: return integer(s.x);
      case 1: return integer(s.y);
      case 2: return integer(s.width);
      case 3: return integer(s.height);
      default: return boolean(s.maximized);
    }
  }
};

constexpr std::array<std::string_view, 5> kKeys{"x", "y", "width", "height", "maximized"};

std::optional<WindowState> parse_object(Reader& r) {
  WindowState s;
  std::array<bool, 5> seen{};
  r.skip_ws();
  if (!r.consume('}')) {
    for (;;) {
      std::string key;
      r.skip_ws();
      if (!r.string(key)) return std::nullopt;
      r.skip_ws();
      if (!r.consume(':')) return std::nullopt;
      int index = -1;
      for (int k = 0; k < 5; ++k) {
        if (key == kKeys[static_cast<std::size_t>(k)]) index = k;
      }
      if (index < 0) {
        if (!r.skip_value(1)) return std::nullopt;
      } else {
        if (seen[static_cast<std::size_t>(index)]) return std::nullopt;
        seen[static_cast<std::size_t>(index)] = true;
        if (!r.field(index, s)) return std::nullopt;
      }
      r.skip_ws();
      if (r.consume('}')) break;
      if (!r.consume(',')) return std::nullopt;
    }
  }
  for (bool b : seen) {
    if (!b) return std::nullopt;
  }
  return s;
}

std::optional<WindowState> parse_array(Reader& r) {
  WindowState s;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) {
      r.skip_ws();
      if (!r.consume(',')) return std::nullopt;
    }
    if (!r.field(k, s)) return std::nullopt;
  }
  r.skip_ws();
  if (!r.consume(']')) return std::nullopt;
  return s;
}

}  // namespace

std::filesystem::path get_state_path() {
  const auto base = shell::data_dir().value_or(shell::temp_dir());
  return base / "lirvat" / "window_state.json";
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  if (!valid_utf8(text)) return std::nullopt;
  Reader r{text};
  r.skip_ws();
  std::optional<WindowState> s;
  if (r.consume('{')) s = parse_object(r);
  else if (r.consume('[')) s = parse_array(r);
  if (!s) return std::nullopt;
  r.skip_ws();
  if (!r.at_end()) return std::nullopt;
  return s;
}

std::string format_window_state(const WindowState& s) {
  return "{\"x\":" + std::to_string(s.x) + ",\"y\":" + std::to_string(s.y) +
         ",\"width\":" + std::to_string(s.width) + ",\"height\":" + std::to_string(s.height) +
         ",\"maximized\":" + (s.maximized ? "true" : "false") + "}";
}

std::optional<WindowState> load_window_state_from(const std::filesystem::path& path) {
  // Plain reads: a folder or an unreadable file is "no state", never a throw.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_window_state(text);
}

void save_window_state_to(const std::filesystem::path& path, const WindowState& state) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);

  // A unique sibling name, so two writers never share one temporary file.
  static std::atomic<unsigned> counter{0};
  const auto tmp = path.parent_path() /
                   ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                    std::to_string(counter++) + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string text = format_window_state(state);
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

std::optional<WindowState> load_window_state() { return load_window_state_from(get_state_path()); }

void save_window_state(const WindowState& state) { save_window_state_to(get_state_path(), state); }

std::optional<WindowState> capture_window_state(const shell::Window& window) {
  const auto position = window.outer_position();
  if (!position) return std::nullopt;
  const auto size = window.outer_size();
  if (!size) return std::nullopt;
  const auto maximized = window.is_maximized();
  return WindowState{position.value().x, position.value().y, size.value().width,
                     size.value().height, maximized ? maximized.value() : false};
}

void apply_window_state(shell::Window& window, const WindowState& state) {
  (void)window.set_outer_position({state.x, state.y});
  (void)window.set_outer_size({state.width, state.height});
  if (state.maximized) (void)window.maximize();
}

void restore_window_state(shell::Window& window, const std::filesystem::path& path) {
  if (const auto state = load_window_state_from(path)) apply_window_state(window, *state);
}

}  // namespace app_lib
