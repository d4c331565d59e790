/*
 * Asks the update endpoints in order and decides whether a newer release is offered.
 * check_for_update drives the rest: it fills each address template, fetches it, parses the body
 * under a depth limit and has read_manifest turn the JSON into a checked manifest. The first
 * manifest that reads well settles the version, and only a newer one goes on to the choice of a
 * platform entry. Failures travel as results with a message; exceptions from the JSON parser are
 * caught inside parse_manifest.
 */
#include "shell/updater/feed.hpp"

#include <array>
#include <cctype>
#include <string>

#include "shell/updater/http.hpp"

namespace shell::updater {
namespace {

// Reported when no endpoint left a more precise error, for instance when all of them answered 404.
constexpr const char* kNoRelease = "Could not fetch a valid release JSON from the remote";

// A manifest is a few levels deep; far deeper nesting can only be hostile and
// would exhaust the stack of whatever walks the tree afterwards.
constexpr int kMaxManifestDepth = 64;

struct TooDeep {};

app_lib::Result<nlohmann::json> parse_manifest(const std::string& body) {
  // Stops the parse at the first container that would go too deep, so no
  // deep tree is ever built.
  auto depth_check = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // The outermost container starts at depth 0, so 64 nested levels pass and the 65th throws.
    if (depth >= kMaxManifestDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                       event == nlohmann::json::parse_event_t::array_start))
      throw TooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(body, depth_check);
  } catch (const nlohmann::json::exception& e) {
    return app_lib::fail(e.what());
  } catch (const TooDeep&) {
    return app_lib::fail("parse error: the update manifest is nested deeper than " +
                         std::to_string(kMaxManifestDepth) + " levels");
  }
}

// Length of a double brace at `at` ("{{" or "%7B%7B", either case), else 0.
std::size_t match_double_brace(std::string_view s, std::size_t at, char brace) {
  const char* hex = brace == '{' ? "7B" : "7D";
  std::size_t pos = at;
  // Each brace is matched separately, so plain and encoded forms may mix: "{{" gives 2, "{%7B"
  // gives 4 and "%7B%7b" gives 6.
  for (int i = 0; i < 2; ++i) {
    if (pos < s.size() && s[pos] == brace) {
      pos += 1;
    } else if (pos + 2 < s.size() && s[pos] == '%' && s[pos + 1] == hex[0] &&
               std::toupper(static_cast<unsigned char>(s[pos + 2])) == hex[1]) {
      pos += 3;
    } else {
      return 0;
    }
  }
  return pos - at;
}

// Control characters, "+" and non-ASCII bytes become "%XX".
std::string encode_version(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // A plus sign, which starts a version's build metadata, can be read as a space in a query, so
    // "1.2.0+5" is sent as "1.2.0%2B5".
    if (c < 0x20 || c == 0x7F || c == '+' || c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A missing key and a null both give empty text; a caller that must tell them from a real "" has
// to look at the JSON again. The JSON must be an object.
app_lib::Result<std::string> optional_text(const nlohmann::json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::string();
  if (!it->is_string()) return app_lib::fail(std::string("invalid value for `") + key + "`: expected a string");
  return it->get<std::string>();
}

// Empty text counts as not set, so both fields are required here. The text in `where` ends every
// error and names the platform, or is empty for the top-level entry.
app_lib::Result<UpdatePlatformEntry> read_entry(const nlohmann::json& json, const std::string& where) {
  auto url = optional_text(json, "url");
  if (!url) return app_lib::fail(url.error() + where);
  if (url.value().empty()) return app_lib::fail("the `url` field was not set on the updater response" + where);
  auto signature = optional_text(json, "signature");
  if (!signature) return app_lib::fail(signature.error() + where);
  if (signature.value().empty())
    return app_lib::fail("the `signature` field was not set on the updater response" + where);
  if (!is_absolute_url(url.value()))
    return app_lib::fail("invalid value for `url`: not an absolute URL: " + url.value() + where);
  return UpdatePlatformEntry{url.value(), signature.value()};
}

// Reads exactly `n` decimal digits. The value is meaningful only after a true result: a short
// input leaves it untouched and a bad character leaves it half built.
bool digits_at(std::string_view s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

std::string quoted_list(const std::vector<std::string>& keys) {
  std::string s = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) s += (i ? ", \"" : "\"") + keys[i] + "\"";
  return s + "]";
}

}  // namespace

PlatformTarget this_platform() {
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__arm__)
  const char* arch = "arm";
#elif defined(__i386__)
  const char* arch = "x86";
#else
#error "unsupported processor for the updater"
#endif
  // Without a bundle type, fill_endpoint writes "unknown" for it and platform_keys gives a single
  // key.
  return PlatformTarget{"linux", arch, std::nullopt};
}

