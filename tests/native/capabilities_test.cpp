/*
 * Checks what a page in the app's window may do under the permission set compiled into the build:
 * which operations its calls reach, which addresses it may open and where the view may navigate. A
 * page call enters dispatch_page_call with its caller, is checked, goes to the operation table or
 * to the commands function, and is answered through a callback. The dispatch helper fills both
 * with recorders, so a test sees whether anything ran as well as the reply. The cases set refusals
 * beside grants, so that a rule made looser shows up.
 */
#include "shell/capabilities.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "shell/bridge_dispatch.hpp"
#include "shell/ops/platform_ops.hpp"

using nlohmann::json;
using shell::Caller;
using shell::NavigationVerdict;

namespace {

// The set the program itself uses and not a copy for tests, so an edit of the capability file can
// make these tests fail.
const shell::Capability& cap() { return shell::compiled_capability(); }

struct Outcome {
  bool ok;
  std::string text;  // error text, or the JSON of the value
  std::vector<std::string> ran;
};

// Dispatches one call against a table whose operations and commands only
// record that they ran.
Outcome dispatch(const Caller& caller, std::string name, json args = json::object()) {
  // Shared, because the operation handlers and the commands function each keep their own reference
  // to the list.
  auto ran = std::make_shared<std::vector<std::string>>();
  shell::Dispatch d;
  // The compiled set does not grant setWindowTitle and readClipboardText. As they are registered
  // here, their refusal has to come from the permission check and not from a missing handler.
  for (const char* op : {"pathExists", "writeFileBytes", "openExternal", "setWindowTitle", "readClipboardText"}) {
    shell::add_op(d.ops, op, [ran](shell::OpCall call, shell::OpReply reply) {
      ran->push_back(call.name);
      reply(shell::OpValue{json("op ran"), std::nullopt});
    });
  }
  d.commands = [ran](app_lib::CommandInvocation inv) {
    // False tells the dispatcher that the name is no command, which ends in a "not found" error.
    // True means the command has taken the call and answers through inv.reply.
    if (inv.name != "download_file") return false;
    ran->push_back(inv.name);
    inv.reply(json("/saved"));
    return true;
  };
  std::promise<shell::OpResult> promise;
  // The callback holds the promise by reference, so the function must not return before the reply
  // has come. A second reply would make set_value throw.
  shell::dispatch_page_call(d, cap(), caller, shell::PageCall{std::move(name), std::move(args), ""}, nullptr, nullptr,
                            [&promise](shell::OpResult r) { promise.set_value(std::move(r)); });
  // Blocks until the reply, so a call that is never answered shows as a hanging test.
  auto r = promise.get_future().get();
  // A value is turned into JSON text, so a string result keeps its quotes, while an error is bare
  // text. The expected texts below differ in the same way.
  return Outcome{r.ok(), r.ok() ? r.value().json.dump() : r.error(), *ran};
}

// The window label that the compiled set names, with both flags true. The cases below turn off one
// flag at a time, and either one alone is enough for a refusal.
const Caller kMainPage{"main", true, true};

}  // namespace

TEST(CapabilitySet, CompiledFileGrantsThePageOperations) {
  EXPECT_EQ(cap().identifier, "main-window");
  EXPECT_TRUE(cap().local_only);
  // Tests presence alone, so a further permission in the file would pass here. The ones that must
  // stay out are tried in OperationDecisions.
  for (const char* op : {"pickFolder", "pathExists", "makeDir", "writeFileBytes", "readFileBytes", "removePath",
                         "appCacheDir", "joinPath", "openExternal", "restartApp", "startFileDrag", "checkForUpdate",
                         "downloadAndInstallUpdate", "httpFetch", "osArch", "osExeExtension", "osFamily", "osLocale",
                         "osType", "osPlatform", "osVersion"}) {
    EXPECT_TRUE(cap().permissions.contains(op)) << op;
  }
  // The whole list is compared, so an added entry or another order fails, unlike with the
  // permissions above.
  EXPECT_EQ(cap().fs_allow,
            (std::vector<std::string>{"$DOWNLOAD", "$DOWNLOAD/**", "$TEMP", "$TEMP/**", "$HOME", "$HOME/**"}));
  EXPECT_TRUE(cap().fs_deny.empty());
  EXPECT_TRUE(cap().http_allow.empty());
}

