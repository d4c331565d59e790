// Answers under the application URL scheme, against a small in-memory table.
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "shell/context.hpp"

namespace shell {
namespace {

// Checks how a request address becomes an answer: which file is served, with what type, headers
// and status. Most tests share fixture(), a table built once from fixture_files(), and compare
// answer_asset_request's results with the constants below. Failure tests build their own tables
// with make_asset_table, which stores the given bytes as they are, so damaged streams can be put
// in; make_asset_table_from_files compresses plain contents first. The lookup tests go under the
// address rules to the key index, and the last test runs the same functions over the embedded
// table.
const std::string kIndex =
    "<!doctype html><html lang=\"ru\"><head><meta charset=\"UTF-8\"><title>LIRVAT</title></head>"
    "<body><div id=\"app\"></div></body></html>";
const std::string kAbout = "<!doctype html><html><body>about</body></html>";
const std::string kDocsIndex = "<!doctype html><html><body>docs</body></html>";
// libmagic guesses "application/javascript" for this one and "text/x-c" for
// the stylesheet; neither is a signature, so the extension decides.
const std::string kScript = "\"use strict\";import{a as b}from\"./x.js\";export default function(){return b}\n";
// libmagic finds HTML anywhere near the start; only markup that opens the text counts.
const std::string kTemplateScript =
    "import{a}from\"./b.js\";const t=`<!doctype html><title>x</title>`;"
    "document.body.innerHTML=\"<table><tr><td>x</td></tr></table>\";export{t};\n";
const std::string kStyle = "body{margin:0}\n#include <x>\nint main(){}";
const std::string kSvg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\"></svg>";
// The explicit length is needed because the data holds zero bytes; built from the bare literal,
// the string would end at the first one. The same goes for the other binary constants.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
const std::string kWebp(
    "RIFF<\0\0\0WEBPVP8 0\0\0\0\xd0\x01\0\x9d\x01*\x01\0\x01\0\x02\0004%\xa0\x02t\xba\x01\xf8\0\x03\xb0\0\xfe\xf0"
    "\xc4\x0b\xff \xb9\x61u\xc8\xd7\xff ?\xe4\x07\xfc\x80\xff\xf8\xf2\0\0\0",
    68);
// The encoder's WebAssembly is fetched by streaming compilation, which takes
// only application/wasm.
const std::string kWasm("\0asm\x01\0\0\0\x01\x04\x01\x60\0\0", 14);
const std::string kAnimation = "{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":60,\"w\":100,\"h\":100,\"layers\":[]}";
// libmagic calls this HTML for the tag inside the string; JSON is no markup.
const std::string kTaggedJson = "{\"tpl\":\"<!DOCTYPE html><html><body></body></html>\"}";
const std::string kManifest = "{\"name\":\"LIRVAT\",\"display\":\"standalone\",\"icons\":[]}";

// Keys are decoded paths with a leading slash. Some are odd on purpose: a space, a bare percent
// sign, a question mark, Cyrillic letters and the bytes of U+FFFD each have a matching encoded
// address among the cases below.
const std::map<std::string, std::string>& fixture_files() {
  static const std::map<std::string, std::string> files{
      {"/index.html", kIndex},
      {"/about.html", kAbout},
      {"/docs/index.html", kDocsIndex},
      {"/sw.js", "self.addEventListener('install',()=>self.skipWaiting())"},
      {"/assets/index-B4kD.js", kScript},
      {"/assets/chunk.mjs", kScript},
      {"/assets/template-9f.js", kTemplateScript},
      {"/assets/index-Cx1.css", kStyle},
      {"/favicon/icon.svg", kSvg},
      {"/favicon/fake.svg", kPng},  // an .svg path skips the signature
      {"/images/noise.png", kPng},
      {"/images/gradient_2x.webp", kWebp},
      {"/images/my file.png", kPng},
      {"/fonts/\xd1\x88\xd1\x80\xd0\xb8\xd1\x84\xd1\x82.woff2", std::string("wOF2\0\x01\0\0", 8)},
      {"/assets/webp_enc_simd-Dk2p.wasm", kWasm},
      {"/animations/loading.json", kAnimation},
      {"/animations/tagged.json", kTaggedJson},
      {"/manifest.webmanifest", kManifest},
      {"/notes.txt", "plain words"},
      {"/table.csv", "a,b\n1,2\n"},
      {"/blob.bin", std::string("\x01\x02\x03\x04\xfe\xff", 6)},
      {"/100%.txt", "percent"},
      {"/a?b.txt", "question"},
      {"/x\xef\xbf\xbdy.txt", "replaced"},
  };
  return files;
}

// Dereferenced without a check, so the keys above must stay distinct: a duplicate makes the build
// fail. The local static is initialised once even when several threads arrive together, which the
// concurrency test relies on.
const WebAssetTable& fixture() {
  static const WebAssetTable table = *make_asset_table_from_files(fixture_files());
  return table;
}

std::string header(const AssetAnswer& a, std::string_view name) {
  for (const auto& [k, v] : a.headers)
    if (k == name) return v;
  return "<none>";
}

struct Case {
  std::string uri;
  std::string body;  // the file expected to be served
  std::string type;
};

// googletest finds this by argument-dependent lookup and names a failing case by its address,
// instead of dumping the whole struct with its binary body.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.uri << '"'; }

class SchemeAnswer : public testing::TestWithParam<Case> {};

// The count of two headers closes the list: any header added to successful answers fails every
// case here, not only a content policy.
TEST_P(SchemeAnswer, ServesTheExpectedFileAndType) {
  const Case& c = GetParam();
  AssetAnswer a = answer_asset_request(fixture(), c.uri);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, c.body);
  EXPECT_EQ(a.content_type, c.type);
  EXPECT_EQ(header(a, "Content-Type"), c.type);
  EXPECT_EQ(header(a, "Access-Control-Allow-Origin"), "lirvat://localhost");
  EXPECT_EQ(header(a, "Content-Security-Policy"), "<none>");
  EXPECT_EQ(a.headers.size(), 2u);
}

// Each address is cut at "?" or "#", then decoded, then tried against the keys. "/a%3Fb.txt" has
// no bare "?" to cut at, so it decodes to the key "/a?b.txt". In "/100%.txt" the percent sign has
// no two hex digits after it and stays. "/x%FFy.txt" decodes to a byte that is not UTF-8, which
// turns into U+FFFD and so matches the key holding EF BF BD. A path with no match gets the entry
// page, typed text/html even when the address ends in .js or .css.
INSTANTIATE_TEST_SUITE_P(
    Paths, SchemeAnswer,
    testing::Values(
        // The entry page.
        Case{"lirvat://localhost/", kIndex, "text/html"}, Case{"lirvat://localhost", kIndex, "text/html"},
        Case{"lirvat://localhost/index.html", kIndex, "text/html"},
        Case{"lirvat://localhost//", kIndex, "text/html"},
        // An address without the app prefix counts as the empty path.
        Case{"https://example.com/about.html", kIndex, "text/html"}, Case{"", kIndex, "text/html"},
        // History-mode routes fall back to the entry page.
        Case{"lirvat://localhost/legal/privacy", kIndex, "text/html"},
        Case{"lirvat://localhost/samples/42-kick", kIndex, "text/html"},
        // The ".html" and "/index.html" rules, with and without a trailing "/".
        Case{"lirvat://localhost/index", kIndex, "text/html"}, Case{"lirvat://localhost/about", kAbout, "text/html"},
        Case{"lirvat://localhost/about/", kAbout, "text/html"}, Case{"lirvat://localhost/docs", kDocsIndex, "text/html"},
        Case{"lirvat://localhost/docs/", kDocsIndex, "text/html"},
        Case{"lirvat://localhost/docs/index.html", kDocsIndex, "text/html"},
        // Query and fragment never take part.
        Case{"lirvat://localhost/index.html?x=1#top", kIndex, "text/html"},
        Case{"lirvat://localhost/about#team", kAbout, "text/html"},
        Case{"lirvat://localhost/images/noise.png?v=2", kPng, "image/png"},
        Case{"lirvat://localhost/?next=/about", kIndex, "text/html"},
        // Percent-decoding happens after the cut, so an encoded "?" is part of the key.
        Case{"lirvat://localhost/images/my%20file.png", kPng, "image/png"},
        Case{"lirvat://localhost/fonts/%D1%88%D1%80%D0%B8%D1%84%D1%82.woff2", std::string("wOF2\0\x01\0\0", 8),
             "font/woff2"},
        Case{"lirvat://localhost/a%3Fb.txt", "question", "text/plain"},
        Case{"lirvat://localhost/100%.txt", "percent", "text/plain"},
        Case{"lirvat://localhost/x%FFy.txt", "replaced", "text/plain"},
        // Content types: signature first, then the extension table.
        Case{"lirvat://localhost/assets/index-B4kD.js", kScript, "text/javascript"},
        Case{"lirvat://localhost/assets/chunk.mjs", kScript, "text/javascript"},
        Case{"lirvat://localhost/assets/template-9f.js", kTemplateScript, "text/javascript"},
        Case{"lirvat://localhost/assets/index-Cx1.css", kStyle, "text/css"},
        Case{"lirvat://localhost/favicon/icon.svg", kSvg, "image/svg+xml"},
        Case{"lirvat://localhost/favicon/fake.svg", kPng, "image/svg+xml"},
        Case{"lirvat://localhost/images/noise.png", kPng, "image/png"},
        Case{"lirvat://localhost/images/gradient_2x.webp", kWebp, "image/webp"},
        Case{"lirvat://localhost/assets/webp_enc_simd-Dk2p.wasm", kWasm, "application/wasm"},
        Case{"lirvat://localhost/animations/loading.json", kAnimation, "application/json"},
        Case{"lirvat://localhost/animations/tagged.json", kTaggedJson, "application/json"},
        Case{"lirvat://localhost/manifest.webmanifest", kManifest, "text/html"},
        Case{"lirvat://localhost/notes.txt", "plain words", "text/plain"},
        Case{"lirvat://localhost/table.csv", "a,b\n1,2\n", "text/csv"},
        Case{"lirvat://localhost/blob.bin", std::string("\x01\x02\x03\x04\xfe\xff", 6), "application/octet-stream"},
        // The type comes from the requested path and the bytes, not the key served.
        Case{"lirvat://localhost/assets/missing-1234.js", kIndex, "text/html"},
        Case{"lirvat://localhost/assets/missing.css", kIndex, "text/html"}));

// Both addresses end at the same broken entry page, one directly and one by the history-mode
// fallback. There is nothing further to fall back to, so the answer is an error with a readable
// body and the usual origin header.
TEST(SchemeAnswerFailure, DamagedEntryPageAnswers500) {
  auto table = make_asset_table({{"/index.html", "not a brotli stream"}});
  ASSERT_TRUE(table);
  for (std::string_view uri : {"lirvat://localhost/", "lirvat://localhost/legal/privacy"}) {
    AssetAnswer a = answer_asset_request(*table, uri);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.content_type, "text/plain");
    EXPECT_EQ(header(a, "Content-Type"), "text/plain");
    EXPECT_EQ(header(a, "Access-Control-Allow-Origin"), "lirvat://localhost");
    EXPECT_EQ(header(a, "Content-Security-Policy"), "<none>");
    EXPECT_FALSE(a.body.empty());
  }
}