std::string fill_endpoint(std::string_view tmpl, const PlatformTarget& platform, const SemVer& current) {
  const std::array<std::pair<std::string_view, std::string>, 4> values{{
      {"target", platform.target},
      {"arch", platform.arch},
      {"current_version", encode_version(to_string(current))},
      {"bundle_type", platform.bundle_type.value_or("unknown")},
  }};
  std::string out;
  std::size_t i = 0;
  // One pass from left to right: inserted values are not scanned again, so braces inside a value
  // stay as they are.
  while (i < tmpl.size()) {
    bool replaced = false;
    if (std::size_t open = match_double_brace(tmpl, i, '{')) {
      for (const auto& [name, value] : values) {
        std::size_t name_at = i + open;
        // The name must follow the braces directly, so "{{ arch }}" with blanks is left as
        // written.
        if (tmpl.substr(name_at, name.size()) != name) continue;
        if (std::size_t close = match_double_brace(tmpl, name_at + name.size(), '}')) {
          out += value;
          i = name_at + name.size() + close;
          replaced = true;
          break;
        }
      }
    }
    // Advancing by one character retries the match inside a run of braces: "{{{target}}" becomes
    // "{linux". Unknown names pass through unchanged.
    if (!replaced) out += tmpl[i++];
  }
  return out;
}

std::vector<std::string> platform_keys(const PlatformTarget& platform) {
  std::string key = platform.target + "-" + platform.arch;
  // The more specific key comes first, such as "linux-x86_64-app" before "linux-x86_64", because
  // the lookup stops at the first hit.
  if (platform.bundle_type) return {key + "-" + *platform.bundle_type, key};
  return {key};
}

app_lib::Status check_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  int year, month, day, hour, minute, second;
  // The order inside these conditions matters: each length test guards the index after it, and a
  // number is used only once digits_at has filled it.
  if (!digits_at(s, 0, 4, year) || s.size() < 5 || s[4] != '-' || !digits_at(s, 5, 2, month) || s.size() < 8 ||
      s[7] != '-' || !digits_at(s, 8, 2, day))
    return app_lib::fail("the date is not written as YYYY-MM-DD");
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't' && s[10] != ' '))
    return app_lib::fail("the date and time are not separated by \"T\"");
  if (!digits_at(s, 11, 2, hour) || s.size() < 14 || s[13] != ':' || !digits_at(s, 14, 2, minute) ||
      s.size() < 17 || s[16] != ':' || !digits_at(s, 17, 2, second))
    return app_lib::fail("the time is not written as HH:MM:SS");
  if (month < 1 || month > 12) return app_lib::fail("the month is out of range");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > days) return app_lib::fail("the day is out of range");
  if (hour > 23) return app_lib::fail("the hour is out of range");
  if (minute > 59) return app_lib::fail("the minute is out of range");
  // 60 is accepted for a leap second, whatever the minute.
  if (second > 60) return app_lib::fail("the second is out of range");
  // The fixed part "YYYY-MM-DDTHH:MM:SS" is 19 characters long, and the checks above have shown
  // that all of them exist.
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return app_lib::fail("the fraction of a second has no digits");
  }
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits_at(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits_at(s, at + 4, 2, om))
      return app_lib::fail("the offset is not written as +HH:MM");
    if (oh > 23 || om > 59) return app_lib::fail("the offset is out of range");
    // Sign, two digits, colon and two digits make six characters, as in "+02:00".
    at += 6;
  } else {
    return app_lib::fail("the offset is missing");
  }
  if (at != s.size()) return app_lib::fail("unexpected text after the date-time");
  return app_lib::success();
}