TEST(CapabilitySet, MalformedFilesAreRefused) {
  // Covers empty input, a list at the top, a number as identifier, a plain string where "windows"
  // needs a list and a number among the permissions. The last text is well-formed JSON whose
  // opener pattern "(" is no valid regular expression: it has to fail at parsing and not when the
  // first address is checked.
  for (const char* text :
       {"", "[]", R"({"identifier": 1})", R"({"identifier": "x", "local": true, "windows": "main", "permissions": {}})",
        R"({"identifier": "x", "local": true, "windows": ["main"], "permissions": {"fs": [1]},
                               "scopes": {"fs": {"allow": [], "deny": []}, "http": {"allow": []}, "opener": {"allow": []}}})",
        R"({"identifier": "x", "local": true, "windows": ["main"], "permissions": {},
                               "scopes": {"fs": {"allow": [], "deny": []}, "http": {"allow": []}, "opener": {"allow": ["("]}}})"}) {
    EXPECT_FALSE(shell::parse_capability(text).ok()) << text;
  }
}

TEST(CapabilitySet, OperationDecisions) {
  struct Case {
    std::string label;
    bool local;
    std::string op;
    bool allowed;
  };
  // Window labels and operation names are compared whole and with their case. "mainx",
  // "writefilebytes" and a name with a trailing space are near misses that a prefix match or a
  // lenient comparison would let through.
  const std::vector<Case> cases = {
      {"main", true, "writeFileBytes", true},
      {"main", true, "pickFolder", true},
      {"main", true, "restartApp", true},
      {"main", false, "writeFileBytes", false},  // a remote page gets nothing
      {"settings", true, "writeFileBytes", false},
      {"mainx", true, "pathExists", false},
      {"", true, "pathExists", false},
      {"main", true, "setWindowTitle", false},  // changes the window: never granted
      {"main", true, "readClipboardText", false},
      {"main", true, "writefilebytes", false},
      {"main", true, "writeFileBytes ", false},
  };
  for (const auto& c : cases) {
    auto r = shell::check_operation(cap(), c.label, c.local, c.op);
    EXPECT_EQ(r.ok(), c.allowed) << c.label << " " << c.local << " " << c.op;
    // The text is the same for a wrong window, a remote page and an operation without a grant. It
    // repeats the name exactly as sent, trailing space included.
    if (!r.ok()) EXPECT_EQ(r.error(), "Command " + c.op + " not allowed by ACL");
  }
}