// A table without entries is valid to build; the failure shows only when a request finds no entry
// page.
TEST(SchemeAnswerFailure, EmptyTableAnswers500) {
  auto table = make_asset_table({});
  ASSERT_TRUE(table);
  EXPECT_EQ(answer_asset_request(*table, "lirvat://localhost/").status, 500);
}

TEST(SchemeAnswerFailure, DamagedAssetFallsThroughToTheNextCandidate) {
  auto files = make_asset_table_from_files({{"/index.html", kIndex}});
  // Takes the compressed form of a good page, so that the table below can mix one sound stream
  // with damaged variants of it.
  auto index = find_asset_stream(*files, "/index.html");
  // Three kinds of damage: bytes that are no stream at all, a stream cut in half, and a whole
  // stream with extra bytes after it. For "/about" both the exact key and the ".html" one fail
  // before the entry page is reached; for "/docs" the trailing bytes alone must be enough to
  // reject the entry.
  auto table = make_asset_table({{"/index.html", std::string(*index)},
                                 {"/about", "damaged"},
                                 {"/about.html", std::string(*index).substr(0, index->size() / 2)},
                                 {"/docs", std::string(*index) + "trailing bytes"}});
  ASSERT_TRUE(table);
  for (std::string_view uri : {"lirvat://localhost/about", "lirvat://localhost/docs"}) {
    AssetAnswer a = answer_asset_request(*table, uri);
    EXPECT_EQ(a.status, 200) << uri;
    EXPECT_EQ(a.body, kIndex) << uri;
  }
}

