/*
 * Turns the capability JSON into a Capability and answers permission questions from it. Parsing
 * stops at the first field that is missing or of the wrong type and returns an error naming it, so
 * no half-filled set gets out. The compiled-in text is parsed on first use and then shared
 * read-only. The checks take a Capability as argument and refuse whatever no listed pattern or
 * name grants.
 */
#include "shell/capabilities.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace shell {

extern const char* const kCapabilityFile;

namespace {

using nlohmann::json;

// The contains test comes first because at() throws on a missing path. An empty list is accepted,
// a missing one is not.
app_lib::Result<std::vector<std::string>> text_list(const json& doc, const json::json_pointer& where) {
  if (!doc.contains(where) || !doc.at(where).is_array()) return app_lib::fail(where.to_string() + " must be a list");
  std::vector<std::string> out;
  for (const auto& v : doc.at(where)) {
    if (!v.is_string()) return app_lib::fail(where.to_string() + " must hold texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

bool wildcard_match(const std::string& pattern, std::string_view text) {
  // g_pattern_match_simple wants a NUL-terminated string.
  return g_pattern_match_simple(pattern.c_str(), std::string(text).c_str());
}

}  // namespace

app_lib::Result<Capability> parse_capability(std::string_view json_text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line tests.
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return app_lib::fail("capability file is not a JSON object");
  Capability cap;
  if (!doc.contains("identifier") || !doc["identifier"].is_string())
    return app_lib::fail("capability file needs an identifier");
  cap.identifier = doc["identifier"].get<std::string>();
  if (!doc.contains("local") || !doc["local"].is_boolean()) return app_lib::fail("/local must be true or false");
  cap.local_only = doc["local"].get<bool>();

  auto windows = text_list(doc, json::json_pointer("/windows"));
  if (!windows) return app_lib::fail(windows.error());
  cap.windows = windows.value();

  if (!doc.contains("permissions") || !doc["permissions"].is_object())
    return app_lib::fail("/permissions must map extensions to operation lists");
  // Extension names only group the file: {"a": ["x", "y"], "b": ["y"]} becomes the one set {x, y},
  // and later checks see operation names alone.
  for (const auto& [extension, ops] : doc["permissions"].items()) {
    auto names = text_list(doc, json::json_pointer("/permissions/" + extension));
    if (!names) return app_lib::fail(names.error());
    cap.permissions.insert(names.value().begin(), names.value().end());
  }

  struct ListField {
    const char* pointer;
    std::vector<std::string>* into;
  };
  std::vector<std::string> opener;
  // All four lists must be present, even if empty. The file-system entries are stored as written,
  // so "$HOME" is not expanded here. Opener patterns go to a local list first, as they still have
  // to be compiled.
  for (auto [pointer, into] :
       {ListField{"/scopes/fs/allow", &cap.fs_allow}, ListField{"/scopes/fs/deny", &cap.fs_deny},
        ListField{"/scopes/http/allow", &cap.http_allow}, ListField{"/scopes/opener/allow", &opener}}) {
    auto list = text_list(doc, json::json_pointer(pointer));
    if (!list) return app_lib::fail(list.error());
    *into = list.value();
  }
  for (const auto& pattern : opener) {
    GError* error = nullptr;
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_OPTIMIZE, GRegexMatchFlags(0), &error);
    if (regex == nullptr) {
      std::string why = error ? error->message : "invalid pattern";
      g_clear_error(&error);
      return app_lib::fail("opener pattern " + pattern + ": " + why);
    }
    // The shared_ptr releases the regex through g_regex_unref, so copies of the Capability share
    // one compiled pattern and the last copy frees it.
    cap.opener_allow.emplace_back(regex, g_regex_unref);
  }
  return cap;
}

const Capability& compiled_capability() {
  // A function-local static is initialised once, even when threads arrive together, and the
  // returned reference stays valid until the process exits.
  static const Capability cap = [] {
    auto parsed = parse_capability(kCapabilityFile);
    if (!parsed) {
      // The build validated the file; reaching this means a broken build.
      std::fprintf(stderr, "compiled capability set is invalid: %s\n", parsed.error().c_str());
      std::abort();
    }
    return parsed.value();
  }();
  return cap;
}

std::string acl_refusal_text(std::string_view op) { return "Command " + std::string(op) + " not allowed by ACL"; }

app_lib::Status check_operation(const Capability& cap, std::string_view window_label, bool local_page,
                                std::string_view op) {
  bool window_ok = false;
  for (const auto& pattern : cap.windows) window_ok = window_ok || wildcard_match(pattern, window_label);
  // All three refusals give the same text, so the caller can't tell which test failed. With no
  // window patterns every call is refused.
  if (!window_ok || (cap.local_only && !local_page) || !cap.permissions.contains(std::string(op)))
    return app_lib::fail(acl_refusal_text(op));
  return app_lib::success();
}

bool opener_allows(const Capability& cap, std::string_view url) {
  // GRegex needs valid UTF-8 without NUL; anything else is refused.
  if (url.find('\0') != std::string_view::npos || !g_utf8_validate(url.data(), url.size(), nullptr)) return false;
  std::string text(url);
  for (const auto& regex : cap.opener_allow) {
    // A regex may match anywhere in the address, so a pattern meant for its start needs a leading
    // ^.
    if (g_regex_match(regex.get(), text.c_str(), GRegexMatchFlags(0), nullptr)) return true;
  }
  return false;
}

bool http_allows(const Capability& cap, std::string_view url) {
  // The matcher reads up to the first NUL, so without this test only the front part of such an
  // address would be compared.
  if (url.find('\0') != std::string_view::npos) return false;
  for (const auto& pattern : cap.http_allow) {
    // Unlike the opener's regexes, a wildcard pattern must cover the whole address: "ab" does not
    // match "abc", "ab*" does.
    if (wildcard_match(pattern, url)) return true;
  }
  return false;
}

}  // namespace shell
