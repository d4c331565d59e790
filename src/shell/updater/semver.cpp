/*
 * Parses strict semantic versions, orders them and writes them back as text. parse_semver cuts the
 * text at the separators, then hands the three numbers to parse_number and the dotted lists to
 * parse_identifiers, which refuse malformed pieces. compare_semver walks the parts from most to
 * least significant and returns at the first difference. Its list comparison relies on identifiers
 * being plain ASCII and non-empty, as the parser ensures.
 */
#include "shell/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace shell::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

app_lib::Result<std::uint64_t> parse_number(std::string_view s, const char* what) {
  // This also refuses empty parts and signs, so "1..2" and "1.-2.3" fail here.
  if (!all_digits(s)) return app_lib::fail(std::string("invalid ") + what + " version number");
  if (s.size() > 1 && s[0] == '0') return app_lib::fail(std::string("leading zero in ") + what + " version number");
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // A value beyond 64 bits, such as 18446744073709551616, sets ec and is refused instead of
  // wrapping.
  if (ec != std::errc() || end != s.data() + s.size())
    return app_lib::fail(std::string(what) + " version number too large");
  return n;
}

// Splits at dots: "rc.1" gives "rc" and "1". With a dot at the end, as in "rc.", start equals the
// size, the last piece is empty and the list is refused.
app_lib::Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return app_lib::fail(pre ? "empty pre-release identifier" : "empty build metadata identifier");
    if (!identifier_chars(id))
      return app_lib::fail(std::string("unexpected character in ") + (pre ? "pre-release" : "build metadata"));
    // Only pre-release numbers must not have leading zeros; "007" is accepted as build metadata.
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0')
      return app_lib::fail("leading zero in numeric pre-release identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers compare by value (without leading zeros: longer is
// larger), rank below alphanumeric ones; others compare by ASCII.
int compare_identifier(const std::string& a, const std::string& b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Parsed pre-release numbers have no leading zeros, so this matters for build metadata.
    // Comparing digits as text also works for numbers too long for 64 bits: "10" beats "9" by
    // length.
    auto strip = [](const std::string& s) {
      std::string_view v = s;
      while (v.size() > 1 && v[0] == '0') v.remove_prefix(1);
      return v;
    };
    std::string_view x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    // Equal values: fall through to the text so the order stays total.
  } else if (an != bn) {
    return an ? -1 : 1;
  }
  // For "01" and "1" the values tie, and the text decides: "01" ranks lower.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first differing identifier decides. If one list is the start of the other, the shorter ranks
// lower, so "rc" comes before "rc.1".
int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compare_identifier(a[i], b[i])) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The values are unsigned, so subtracting them would wrap and could give the wrong sign.
int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

app_lib::Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return app_lib::fail("empty string, expected a semver version");
  SemVer v;
  std::string_view rest = text;
  // The plus is looked for first because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen starts no pre-release. In "1.0.0-rc-1" the first hyphen separates and the second
  // belongs to "rc-1".
  std::size_t plus = rest.find('+');
  std::string_view build = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
  if (plus != std::string_view::npos) rest = rest.substr(0, plus);
  std::size_t dash = rest.find('-');
  std::string_view pre = dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
  if (dash != std::string_view::npos) rest = rest.substr(0, dash);

  std::size_t d1 = rest.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos || rest.find('.', d2 + 1) != std::string_view::npos)
    return app_lib::fail("expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\"");
  auto major = parse_number(rest.substr(0, d1), "major");
  if (!major) return app_lib::fail(major.error());
  auto minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return app_lib::fail(minor.error());
  auto patch = parse_number(rest.substr(d2 + 1), "patch");
  if (!patch) return app_lib::fail(patch.error());
  v.major = major.value();
  v.minor = minor.value();
  v.patch = patch.value();

  // Testing the separator rather than the text after it makes "1.0.0-" fail as an empty identifier
  // instead of passing as a release.
  if (dash != std::string_view::npos) {
    auto ids = parse_identifiers(pre, true);
    if (!ids) return app_lib::fail(ids.error());
    v.pre = std::move(ids.value());
  }
  if (plus != std::string_view::npos) {
    auto ids = parse_identifiers(build, false);
    if (!ids) return app_lib::fail(ids.error());
    v.build = std::move(ids.value());
  }
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre, b.pre)) return c;
  // Build metadata: absent ranks below present.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_lists(a.build, b.build);
}

// Writes the form parse_semver reads: the separator goes before the first identifier and dots
// between the rest, so an empty list adds nothing.
std::string to_string(const SemVer& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto append = [&s](char sep, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      s += i == 0 ? sep : '.';
      s += ids[i];
    }
  };
  append('-', v.pre);
  append('+', v.build);
  return s;
}

}  // namespace shell::updater
