#include "lib/window_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "shell/platform_paths.hpp"

namespace app_lib {
namespace {

using nlohmann::json;

// Nesting allowed inside skipped members; deeper text is refused rather than
// walked on.
constexpr int kMaxDepth = 128;

constexpr std::array<std::string_view, 5> kKeys{"x", "y", "width", "height", "maximized"};
constexpr int kMaximized = 4;
constexpr int kSkip = -1;     // a value that is checked and dropped
constexpr int kRefused = -2;  // a value where the accepted form has none

// The parser's events read into a record. The outer value is an object with
// the five keys once each, or the five-element array; only values directly
// inside it fill fields, and any event that breaks the form stops the parse.
// A number beyond a double's range would stop the parser wherever it stands:
// readable_text gives the parser such numbers as 0.0 beforehand.
struct StateEvents {
  WindowState state;
  std::array<bool, 5> seen{};
  int depth = 0;  // containers open
  bool in_array = false;
  std::size_t elements = 0;  // of the outer array so far
  int next = kSkip;          // the field named by the last key of the outer object

  // The field the value arriving now fills.
  int slot() {
    if (depth == 0 || depth > kMaxDepth) return kRefused;
    if (depth > 1) return kSkip;
    if (!in_array) return next;
    if (elements == kKeys.size()) return kRefused;
    seen[elements] = true;
    return static_cast<int>(elements++);
  }

  template <class Int, class Value>
  static bool fit(Value value, Int& out) {
    if (!std::in_range<Int>(value)) return false;
    out = static_cast<Int>(value);
    return true;
  }

  template <class Value>
  bool whole_number(Value value) {
    switch (slot()) {
      case kSkip: return true;
      case 0: return fit(value, state.x);
      case 1: return fit(value, state.y);
      case 2: return fit(value, state.width);
      case 3: return fit(value, state.height);
      default: return false;
    }
  }

  bool open(bool array) {
    if (depth == 0) in_array = array;
    else if (slot() != kSkip) return false;
    ++depth;
    return true;
  }

  bool number_integer(json::number_integer_t value) { return whole_number(value); }
  bool number_unsigned(json::number_unsigned_t value) { return whole_number(value); }
  bool boolean(bool value) {
    const int field = slot();
    if (field == kMaximized) state.maximized = value;
    return field == kMaximized || field == kSkip;
  }
  // A fraction, an exponent, a quoted number or null fills no field.
  bool number_float(json::number_float_t, const json::string_t&) { return slot() == kSkip; }
  bool string(json::string_t&) { return slot() == kSkip; }
  bool null() { return slot() == kSkip; }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() {
    --depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool key(json::string_t& name) {
    if (depth != 1) return true;
    next = kSkip;
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      if (name != kKeys[k]) continue;
      if (seen[k]) return false;
      seen[k] = true;
      next = static_cast<int>(k);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the whole JSON number at the start of `s`; 0 where it breaks
// off (the parser refuses it there).
std::size_t number_length(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') ++i;
  else if (!digits()) return 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return 0;
  }
  return i;
}

// As the parser reads it (strtod, whatever the process's locale).
bool past_double_range(std::string_view number) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string terminated(number);
  return std::isinf(::strtod_l(terminated.c_str(), nullptr, c_locale));
}

// The text as the parser is to read it, made in one pass. Nothing when it
// holds a NUL byte (the parser takes one for the end of the text, the form
// has none anywhere) or a number that breaks off. A number past a double's range, which the parser
// refuses wherever it stands, becomes the fraction 0.0 padded with blanks to
// its length: skipped in a member of another key and refused in a field, as
// any fraction, and what follows it stays a token of its own.
std::optional<std::string> readable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\0') return std::nullopt;
    std::size_t length = 1;
    if (in_string) {
      if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\0') length = 2;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' || is_digit(c)) {
      // Outside a string, the parser reads a number here; one that breaks
      // off is refused wherever it stands. Refused at once, rather than
      // scanned again from its next byte, so a long run costs one pass.
      length = number_length(text.substr(i));
      if (length == 0) return std::nullopt;
      const auto number = text.substr(i, length);
      // Such a number is never shorter than "2e308", so the fraction fits.
      if (length > 1 && past_double_range(number)) {
        const std::string_view zero = c == '-' ? "-0.0" : "0.0";
        out += zero;
        out.append(length - zero.size(), ' ');
        i += length;
        continue;
      }
    }
    out += text.substr(i, length);
    i += length;
  }
  return out;
}

}  // namespace

std::filesystem::path get_state_path() {
  const auto base = shell::data_dir().value_or(shell::temp_dir());
  return base / "lirvat" / "window_state.json";
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  // The parser skips a byte-order mark; the file's form has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const auto readable = readable_text(text);
  if (!readable) return std::nullopt;
  StateEvents events;
  if (!json::sax_parse(readable->begin(), readable->end(), &events)) return std::nullopt;
  for (bool b : events.seen) {
    if (!b) return std::nullopt;
  }
  return events.state;
}

std::string format_window_state(const WindowState& s) {
  return nlohmann::ordered_json{
      {"x", s.x}, {"y", s.y}, {"width", s.width}, {"height", s.height}, {"maximized", s.maximized}}
      .dump();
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