// In the page, D0 BF is a valid letter and stays. FF becomes one U+FFFD, and the cut-off sequence
// E2 82 becomes one more, not one for each byte: hence two replacements in the expected text. The
// binary file also holds FF and must come back unchanged, since its type is not HTML.
TEST(SchemeAnswerBody, HtmlIsMadeValidUtf8AndOtherFilesStayExact) {
  const std::string html = "<!doctype html><p>\xd0\xbf\xff\xe2\x82</p>";
  const std::string binary("\x89PNG\r\n\x1a\n\xff\xfe\0", 11);
  auto table = make_asset_table_from_files({{"/index.html", html}, {"/raw.bin", binary}});
  EXPECT_EQ(answer_asset_request(*table, "lirvat://localhost/").body,
            "<!doctype html><p>\xd0\xbf\xef\xbf\xbd\xef\xbf\xbd</p>");
  EXPECT_EQ(answer_asset_request(*table, "lirvat://localhost/raw.bin").body, binary);
}

// Eight threads make 20 rounds of two requests, 320 answers in all. The image is recognised by its
// signature and the script by its extension, so both ways of finding a type run side by side.
TEST(SchemeAnswerBody, ConcurrentRequestsGetTheSameAnswers) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (answer_asset_request(fixture(), "lirvat://localhost/images/noise.png").content_type != "image/png") ++wrong;
        if (answer_asset_request(fixture(), "lirvat://localhost/assets/index-B4kD.js").content_type !=
            "text/javascript")
          ++wrong;
      }
    });
  // The joins must come before the count is read, or late failures would be missed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// lookup_asset applies none of the address rules: no added slash, no case folding, no ".html" or