TEST(CapabilitySet, OpenerPattern) {
  struct Case {
    std::string url;
    bool opens;
  };
  // The pattern has to match from the first character and minds the case, so a leading space or a
  // capital scheme is refused. Letters outside ASCII count as word characters, but bytes that are
  // not UTF-8 do not. The NUL case gives its length, 19, because the 17 characters of the address
  // would otherwise be all that is passed, and those alone are allowed.
  const std::vector<Case> cases = {
      {"mailto:support@lirvat.ru", true},
      {"tel:+79990001122", false},  // "+" is no word character
      {"tel:79990001122", true},
      {"http://lirvat.ru", true},
      {"https://t.me/lirvat_bot?start=abc", true},
      {"https://пример.рф/путь", true},
      {"HTTPS://lirvat.ru", false},
      {"https://a", false},  // nothing after the host's first word
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tg://resolve?domain=lirvat_bot", false},
      {"ftp://lirvat.ru/x", false},
      {" https://lirvat.ru", false},
      {"data:text/html,hi", false},
      {std::string("https://lirvat.ru\0x", 19), false},
      {"https://\xff\xfe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::opener_allows(cap(), c.url), c.opens) << c.url;
}

// The compiled allow list is empty, so even the local address is refused, and "*" is not taken as
// a wildcard.
TEST(CapabilitySet, HttpScopeAdmitsNothing) {
  for (const char* url : {"https://lirvat.ru/api", "http://127.0.0.1:8787/", "", "*"})
    EXPECT_FALSE(shell::http_allows(cap(), url)) << url;
}

TEST(BridgeDispatch, CallerAndAclDecisions) {
  struct Case {
    Caller caller;
    std::string name;
    json args;
    bool ok;
    std::string text;
    std::vector<std::string> ran;
  };
  // Two refusals are told apart: a registered operation without a grant is "not allowed by ACL", a
  // name that neither table knows is "not found". The strings with a NUL carry explicit lengths,
  // such as 8 for the path with a NUL between "a" and "b"; without them the text would end at the
  // NUL and the case would test nothing. They put the NUL in a value, a nested value, a key and
  // the call's own name.
  const std::vector<Case> cases = {
      {kMainPage, "pathExists", {{"path", "/tmp"}}, true, "\"op ran\"", {"pathExists"}},
      {kMainPage, "download_file", json::object(), true, "\"/saved\"", {"download_file"}},
      // Registered but not granted.
      {kMainPage, "setWindowTitle", json::object(), false, "Command setWindowTitle not allowed by ACL", {}},
      {kMainPage, "readClipboardText", json::object(), false, "Command readClipboardText not allowed by ACL", {}},
      // Neither an operation nor a command.
      {kMainPage, "Download_file", json::object(), false, "Command Download_file not found", {}},
      {kMainPage, "nope", json::object(), false, "Command nope not found", {}},
      // A frame without the bridge's token, or a page not of the app's own
      // origin, runs nothing: own commands included.
      {Caller{"main", false, true}, "pathExists", json::object(), false, "Command pathExists not allowed by ACL", {}},
      {Caller{"main", false, true},
       "download_file",
       json::object(),
       false,
       "Command download_file not allowed by ACL",
       {}},
      {Caller{"main", true, false},
       "download_file",
       json::object(),
       false,
       "Command download_file not allowed by ACL",
       {}},
      {Caller{"other", true, true},
       "writeFileBytes",
       json::object(),
       false,
       "Command writeFileBytes not allowed by ACL",
       {}},
      // NUL anywhere in the arguments, keys included.
      {kMainPage, "pathExists", {{"path", std::string("/tmp/a\0b", 8)}}, false, "argument holds a NUL character", {}},
      {kMainPage,
       "download_file",
       {{"url", "u"}, {"nested", {std::string("x\0", 2)}}},
       false,
       "argument holds a NUL character",
       {}},
      {kMainPage, "pathExists", {{std::string("pa\0th", 5), "/tmp"}}, false, "argument holds a NUL character", {}},
      {kMainPage, std::string("pathExists\0", 11), json::object(), false, "argument holds a NUL character", {}},
  };
  for (const auto& c : cases) {
    auto out = dispatch(c.caller, c.name, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
    // For a refused call the list must be empty, which shows that the check came before the
    // handler and did not just replace its answer.
    EXPECT_EQ(out.ran, c.ran) << c.name;
  }
}

// The registered information and clipboard extensions against the compiled
// set: the queries answer, the clipboard (granted nothing) is refused.
TEST(BridgeDispatch, RegisteredExtensionsMeetTheCompiledSet) {
  shell::Dispatch d;
  shell::register_os_info_ops(d.ops);
  shell::register_clipboard_ops(d.ops);
  // Each call gets a promise of its own, since a promise can be fulfilled once, and waits for it
  // before returning because the callback refers to it.
  auto call = [&d](std::string name, json args) {
    std::promise<shell::OpResult> promise;
    shell::dispatch_page_call(d, cap(), kMainPage, shell::PageCall{std::move(name), std::move(args), ""}, nullptr,
                              nullptr, [&promise](shell::OpResult r) { promise.set_value(std::move(r)); });
    auto r = promise.get_future().get();
    return r.ok() ? r.value().json.dump() : r.error();
  };
  // The answers are those of a Linux build, where programs carry no file extension. The clipboard
  // operations are registered too, so it is the missing grant that stops them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"osType", "\"linux\""},
      {"osFamily", "\"unix\""},
      {"osExeExtension", "\"\""},
      {"readClipboardText", "Command readClipboardText not allowed by ACL"},
      {"writeClipboardText", "Command writeClipboardText not allowed by ACL"},
  };
  // The same argument goes to each name; the information queries answer in spite of it.
  for (const auto& [name, answer] : cases) EXPECT_EQ(call(name, {{"text", "x"}}), answer) << name;
  // Walks the names that were really registered, so a new information query without a grant fails
  // here and is named in the message.
  for (const auto& [name, handler] : d.ops.handlers) {
    if (name.starts_with("os")) EXPECT_TRUE(cap().permissions.contains(name)) << name;
  }
}

TEST(BridgeNavigation, OnlyTheAppOriginLoads) {
  struct Case {
    std::string uri;
    bool link;
    NavigationVerdict verdict;
  };
  // The app's origin is compared as a whole: another port, a user part or a longer host that
  // merely starts with the right word is refused. A blob address is judged by the origin written
  // inside it. For addresses outside the app the link flag decides between the browser and a
  // refusal, but just for the web and mail addresses here: file, script and data addresses stay
  // refused even when a link was followed.
  const std::vector<Case> cases = {
      {"lirvat://localhost/index.html", false, NavigationVerdict::Allow},
      {"lirvat://localhost/sample/12?x=1#y", true, NavigationVerdict::Allow},
      {"lirvat://localhost", false, NavigationVerdict::Allow},
      {"about:blank", false, NavigationVerdict::Allow},
      {"about:srcdoc", false, NavigationVerdict::Allow},
      {"blob:lirvat://localhost/5d1c", false, NavigationVerdict::Allow},
      {"blob:https://lirvat.ru/5d1c", false, NavigationVerdict::Refuse},
      {"lirvat://localhost:81/index.html", false, NavigationVerdict::Refuse},
      {"lirvat://user@localhost/index.html", false, NavigationVerdict::Refuse},
      {"lirvat://localhost.evil.ru/index.html", false, NavigationVerdict::Refuse},
      {"lirvat://other/index.html", true, NavigationVerdict::Refuse},
      {"lirvat-ipc://localhost/pathExists", false, NavigationVerdict::Refuse},
      // Remote addresses: never in the view; to the browser only when the
      // user followed a link (or the page asked for a window).
      {"https://lirvat.ru/legal", true, NavigationVerdict::OpenExternally},
      {"https://lirvat.ru/legal", false, NavigationVerdict::Refuse},
      {"http://127.0.0.1:8787/", false, NavigationVerdict::Refuse},
      {"mailto:support@lirvat.ru", true, NavigationVerdict::OpenExternally},
      {"file:///etc/passwd", true, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, NavigationVerdict::Refuse},
      {"tg://resolve?domain=x", true, NavigationVerdict::Refuse},
      {"data:text/html,<b>x</b>", true, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::classify_navigation(cap(), c.uri, c.link), c.verdict) << c.uri << " link=" << c.link;
}

// "Copy Link Location" on an app link gives the page's public address.
TEST(BridgeNavigation, PublicAddressOfAnAppPage) {
  struct Case {
    std::string uri;
    std::string site;
    std::string address;
  };
  // The site comes with no, one or two slashes at its end, and the result has exactly one before
  // the path. An app address without a path gets that slash as well, also in front of a query.
  // Queries, fragments and percent escapes pass through unchanged.
  const std::vector<Case> cases = {
      {"lirvat://localhost/sample-pack/12", "https://lirvat.ru", "https://lirvat.ru/sample-pack/12"},
      {"lirvat://localhost/sample/12?x=1#y", "https://lirvat.ru/", "https://lirvat.ru/sample/12?x=1#y"},
      {"lirvat://localhost/search?q=%D0%B1%D0%B0%D1%81", "https://lirvat.ru//", "https://lirvat.ru/search?q=%D0%B1%D0%B0%D1%81"},
      {"lirvat://localhost", "https://lirvat.ru", "https://lirvat.ru/"},
      {"lirvat://localhost?tab=2", "https://lirvat.ru", "https://lirvat.ru/?tab=2"},
      // Only the app's own pages are translated.
      {"https://example.com/pack", "https://lirvat.ru", "https://example.com/pack"},
      {"lirvat://localhost:81/sample/1", "https://lirvat.ru", "lirvat://localhost:81/sample/1"},
      {"mailto:support@lirvat.ru", "https://lirvat.ru", "mailto:support@lirvat.ru"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::public_address(c.uri, c.site), c.address) << c.uri;
}

// An operation that throws on the main thread fails its call with the error's
// text; one that already replied keeps its answer, which is given once.
TEST(BridgeDispatch, ThrowingOperationFailsOnlyItsCall) {
  shell::Dispatch d;
  // The reply is not used: the dispatcher has to catch the exception and answer in its place, with
  // the operation's name before the error's text.
  shell::add_op(d.ops, "pathExists", [](shell::OpCall, shell::OpReply) { throw std::runtime_error("disk gone"); });
  shell::add_op(d.ops, "writeFileBytes", [](shell::OpCall, shell::OpReply reply) {
    // The call is settled at this point, so the exception that follows has nobody left to tell and
    // its text is dropped.
    reply(shell::OpValue{json("written"), std::nullopt});
    throw std::runtime_error("late");
  });
  for (const auto& [name, answer] : std::vector<std::pair<std::string, std::string>>{
           {"pathExists", "pathExists failed: disk gone"}, {"writeFileBytes", "\"written\""}}) {
    // A list and not a promise, so that a second reply shows up as a second entry.
    std::vector<std::string> replies;
    shell::dispatch_page_call(d, cap(), kMainPage, shell::PageCall{name, json::object(), ""}, nullptr, nullptr,
                              [&replies](shell::OpResult r) {
                                replies.push_back(r.ok() ? r.value().json.dump() : r.error());
                              });
    // Read without waiting, which works because these handlers reply or throw inside the dispatch
    // call itself.
    EXPECT_EQ(replies, std::vector<std::string>{answer}) << name;
  }
}
