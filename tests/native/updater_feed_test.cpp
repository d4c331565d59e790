// Update feed: version ordering, endpoint templates and the check against a
// loopback feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/feed.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/semver.hpp"
#include "updater_loopback.hpp"

namespace {

using namespace shell::updater;

SemVer v(const std::string& text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : SemVer{};
}

TEST(UpdaterSemver, OrdersVersions) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
  };
  const Case cases[] = {
      {"0.1.0", "0.1.0", 0},
      {"0.2.0", "0.1.0", 1},
      {"0.1.1", "0.1.0", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.10.0", "0.9.0", 1},  // numbers, not text
      {"0.1.0-beta", "0.1.0", -1},
      {"0.2.0-beta", "0.1.0", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric below alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"0.1.0+build", "0.1.0", 1},  // build metadata present ranks above absent
      {"0.1.0+1", "0.1.0+2", -1},
      {"0.1.0+2", "0.1.0+10", -1},
      {"0.1.0+1", "0.1.0+a", -1},
      {"0.1.0+a.b", "0.1.0+a", 1},
      {"0.1.0-beta+x", "0.1.0", -1},  // pre-release decides before build metadata
      {"18446744073709551615.0.0", "18446744073709551614.0.0", 1},
  };
  for (const auto& c : cases) {
    int got = compare_semver(v(c.a), v(c.b));
    int sign = (got > 0) - (got < 0);
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    int back = compare_semver(v(c.b), v(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(UpdaterSemver, ParsesStrictForm) {
  const char* good[] = {"0.1.0", "1.2.3-alpha.1", "1.2.3+build.007", "1.2.3-x-y+z-w", "1.2.3-0"};
  for (const char* text : good) {
    auto parsed = parse_semver(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(to_string(parsed.value()), text);
  }
  const char* bad[] = {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                       "1.2.3-a_b", "v1.2.3", "1.2.x", " 1.2.3", "18446744073709551616.0.0"};
  for (const char* text : bad) EXPECT_FALSE(parse_semver(text).ok()) << text;
}

TEST(UpdaterFeed, FillsEndpointPlaceholders) {
  PlatformTarget linux_x64{"linux", "x86_64", std::nullopt};
  PlatformTarget bundled{"darwin", "aarch64", std::string("app")};
  struct Case {
    const char* tmpl;
    PlatformTarget platform;
    const char* version;
    const char* expected;
  };
  const Case cases[] = {
      {"https://h/api/v1/desktop/updates/{{target}}/{{arch}}/{{current_version}}", linux_x64, "0.1.0",
       "https://h/api/v1/desktop/updates/linux/x86_64/0.1.0"},
      {"https://h/u/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7b%7bcurrent_version%7d%7d", linux_x64, "0.1.0",
       "https://h/u/linux/x86_64/0.1.0"},
      {"https://h/{{bundle_type}}/{{target}}", linux_x64, "0.1.0", "https://h/unknown/linux"},
      {"https://h/{{bundle_type}}/{{target}}-{{arch}}", bundled, "0.1.0", "https://h/app/darwin-aarch64"},
      {"https://h/{{current_version}}", linux_x64, "1.0.0-rc.1+build.5", "https://h/1.0.0-rc.1%2Bbuild.5"},
      {"https://h/{{unknown}}/{target}/{{arch}", linux_x64, "0.1.0", "https://h/{{unknown}}/{target}/{{arch}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fill_endpoint(c.tmpl, c.platform, v(c.version)), c.expected) << c.tmpl;
}

TEST(UpdaterFeed, PlatformKeysTryBundleKindFirst) {
  EXPECT_EQ(platform_keys({"linux", "x86_64", std::nullopt}), std::vector<std::string>{"linux-x86_64"});
  EXPECT_EQ(platform_keys({"darwin", "x86_64", std::string("app")}),
            (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  EXPECT_EQ(this_platform().target, "linux");
}

// --- the check against a loopback feed ---

constexpr const char* kFeedPath = "/api/v1/desktop/updates/linux/x86_64/0.1.0";
constexpr const char* kTemplate = "/api/v1/desktop/updates/{{target}}/{{arch}}/{{current_version}}";
const PlatformTarget kPlatform{"linux", "x86_64", std::nullopt};

enum class Outcome { None, Update, Error };

struct CheckResult {
  Outcome outcome;
  std::string detail;  // offered version, or the error text
  std::string url;     // the archive address of an update
};

CheckResult run_check(const std::vector<std::string>& endpoints, const std::string& current = "0.1.0") {
  auto r = check_for_update(endpoints, v(current), kPlatform);
  if (!r) return {Outcome::Error, r.error(), ""};
  if (!r.value()) return {Outcome::None, "", ""};
  return {Outcome::Update, to_string(r.value()->manifest.version), r.value()->entry.url};
}

std::string entry(const std::string& url = "https://cdn.example/app.tar.gz") {
  return R"({"url":")" + url + R"(","signature":"c2ln"})";
}

TEST(UpdaterFeed, ChecksOneEndpoint) {
  const std::string linux_entry = R"({"linux-x86_64":)" + entry() + "}";
  struct Case {
    const char* name;
    int status;
    std::string body;
    Outcome outcome;
    std::string detail;  // expected version, or the error text's beginning
  };
  const std::vector<Case> cases = {
      {"no content", 204, "", Outcome::None, ""},
      {"newer", 200, R"({"version":"0.2.0","platforms":)" + linux_entry + "}", Outcome::Update, "0.2.0"},
      {"name instead of version", 200, R"({"name":"0.2.0","platforms":)" + linux_entry + "}", Outcome::Update,
       "0.2.0"},
      {"equal", 200, R"({"version":"0.1.0","platforms":)" + linux_entry + "}", Outcome::None, ""},
      {"lower", 200, R"({"version":"0.0.9","platforms":)" + linux_entry + "}", Outcome::None, ""},
      {"leading v", 200, R"({"version":"vv0.3.0","platforms":)" + linux_entry + "}", Outcome::Update, "0.3.0"},
      {"build metadata only", 200, R"({"version":"0.1.0+2","platforms":)" + linux_entry + "}", Outcome::Update,
       "0.1.0+2"},
      {"pre-release only", 200, R"({"version":"0.1.0-rc.1","platforms":)" + linux_entry + "}", Outcome::None, ""},
      {"other 2xx status", 203, R"({"version":"0.2.0","platforms":)" + linux_entry + "}", Outcome::Update, "0.2.0"},
      {"top-level url and signature", 200, R"({"version":"0.2.0","url":"https://cdn.example/one.tar.gz","signature":"c2ln"})",
       Outcome::Update, "0.2.0"},
      {"missing platform key", 200,
       R"({"version":"0.2.0","platforms":{"darwin-x86_64":)" + entry() + R"(,"linux-aarch64":)" + entry() + "}}",
       Outcome::Error, "None of the fallback platforms `[\"linux-x86_64\"]` were found"},
      {"server error", 500, "oops", Outcome::Error, "Could not fetch a valid release JSON from the remote"},
      {"not found", 404, "", Outcome::Error, "Could not fetch a valid release JSON from the remote"},
      {"not JSON", 200, "<html>", Outcome::Error, "[json.exception.parse_error"},
      // Nesting far past any manifest fails the parse before a deep tree exists.
      {"nested 60000 levels", 200, std::string(60000, '[') + std::string(60000, ']'), Outcome::Error,
       "parse error: the update manifest is nested deeper than 64 levels"},
      {"deep inside a field", 200, R"({"version":"0.2.0","notes":)" + std::string(60000, '[') + "}", Outcome::Error,
       "parse error: the update manifest is nested deeper than 64 levels"},
      {"a few levels", 200,
       R"({"version":"0.2.0","x":)" + std::string(40, '[') + std::string(40, ']') + R"(,"platforms":)" + linux_entry +
           "}",
       Outcome::Update, "0.2.0"},
      {"not an object", 200, "[1,2]", Outcome::Error, "the updater response is not a JSON object"},
      {"no version", 200, R"({"platforms":)" + linux_entry + "}", Outcome::Error,
       "the `version` field was not set on the updater response"},
      {"version not semver", 200, R"({"version":"1.2","platforms":)" + linux_entry + "}", Outcome::Error,
       "invalid value for `version`: "},
      {"top-level url missing", 200, R"({"version":"0.2.0","signature":"c2ln"})", Outcome::Error,
       "the `url` field was not set on the updater response"},
      {"top-level signature missing", 200, R"({"version":"0.2.0","url":"https://cdn.example/a.tar.gz"})",
       Outcome::Error, "the `signature` field was not set on the updater response"},
      // One bad entry spoils the manifest, even for an old version or another platform.
      {"entry without signature", 200,
       R"({"version":"0.2.0","platforms":{"linux-x86_64":)" + entry() +
           R"(,"darwin-x86_64":{"url":"https://cdn.example/a.tar.gz"}}})",
       Outcome::Error, "the `signature` field was not set on the updater response"},
      {"entry with relative url", 200, R"({"version":"0.2.0","platforms":{"linux-x86_64":)" + entry("/app.tar.gz") + "}}",
       Outcome::Error, "invalid value for `url`: not an absolute URL: /app.tar.gz"},
      {"bad entry on an old version", 200,
       R"({"version":"0.0.1","platforms":{"linux-x86_64":{"signature":"c2ln"}}})", Outcome::Error,
       "the `url` field was not set on the updater response"},
      {"pub_date RFC 3339", 200,
       R"({"version":"0.2.0","pub_date":"2024-02-29T23:59:60.5+03:00","notes":"n","platforms":)" + linux_entry + "}",
       Outcome::Update, "0.2.0"},
      {"pub_date not RFC 3339", 200,
       R"({"version":"0.2.0","pub_date":"2023-02-29T10:00:00Z","platforms":)" + linux_entry + "}", Outcome::Error,
       "invalid value for `pub_date`: "},
      {"pub_date without offset", 200,
       R"({"version":"0.2.0","pub_date":"2023-02-20T10:00:00","platforms":)" + linux_entry + "}", Outcome::Error,
       "invalid value for `pub_date`: "},
      {"notes of the wrong type", 200, R"({"version":"0.2.0","notes":5,"platforms":)" + linux_entry + "}",
       Outcome::Error, "invalid value for `notes`"},
  };
  updater_test::LoopbackServer server;
  for (const auto& c : cases) {
    server.route(kFeedPath, {c.status, c.body});
    CheckResult r = run_check({server.base() + kTemplate});
    EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.detail;
    if (c.outcome == Outcome::Error)
      EXPECT_EQ(r.detail.substr(0, c.detail.size()), c.detail) << c.name;
    else
      EXPECT_EQ(r.detail, c.detail) << c.name;
  }
}

TEST(UpdaterFeed, TriesEndpointsInOrder) {
  updater_test::LoopbackServer a, b;
  const std::string good = R"({"version":"0.2.0","url":"https://cdn.example/b.tar.gz","signature":"c2ln"})";
  // A closed port for a transport failure.
  const std::string dead = "http://127.0.0.1:1";
  struct Case {
    const char* name;
    updater_test::Reply first;
    std::vector<std::string> endpoints;  // "A" and "B" stand for the two servers
    updater_test::Reply second;
    Outcome outcome;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"500 then manifest", {500, ""}, {"A", "B"}, {200, good}, Outcome::Update, "0.2.0"},
      {"unreadable manifest then manifest", {200, R"({"version":"x"})"}, {"A", "B"}, {200, good}, Outcome::Update,
       "0.2.0"},
      {"unreadable manifest then 500", {200, R"({"version":"x"})"}, {"A", "B"}, {500, ""}, Outcome::Error,
       "invalid value for `version`"},
      {"not JSON stops at once", {200, "nope"}, {"A", "B"}, {200, good}, Outcome::Error, "[json.exception"},
      {"204 stops at once", {204, ""}, {"A", "B"}, {200, good}, Outcome::None, ""},
      {"transport failure then manifest", {}, {"dead", "B"}, {200, good}, Outcome::Update, "0.2.0"},
      {"transport failure then 500", {}, {"dead", "B"}, {500, ""}, Outcome::Error, ""},
      {"no endpoints", {}, {}, {}, Outcome::Error, "Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    a.route(kFeedPath, c.first);
    b.route(kFeedPath, c.second);
    std::vector<std::string> endpoints;
    for (const auto& e : c.endpoints)
      endpoints.push_back(e == "dead" ? dead + kTemplate : (e == "A" ? a.base() : b.base()) + kTemplate);
    CheckResult r = run_check(endpoints);
    EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.detail;
    EXPECT_EQ(r.detail.substr(0, c.detail.size()), c.detail) << c.name;
    if (c.outcome == Outcome::Error && c.endpoints.size() == 2 && c.endpoints[0] == "dead") {
      EXPECT_NE(r.detail.find("127.0.0.1:1"), std::string::npos) << "the transport failure is reported: " << r.detail;
    }
  }
}

// Archive links are often signed in their query; the page shows and logs
// these texts.
TEST(UpdaterHttp, TransportErrorsNameTheAddressWithoutItsSecrets) {
  const struct {
    std::string url;
    std::string shown;  // part of the text; empty: nothing to look for
  } cases[] = {
      {"http://user:s3cr3t@127.0.0.1:1/files/app.tar.gz?X-Amz-Signature=s3cr3t#s3cr3t",
       "(http://127.0.0.1:1/files/app.tar.gz)"},
      {"http://127.0.0.1:1/feed?token=s3cr3t", "(http://127.0.0.1:1/feed)"},
      {"not an address ?token=s3cr3t", ""},
  };
  for (const auto& c : cases) {
    auto got = shell::updater::http_get(c.url, "application/json");
    ASSERT_FALSE(got) << c.url;
    EXPECT_EQ(got.error().find("s3cr3t"), std::string::npos) << got.error();
    EXPECT_EQ(got.error().find("user"), std::string::npos) << got.error();
    if (!c.shown.empty()) EXPECT_NE(got.error().find(c.shown), std::string::npos) << got.error();
  }
}

TEST(UpdaterFeed, SendsPlainJsonRequest) {
  updater_test::LoopbackServer server;
  server.route(kFeedPath, {204, ""});
  ASSERT_EQ(run_check({server.base() + kTemplate}).outcome, Outcome::None);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& h = requests[0].headers;
  EXPECT_EQ(requests[0].path, kFeedPath);
  EXPECT_EQ(h.at("accept"), "application/json");
  EXPECT_EQ(h.at("user-agent").rfind("lirvat-updater/0.1.0", 0), 0u);
  EXPECT_EQ(h.count("authorization"), 0u);
  EXPECT_EQ(h.count("cookie"), 0u);
}

}  // namespace