app_lib::Result<UpdateManifest> read_manifest(const nlohmann::json& json) {
  if (!json.is_object()) return app_lib::fail("the updater response is not a JSON object");
  UpdateManifest m;

  // "name" stands in only when the "version" key is absent; a "version" of null is an error, not a
  // reason to fall back.
  const char* version_key = json.contains("version") ? "version" : "name";
  auto version_text = optional_text(json, version_key);
  if (!version_text) return app_lib::fail(version_text.error());
  if (version_text.value().empty()) return app_lib::fail("the `version` field was not set on the updater response");
  // Leading "v" letters are dropped, so "v1.4.0" is parsed as "1.4.0". The view points into
  // version_text, which must outlive it.
  std::string_view v = version_text.value();
  while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  auto version = parse_semver(v);
  if (!version) return app_lib::fail(std::string("invalid value for `") + version_key + "`: " + version.error());
  m.version = std::move(version.value());

  auto notes = optional_text(json, "notes");
  if (!notes) return app_lib::fail(notes.error());
  // Looking at the JSON again keeps an empty note apart from no note at all.
  if (json.contains("notes") && !json["notes"].is_null()) m.notes = notes.value();

  auto pub_date = optional_text(json, "pub_date");
  if (!pub_date) return app_lib::fail(pub_date.error());
  // An empty date is present, so it reaches the check and is refused; only a missing or null one
  // is skipped.
  if (json.contains("pub_date") && !json["pub_date"].is_null()) {
    if (auto ok = check_rfc3339(pub_date.value()); !ok)
      return app_lib::fail("invalid value for `pub_date`: " + ok.error());
    m.pub_date = pub_date.value();
  }

  auto platforms = json.find("platforms");
  // A non-null `platforms` wins over a top-level url and signature, which are then not read.
  // Exactly one of `platforms` and `single` is therefore set in a manifest that is returned.
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return app_lib::fail("invalid value for `platforms`: expected an object");
    std::map<std::string, UpdatePlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      std::string where = " (platform `" + key + "`)";
      if (!value.is_object()) return app_lib::fail("invalid value for `platforms`: expected an object" + where);
      auto entry = read_entry(value, where);
      if (!entry) return app_lib::fail(entry.error());
      entries.emplace(key, std::move(entry.value()));
    }
    m.platforms = std::move(entries);
  } else {
    auto entry = read_entry(json, "");
    if (!entry) return app_lib::fail(entry.error());
    m.single = std::move(entry.value());
  }
  return m;
}

app_lib::Result<std::optional<FoundUpdate>> check_for_update(const std::vector<std::string>& endpoints,
                                                             const SemVer& current, const PlatformTarget& platform,
                                                             long stall_seconds) {
  std::optional<std::string> last_error;
  std::optional<UpdateManifest> manifest;
  nlohmann::json raw;
  for (const auto& tmpl : endpoints) {
    auto response = http_get(fill_endpoint(tmpl, platform, current), "application/json", {}, stall_seconds);
    if (!response) {
      last_error = response.error();
      continue;
    }
    long status = response.value().status;
    // A status outside 200 to 299 moves on without recording an error, so one from an earlier
    // endpoint survives.
    if (status < 200 || status > 299) continue;
    // 204 is a definite answer that there is no update; the remaining endpoints are not asked.
    if (status == 204) return std::optional<FoundUpdate>();
    auto parsed = parse_manifest(response.value().body);
    // Text that does not parse ends the check here, whereas JSON that read_manifest refuses lets
    // the next endpoint be tried.
    if (!parsed) return app_lib::fail(parsed.error());
    raw = std::move(parsed.value());
    auto read = read_manifest(raw);
    if (!read) {
      last_error = read.error();
      continue;
    }
    manifest = std::move(read.value());
    last_error.reset();
    break;
  }
  if (!manifest) return app_lib::fail(last_error.value_or(kNoRelease));
  // Equal and older versions offer nothing. Testing this before the platform lookup means a
  // missing platform is an error only for a newer release.
  if (compare_semver(manifest->version, current) <= 0) return std::optional<FoundUpdate>();

  // Empty whenever the manifest has `platforms`, so after the lookup an empty entry means that no
  // key matched.
  std::optional<UpdatePlatformEntry> entry = manifest->single;
  if (manifest->platforms) {
    auto keys = platform_keys(platform);
    for (const auto& key : keys) {
      if (auto it = manifest->platforms->find(key); it != manifest->platforms->end()) {
        entry = it->second;
        break;
      }
    }
    if (!entry)
      return app_lib::fail("None of the fallback platforms `" + quoted_list(keys) +
                           "` were found in the response `platforms` object");
  }
  return std::optional<FoundUpdate>(FoundUpdate{current, std::move(*manifest), std::move(*entry), std::move(raw)});
}

}  // namespace shell::updater