// index fallback. So "/" finds nothing here, although a request for it gets the entry page.
TEST(AssetLookup, ExactCaseSensitiveKeys) {
  EXPECT_EQ(lookup_asset(fixture(), "/index.html"), kIndex);
  EXPECT_EQ(lookup_asset(fixture(), "/favicon/icon.svg"), kSvg);
  for (std::string_view absent : {"index.html", "/Index.html", "/index.html/", "/index.htm", "", "/"})
    EXPECT_FALSE(lookup_asset(fixture(), absent)) << absent;
}

TEST(AssetLookup, PerfectHashFindsEveryKeyOfALargeTable) {
  // A fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::set<std::string> keys;
  // The set drops repeats, and the loop goes on until 2000 distinct keys exist; make_asset_table
  // would refuse a duplicate.
  while (keys.size() < 2000) {
    std::string key = "/assets/";
    // 26 letters, 10 digits, "-" and "_" make the 38 characters that the remainder picks from.
    for (int i = 0; i < 12; ++i) key += "abcdefghijklmnopqrstuvwxyz0123456789-_"[rng() % 38];
    keys.insert(key + ".js");
  }
  std::vector<std::pair<std::string, std::string>> streams;
  // The values need not be compressed, because find_asset_stream returns the stored bytes without
  // decoding them. Each value carries its key, so a lookup that lands on another entry is noticed.
  for (const auto& k : keys) streams.emplace_back(k, k + "#stream");
  auto table = make_asset_table(streams);
  ASSERT_TRUE(table);
  for (const auto& k : keys) {
    auto stream = find_asset_stream(*table, k);
    ASSERT_TRUE(stream) << k;
    EXPECT_EQ(*stream, k + "#stream");
    // The shortened key ends in ".j" and so is never a real one. A perfect hash still gives some
    // slot for an unknown string, so the lookup has to compare the key itself.
    EXPECT_FALSE(find_asset_stream(*table, k.substr(0, k.size() - 1)));
  }
}

// Two equal keys can never get slots of their own. The whole table is refused, rather than one of
// the values silently winning.
TEST(AssetLookup, EqualKeysCannotBeIndexed) {
  EXPECT_FALSE(make_asset_table({{"/a.js", "x"}, {"/b.js", "y"}, {"/a.js", "z"}}));
}

TEST(ScriptHashes, EveryScriptInContentPolicyForm) {
  auto table = make_asset_table_from_files({{"/sw.js", ""}, {"/assets/a.mjs", "abc"}, {"/index.html", kIndex}});
  std::vector<std::string_view> hashes(table->script_hashes.begin(), table->script_hashes.end());
  // Sorted so that the comparison does not depend on the order in which the table keeps its
  // hashes. The page adds none: only the .js and .mjs files count.
  std::sort(hashes.begin(), hashes.end());
  // SHA-256 of "" and of "abc".
  EXPECT_EQ(hashes, (std::vector<std::string_view>{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                                   "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"}));
  // Two quotes, the 7 characters of "sha256-" and 44 of base64 for a 32-byte digest make 53.
  for (auto h : hashes) EXPECT_EQ(h.size(), 53u);
}

// The table packed from the real web build: whatever it holds, the entry page
// is there, every key is found through the index and decodes to its recorded
// length, the packer's content types are those of a table built at run time,
// and every script is hashed.
TEST(EmbeddedAssets, PackedFromTheWebBuild) {
  const WebAssetTable& table = embedded_assets();
  // Stops here on an empty table, where the loop below would check nothing.
  ASSERT_FALSE(table.slots.empty());
  std::size_t scripts = 0;
  std::vector<std::pair<std::string, std::string>> streams;
  for (const AssetSlot& slot : table.slots) {
    // Keys lie in the shared blob without terminators of their own to rely on, so each is cut out
    // by offset and size.
    std::string key(table.blob + slot.key_offset, slot.key_size);
    EXPECT_TRUE(key.starts_with('/')) << key;
    auto bytes = lookup_asset(table, key);
    ASSERT_TRUE(bytes) << key;
    // slot.size is the length after decoding, not that of the stored stream.
    EXPECT_EQ(bytes->size(), slot.size) << key;
    if (key.ends_with(".js") || key.ends_with(".mjs")) ++scripts;
    // Copies the stream still compressed, the form make_asset_table takes, so the rebuilt table
    // holds the same bytes.
    streams.emplace_back(key, std::string(*find_asset_stream(table, key)));
  }
  auto rebuilt = make_asset_table(streams);
  ASSERT_TRUE(rebuilt);
  for (const auto& [key, stream] : streams) {
    const std::string uri = "lirvat://localhost" + key;
    // Goes through whole requests, so the types compared are the ones a page would receive.
    EXPECT_EQ(answer_asset_request(table, uri).content_type, answer_asset_request(*rebuilt, uri).content_type) << key;
  }
  // One hash for each script key: two scripts with equal contents must still give two.
  EXPECT_EQ(table.script_hashes.size(), scripts);
  AssetAnswer a = answer_asset_request(table, "lirvat://localhost/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "text/html");
  // Request bodies of HTML are made valid UTF-8 while lookup_asset returns the raw bytes, so this
  // also requires the real entry page to be valid UTF-8 already.
  EXPECT_EQ(a.body, lookup_asset(table, "/index.html"));
}

}  // namespace
}  // namespace shell
