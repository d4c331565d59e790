// Update download, signature check and install: signatures made with the
// minisign tool, archives made with libarchive, a loopback feed.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/updater_ops.hpp"
#include "http_fixture.hpp"
#include "updater_loopback.hpp"

namespace fs = std::filesystem;
using namespace shell::updater;

namespace {

// --- fixtures ---

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X characters in place and creates the folder, so the pattern has to
    // be a mutable, NUL-terminated buffer.
    std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  // Passing an error_code makes a failed removal silent instead of throwing out of a destructor.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A file that cannot be opened yields an empty string rather than an error, so callers notice it
// only through a later comparison or parse.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders and overwrites an existing file. The stream is a temporary, so it
// is flushed and closed before the function returns.
void write_file(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

std::string base64(const std::string& bin) {
  // The encoded length counts a terminating NUL: 3 input bytes give 5 here, 4 characters plus the
  // NUL, and the resize below brings that back to 4.
  std::string out(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A key pair of the minisign tool, without a password.
struct KeyPair {
  fs::path secret;
  std::string public_b64;  // base64 of the public key file, as the settings hold it
};

// The file names inside the folder are fixed, so every key of a test needs a folder of its own,
// such as k1 and k2.
KeyPair make_key(const fs::path& dir) {
  fs::create_directories(dir);
  // With stdin taken from /dev/null the tool cannot sit waiting at a prompt. The single quotes
  // keep paths with spaces in one piece.
  std::string cmd = "minisign -G -W -p '" + (dir / "key.pub").string() + "' -s '" + (dir / "key.sec").string() +
                    "' </dev/null >/dev/null 2>&1";
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
  // function that returns one.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return {dir / "key.sec", base64(read_file(dir / "key.pub"))};
}

// Base64 of the signature file, as the manifest carries it.
std::string sign(const KeyPair& key, const std::string& data, bool legacy, const fs::path& dir) {
  // The same two file names are reused by each call with this folder; only the returned text
  // outlives the next call.
  fs::path file = dir / "signed.bin";
  write_file(file, data);
  fs::path sig = dir / "signed.bin.minisig";
  // Without this, a failed run of the tool would leave the previous signature in place and it
  // would be returned as the new one.
  fs::remove(sig);
  // With -l the tool signs the data itself, without it a hash of the data; readers see the
  // difference as the prehashed flag. The text after -t becomes the trusted comment, which some
  // tests look up and alter, so it must stay in step with them.
  std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.secret.string() + "' -m '" +
                    file.string() + "' -x '" + sig.string() + "' -t 'lirvat test build' </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return base64(read_file(sig));
}

std::string decode64(const std::string& text) {
  // Decoded bytes are never more than the base64 characters they came from, so a buffer of the
  // input's size is enough; len then trims it.
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

struct Entry {
  char type;  // 'f' file, 'x' executable file, 'd' folder, 'l' symlink, 'h' hard link
  std::string path;
  std::string data;  // file contents or link target
};

// Builds the archive in memory: libarchive hands its compressed output to the callback, which
// appends it to out. Entries are written in the given order and without any check of their paths,
// which is what lets tests build hostile archives.
std::string make_tgz(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // As gzip itself writes it: nothing after the trailer.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        // user is the &out given to archive_write_open. Returning n tells libarchive that the
        // whole block was taken; a smaller count would make it call again or fail.
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    switch (e.type) {
      case 'd':
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case 'l':
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        archive_entry_set_perm(entry, 0777);
        break;
      // A hard link carries only the name of its target, spelled as a path within the archive. It
      // gets no size and no data, so the target has to come earlier in the list.
      case 'h':
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        archive_entry_set_perm(entry, 0644);
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.type == 'x' ? 0755 : 0644);
        // The tar header records the size, so it must be set before archive_write_header; data
        // beyond the recorded size would be dropped.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, entry);
    if (e.type == 'f' || e.type == 'x') archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the end-of-archive blocks and the gzip trailer through the callback, so out is
  // complete only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Everything under `root`: relative path -> kind and contents or link target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A missing folder gives an empty map instead of an exception from the iterator, so an
  // application that vanished shows up as a plain mismatch.
  if (!fs::exists(root)) return out;
  // By default the iterator lists links to folders but does not descend into them, so share/data
  // -> ../lib adds one entry and no copy of lib.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Purely textual: fs::relative would resolve links first and report the target's path in place
    // of the link's own.
    std::string rel = it->path().lexically_relative(root).string();
    // Links must be tested first, because is_directory follows them and would record a link to a
    // folder as a plain "dir".
    if (it->is_symlink())
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "dir";
    else
      out[rel] = "file:" + read_file(it->path());
  }
  return out;
}

// An installed application: <parent>/lirvat-app with two files.
struct Install {
  // Must stay declared before app, whose initialiser reads tmp.path; members are initialised in
  // declaration order.
  TempDir tmp;
  fs::path app = tmp.path / "lirvat-app";
  Install() {
    write_file(app / "lirvat", "old executable");
    write_file(app / "lib" / "libold.so", "old library");
  }
  // Folders left beside the application (temporary ones must be gone).
  std::vector<std::string> siblings() const {
    std::vector<std::string> names;
    // The application's own folder is listed too, and directory order is unspecified, so callers
    // expecting several names sort the result.
    for (const auto& e : fs::directory_iterator(tmp.path)) names.push_back(e.path().filename().string());
    return names;
  }
};

// Everything lies under one top folder, which the install strips: Lirvat.app/lib/libnew.so ends up
// as lib/libnew.so. There is no entry for share, so unpacking has to create that parent itself.
const std::vector<Entry> kGoodArchive = {
    {'d', "Lirvat.app/", ""},
    {'x', "Lirvat.app/lirvat", "new executable"},
    {'d', "Lirvat.app/lib/", ""},
    {'f', "Lirvat.app/lib/libnew.so", "new library"},
    {'l', "Lirvat.app/lib/libnew.so.1", "libnew.so"},
    {'l', "Lirvat.app/share/data", "../lib"},
    {'h', "Lirvat.app/lirvat-hard", "Lirvat.app/lirvat"},
};

// What snapshot returns after installing kGoodArchive. A hard link cannot be told from a regular
// file here, so it appears with its target's contents. The files of the old application are
// absent: the folder is replaced, not merged.
const std::map<std::string, std::string> kGoodTree = {
    {"lirvat", "file:new executable"},         {"lib", "dir"},
    {"lib/libnew.so", "file:new library"},     {"lib/libnew.so.1", "link:libnew.so"},
    {"share", "dir"},                          {"share/data", "link:../lib"},
    {"lirvat-hard", "file:new executable"},
};

// --- signatures ---

TEST(UpdaterSignature, VerifiesMinisignFiles) {
  TempDir tmp;
  KeyPair key = make_key(tmp.path / "k1");
  KeyPair other = make_key(tmp.path / "k2");
  const std::string data = "archive bytes \x01\x02\x03";
  auto configured = read_public_key(key.public_b64);
  ASSERT_TRUE(configured.ok()) << configured.error();

  for (bool legacy : {true, false}) {
    std::string good = sign(key, data, legacy, tmp.path);
    std::string by_other = sign(other, data, legacy, tmp.path);
    std::string file = decode64(good);
    std::string comment_changed = file;
    // Both words have six letters, so the file keeps its length and layout and still parses; only
    // the signature over the trusted comment stops matching.
    comment_changed.replace(comment_changed.find("lirvat test build"), 6, "evilvt");
    std::string changed_data = data;
    // Flips the lowest bit of the fourth character, turning the h of "archive" into i; the length
    // stays the same.
    changed_data[3] ^= 1;

    struct Case {
      const char* name;
      std::string sig_b64;
      std::string data;
      bool verifies;
    };
    const Case cases[] = {
        {"good", good, data, true},
        {"another key", by_other, data, false},
        {"a changed byte", good, changed_data, false},
        {"a changed trusted comment", base64(comment_changed), data, false},
    };
    for (const auto& c : cases) {
      auto sig = read_signature(c.sig_b64);
      // All four signatures are well formed, so reading must succeed and a refusal can come only
      // from verify_minisign.
      ASSERT_TRUE(sig.ok()) << c.name << ": " << sig.error();
      EXPECT_EQ(sig.value().prehashed, !legacy);
      auto verified = verify_minisign(configured.value(), sig.value(), c.data);
      EXPECT_EQ(verified.ok(), c.verifies) << (legacy ? "legacy, " : "prehashed, ") << c.name;
    }
  }
}

TEST(UpdaterSignature, RefusesUnreadableFiles) {
  TempDir tmp;
  KeyPair key = make_key(tmp.path / "k");
  std::string sig = decode64(sign(key, "x", false, tmp.path));
  std::string pub = decode64(key.public_b64);
  // In order: nothing, text outside the base64 alphabet, a comment with no key line, a key line
  // that is too short, and a real key file with its end cut off.
  const std::string bad_keys[] = {"", "not base64!", base64("untrusted comment: x\n"), base64("RWQ=\n"),
                                  base64(pub.substr(0, pub.size() - 5))};
  for (const auto& k : bad_keys) EXPECT_FALSE(read_public_key(k).ok()) << k;
  // The bare key line is a key too.
  EXPECT_TRUE(read_public_key(base64(pub.substr(pub.find('\n') + 1))).ok());

  std::string no_trusted = sig.substr(0, sig.find("trusted comment:"));
  const std::string bad_sigs[] = {"", "%%%", base64("untrusted comment: x\nRWQ=\n"), base64(no_trusted)};
  for (const auto& s : bad_sigs) EXPECT_FALSE(read_signature(s).ok()) << s;
}

// --- archives ---

TEST(UpdaterInstall, ReplacesTheApplication) {
  Install install;
  auto done = install_update(make_tgz(kGoodArchive), install.app);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(snapshot(install.app), kGoodTree);
  // Setting a bit that is already set changes nothing, so the equality holds only if the owner may
  // execute the file: 0755 | 0100 is still 0755, while 0644 | 0100 becomes 0744. snapshot does not
  // record permissions, hence the separate check.
  EXPECT_TRUE(fs::status(install.app / "lirvat").permissions() == (fs::status(install.app / "lirvat").permissions() |
                                                                   fs::perms::owner_exec));
  // The application is the only thing left in the parent, so the work folders used during the swap
  // are gone.
  EXPECT_EQ(install.siblings(), std::vector<std::string>{"lirvat-app"});
}

TEST(UpdaterInstall, RefusesUnsafeArchives) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  // Some cases put a harmless entry first, so a refusal halfway must also discard what was already
  // unpacked. For "b/../../.." the link sits in a: b/.. is back in a, the next step reaches the
  // top folder and the last one leaves it. In the inner symlink case self points at its own
  // folder, so self/up really creates up -> "..", and up/x would then land outside.
  const std::vector<Case> cases = {
      {"climbs with ..", {{'f', "Lirvat.app/ok", "x"}, {'f', "Lirvat.app/../../escaped", "x"}}},
      {"climbs in the top folder", {{'f', "../escaped/x", "x"}}},
      {"absolute path", {{'f', "Lirvat.app/ok", "x"}, {'f', "/tmp/updater-escaped", "x"}}},
      {"symlink outside", {{'l', "Lirvat.app/out", "../../outside"}}},
      {"absolute symlink", {{'l', "Lirvat.app/etc", "/etc"}}},
      {"symlink climbing after a name", {{'l', "Lirvat.app/a/l", "b/../../.."}}},
      {"write through an inner symlink",
       {{'l', "Lirvat.app/self", "."}, {'l', "Lirvat.app/self/up", ".."}, {'f', "Lirvat.app/up/x", "x"}}},
      {"hard link outside", {{'h', "Lirvat.app/h", "../../etc/passwd"}}},
      {"empty archive", {}},
      {"only the top folder", {{'d', "Lirvat.app/", ""}}},
      {"not an archive", {}},
  };
  for (const auto& c : cases) {
    // A fresh installation for each case, so leftovers of one cannot hide or cause a failure in
    // the next.
    Install install;
    auto before = snapshot(install.app);
    // This case is picked by its name: its empty entry list is ignored and raw text is passed in
    // place of an archive.
    std::string bytes = std::string(c.name) == "not an archive" ? "plain text" : make_tgz(c.entries);
    auto done = install_update(bytes, install.app);
    EXPECT_FALSE(done.ok()) << c.name;
    EXPECT_EQ(snapshot(install.app), before) << c.name;
    EXPECT_EQ(install.siblings(), std::vector<std::string>{"lirvat-app"}) << c.name;
    EXPECT_FALSE(fs::exists(install.tmp.path / "outside")) << c.name;
    // An absolute path would land outside the temporary folder, where neither snapshot nor
    // siblings would see it.
    EXPECT_FALSE(fs::exists("/tmp/updater-escaped")) << c.name;
  }
}

TEST(UpdaterInstall, PutsTheOldApplicationBackWhenTheNewOneCannotMove) {
  Install install;
  auto before = snapshot(install.app);
  int calls = 0;
  // Stands in for the rename used by install_update. Only the second call fails, the one that
  // moves the new application in; the others really rename, so the old folder can be moved aside
  // and then back. Failure is reported through ec, as fs::rename does.
  RenameFn second_fails = [&calls](const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (++calls == 2) {
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    fs::rename(from, to, ec);
  };
  auto done = install_update(make_tgz(kGoodArchive), install.app, second_fails);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Failed to move the new app into place");
  EXPECT_EQ(snapshot(install.app), before);
  EXPECT_EQ(install.siblings(), std::vector<std::string>{"lirvat-app"});
}

// The application's folder is the executable's: run from a shared folder,
// the update would move everything in it aside and drop it.
TEST(UpdaterInstall, RefusesFoldersThatHoldMoreThanTheApplication) {
  // HOME may be unset; the fallback is "/", which gives refused paths as well, so the expected
  // results hold either way.
  const char* home = std::getenv("HOME");
  // Pairs of folder and whether it is accepted. The trailing slash and the ".." step check that
  // the decision does not depend on how a path is spelled.
  const std::vector<std::pair<fs::path, bool>> cases = {
      {"/", false},          {"/usr/bin", false},        {"/usr/local/bin/", false}, {"/usr/bin/../sbin", false},
      {"/opt", false},       {"/tmp", false},            {home ? home : "/", false},
      {fs::path(home ? home : "/") / ".local/bin", false}, {"/opt/lirvat", true},
  };
  for (const auto& [folder, accepted] : cases)
    EXPECT_EQ(check_dedicated_folder(folder).ok(), accepted) << folder;

  // Seen through a link, and refused before anything moves.
  Install install;
  fs::create_directory_symlink("/usr/bin", install.tmp.path / "bin-link");
  int renames = 0;
  // Counts calls and fails each one without touching the disk, so /usr/bin stays where it is even
  // if the folder check were to let the link through.
  RenameFn counted = [&renames](const fs::path&, const fs::path&, std::error_code& ec) {
    ++renames;
    ec = std::make_error_code(std::errc::io_error);
  };
  auto done = install_update(make_tgz(kGoodArchive), install.tmp.path / "bin-link", counted);
  EXPECT_FALSE(done.ok());
  EXPECT_NE(done.error().find("holds other files too"), std::string::npos) << done.error();
  EXPECT_EQ(renames, 0);
  auto left = install.siblings();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bin-link", "lirvat-app"}));
}

TEST(UpdaterInstall, RefusedRightsKeepTheApplication) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder rights";
  Install install;
  auto before = snapshot(install.app);
  // Creating, renaming or deleting an entry needs write permission on the folder that holds it, so
  // this blocks the swap while the application's own files stay writable.
  fs::permissions(install.tmp.path, fs::perms::owner_write, fs::perm_options::remove);
  auto done = install_update(make_tgz(kGoodArchive), install.app);
  // Restored before the assertions: a failing ASSERT leaves the test at once, and TempDir could
  // not delete the contents of a read-only folder.
  fs::permissions(install.tmp.path, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Failed to move the new app into place");
  EXPECT_EQ(snapshot(install.app), before);
}

// --- the platform operations against a loopback feed ---

using nlohmann::json;

// Result of one operation. On success error is empty; on failure value is null. The events
// received so far are filled in either way.
struct OpOutcome {
  bool ok;
  json value;
  std::string error;
  std::vector<json> events;
};

// Runs a registered operation and waits for its answer, turning the callback interface into a
// plain call. The answer and the events may arrive on another thread, which is why they go through
// a promise and a locked list.
OpOutcome call_op(shell::OpTable& table, const std::string& name, json args) {
  // A promise cannot be copied, but the callback holding it may have to be; the shared pointer
  // also keeps it alive for as long as a callback refers to it.
  auto promise = std::make_shared<std::promise<shell::OpResult>>();
  auto events = std::make_shared<std::vector<json>>();
  auto events_mutex = std::make_shared<std::mutex>();
  shell::OpCall call{name, std::move(args), "", [events, events_mutex](std::uint64_t channel, json message) {
                       std::lock_guard lock(*events_mutex);
                       // 7 is the channel number the tests pass as onEvent, so events have to come
                       // back on the channel the caller named.
                       EXPECT_EQ(channel, 7u);
                       events->push_back(std::move(message));
                     }};
  // at() throws if no handler is registered under the name, so a misspelt operation fails here
  // instead of waiting for an answer.
  table.handlers.at(name)(std::move(call), [promise](shell::OpResult r) { promise->set_value(std::move(r)); });
  auto future = promise->get_future();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto result = future.get();
  std::lock_guard lock(*events_mutex);
  if (!result) return {false, nullptr, result.error(), *events};
  return {true, result.value().json, "", *events};
}

constexpr const char* kTemplate = "/api/v1/desktop/updates/{{target}}/{{arch}}/{{current_version}}";
// kTemplate filled in with the values OpsFixture uses: target linux, arch x86_64 and current
// version 0.1.0. The three have to change together, or the feed request misses its route.
constexpr const char* kFeedPath = "/api/v1/desktop/updates/linux/x86_64/0.1.0";

// A feed, a signing key, an installed application and the registered operations, wired together.
// Member order matters: key needs keys, and the constructor reads key, server and install.
// Destruction runs in reverse, so the table goes before the server its operations talk to.
struct OpsFixture {
  TempDir keys;
  KeyPair key = make_key(keys.path / "k1");
  Install install;
  updater_test::LoopbackServer server;
  shell::OpTable table;
  std::string archive = make_tgz(kGoodArchive);

  explicit OpsFixture(const std::function<void(UpdaterEnv&)>& adjust = nullptr) {
    UpdaterEnv env{
        {server.base() + kTemplate}, key.public_b64, "0.1.0", {"linux", "x86_64", std::nullopt}, install.app};
    // Limits small enough to reach quickly.
    env.max_archive_bytes = std::uint64_t{1} << 20;
    // In seconds: a transfer that makes no progress for this long is given up, far below the 30
    // seconds call_op waits.
    env.stall_seconds = 1;
    // Has to run before the registration below, which moves env away; later changes would have no
    // effect.
    if (adjust) adjust(env);
    register_updater_ops_with(table, std::move(env));
  }
  // Offers 0.2.0 with `signature`, the archive served as `served` (or found
  // at `url`).
  void offer(const std::string& signature, const std::string& served, int status = 200, std::string url = "",
             bool send_length = true) {
    if (url.empty()) url = server.base() + "/files/app.tar.gz";
    // The version carries a leading "v" on purpose of the format check: the operation reports
    // 0.2.0, while rawJson keeps v0.2.0.
    json manifest = {{"version", "v0.2.0"},
                     {"notes", "Новые звуки"},
                     {"pub_date", "2024-05-01T12:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
    server.route(kFeedPath, {200, manifest.dump()});
    // Registered even when url points elsewhere; it is then simply not requested. With send_length
    // false the size is not announced, so the cap can only be noticed while bytes arrive.
    server.route("/files/app.tar.gz", {status, served, send_length});
  }
};

TEST(UpdaterOps, ChecksDownloadsAndInstalls) {
  OpsFixture f;
  f.offer(sign(f.key, f.archive, false, f.keys.path), f.archive);

  auto check = call_op(f.table, "checkForUpdate", json::object());
  ASSERT_TRUE(check.ok) << check.error;
  const json& info = check.value;
  EXPECT_EQ(info["currentVersion"], "0.1.0");
  EXPECT_EQ(info["version"], "0.2.0");
  EXPECT_EQ(info["date"], "2024-05-01T12:00:00Z");
  EXPECT_EQ(info["body"], "Новые звуки");
  EXPECT_EQ(info["rawJson"]["version"], "v0.2.0");
  // rid is the handle of the pending update; downloadAndInstallUpdate takes it back to know which
  // offer to fetch.
  ASSERT_TRUE(info["rid"].is_number_unsigned());

  auto done = call_op(f.table, "downloadAndInstallUpdate", {{"rid", info["rid"]}, {"onEvent", 7}});
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_TRUE(done.value.is_null());
  EXPECT_EQ(snapshot(f.install.app), kGoodTree);

  // At least Started, one Progress and Finished. How many Progress events there are depends on how
  // the data arrives, so only their sum is compared.
  ASSERT_GE(done.events.size(), 3u);
  const json started = {{"event", "Started"}, {"data", {{"contentLength", f.archive.size()}}}};
  EXPECT_EQ(done.events.front(), started);
  EXPECT_EQ(done.events.back(), json({{"event", "Finished"}}));
  std::size_t received = 0;
  // Skips the first and last event. Writing i + 1 < size avoids size - 1, which would wrap around
  // for an empty list.
  for (std::size_t i = 1; i + 1 < done.events.size(); ++i) {
    EXPECT_EQ(done.events[i]["event"], "Progress");
    received += done.events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, f.archive.size());

  // The check asks the feed first and the download comes after it, so the last request is the one
  // for the archive.
  auto requests = f.server.requests();
  EXPECT_EQ(requests.back().headers.at("accept"), "application/octet-stream");
  EXPECT_EQ(requests.back().headers.at("user-agent").rfind("lirvat-updater/", 0), 0u);
}

TEST(UpdaterOps, NoUpdateIsNull) {
  OpsFixture f;
  // Status 204 is how the feed says there is nothing newer; the operation then succeeds with null
  // instead of failing.
  f.server.route(kFeedPath, {204, ""});
  auto check = call_op(f.table, "checkForUpdate", json::object());
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_TRUE(check.value.is_null());
}

// Each refusal names why (within the no-progress limit when the server
// stalls) and leaves the application and the folder beside it as they were.
TEST(UpdaterOps, RefusedUpdatesLeaveTheApplication) {
  OpsFixture f;
  KeyPair other = make_key(f.keys.path / "k2");
  std::string good_sig = sign(f.key, f.archive, true, f.keys.path);
  std::string sig_file = decode64(good_sig);
  sig_file.replace(sig_file.find("lirvat test build"), 6, "evilvt");
  std::string changed = f.archive;
  // Flips one bit in the middle byte. The size is unchanged, so the download completes and the
  // signature has to catch it.
  changed[changed.size() / 2] ^= 0x20;
  std::string unsafe = make_tgz({{'f', "Lirvat.app/../../escaped", "x"}});
  // One byte over the cap: 1048577 against 1048576.
  const std::string huge((1 << 20) + 1, 'x');
  // Cut before the gzip trailer: libarchive fails without a text of its own.
  const std::string truncated = f.archive.substr(0, f.archive.size() - 4);
  http_fixture::Server stalling;
  stalling.route("/app.tar.gz", http_fixture::stall("first bytes", 1 << 20));

  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    int status;
    std::string error;  // beginning of the error text
    std::string url;    // where the archive is, when not served by the feed
    bool send_length = true;
  };
  // The unsafe and the truncated archive carry valid signatures of the right key, so only
  // unpacking can refuse them. The two oversized ones carry a signature that does not fit, yet the
  // size error is expected, so the cap must act before verification.
  const std::vector<Case> cases = {
      {"signed by another key", sign(other, f.archive, false, f.keys.path), f.archive, 200,
       "the signature was made with a different key"},
      {"a changed byte", good_sig, changed, 200, "the signature does not match"},
      {"a changed trusted comment", base64(sig_file), f.archive, 200, "the trusted comment"},
      {"download refused", good_sig, "gone", 404, "Download request failed with status: 404"},
      {"unreadable signature", "bm90IGEgc2lnbmF0dXJl", f.archive, 200, "the update signature cannot be read"},
      {"signed but unsafe", sign(f.key, unsafe, false, f.keys.path), unsafe, 200,
       "the update archive holds an unsafe path"},
      {"announced larger than the cap", good_sig, huge, 200, "the update is larger than 1 MiB"},
      {"grows past the cap", good_sig, huge, 200, "the update is larger than 1 MiB", "", false},
      {"stalls", good_sig, "", 200, "Timeout was reached", stalling.url("/app.tar.gz")},
      {"cut short and signed so", sign(f.key, truncated, false, f.keys.path), truncated, 200,
       "failed to unpack the update: the archive is cut short or damaged"},
  };
  // Taken once because all cases share one installation: a change made by any of them shows up in
  // its own comparison and in those after it.
  auto before = snapshot(f.install.app);
  for (const auto& c : cases) {
    f.offer(c.signature, c.served, c.status, c.url, c.send_length);
    auto check = call_op(f.table, "checkForUpdate", json::object());
    // The check succeeds even when the offered signature is unreadable or wrong; signatures matter
    // only once the update is downloaded.
    ASSERT_TRUE(check.ok) << c.name << ": " << check.error;
    auto done = call_op(f.table, "downloadAndInstallUpdate", {{"rid", check.value["rid"]}, {"onEvent", 7}});
    EXPECT_FALSE(done.ok) << c.name;
    // Compares only the beginning, since the text may go on with details such as the transfer
    // error's own wording.
    EXPECT_EQ(done.error.substr(0, c.error.size()), c.error) << c.name << ": " << done.error;
    EXPECT_EQ(snapshot(f.install.app), before) << c.name;
    EXPECT_EQ(f.install.siblings(), std::vector<std::string>{"lirvat-app"}) << c.name;
  }
}

TEST(UpdaterOps, StalledFeedFailsTheCheck) {
  // Declared before the fixture so that it outlives the operations that connect to it.
  http_fixture::Server stalling;
  stalling.route(kFeedPath, http_fixture::stall("{", 1 << 10));
  OpsFixture f([&stalling](UpdaterEnv& env) { env.endpoints = {stalling.url(kTemplate)}; });
  auto check = call_op(f.table, "checkForUpdate", json::object());
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.error.rfind("Timeout was reached", 0), 0u) << check.error;
}

// Work folders a process ended mid-update left beside the application go at
// the next update; a young one (an update still running) and look-alikes stay.
TEST(UpdaterOps, StaleWorkFoldersGoAtTheNextUpdate) {
  OpsFixture f;
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const fs::path beside = f.install.tmp.path;
  // Only the first two go: both are old and end in six letters or digits. The third is just as
  // old, but its ending has three characters; the fourth has the right form, but is fresh.
  for (const char* name :
       {".lirvat-update-AbC123", ".lirvat-backup-x9Y8z7", ".lirvat-update-old", ".lirvat-backup-Zz9999"}) {
    write_file(beside / name / "app" / "lirvat", "left behind");
    // Must follow write_file, because creating app inside the folder sets its modification time to
    // now.
    if (std::string(name) != ".lirvat-backup-Zz9999") fs::last_write_time(beside / name, two_days_ago);
  }
  f.offer(sign(f.key, f.archive, false, f.keys.path), f.archive);
  auto check = call_op(f.table, "checkForUpdate", json::object());
  ASSERT_TRUE(check.ok) << check.error;
  auto done = call_op(f.table, "downloadAndInstallUpdate", {{"rid", check.value["rid"]}, {"onEvent", 7}});
  ASSERT_TRUE(done.ok) << done.error;
  auto siblings = f.install.siblings();
  std::sort(siblings.begin(), siblings.end());
  EXPECT_EQ(siblings, (std::vector<std::string>{".lirvat-backup-Zz9999", ".lirvat-update-old", "lirvat-app"}));
}

TEST(UpdaterOps, UnknownHandleIsAnError) {
  OpsFixture f;
  auto done = call_op(f.table, "downloadAndInstallUpdate", {{"rid", 987654}});
  EXPECT_FALSE(done.ok);
  EXPECT_EQ(done.error, "no pending update with id 987654");
  // A handle given as a string is refused, not converted to a number.
  auto bad = call_op(f.table, "downloadAndInstallUpdate", {{"rid", "1"}});
  EXPECT_FALSE(bad.ok);
}

TEST(UpdaterSettings, RefusesWhatTheUpdaterCannotUse) {
  TempDir tmp;
  KeyPair key = make_key(tmp.path / "k");
  const std::string feed = "/api/v1/desktop/updates/{{target}}/{{arch}}/{{current_version}}";
  struct Case {
    std::string endpoint;
    std::string pubkey;
    bool accepted;
  };
  // The scheme is compared without regard to case and must be https. An address with no host, an
  // address with no scheme, and an empty or unreadable key are refused as well.
  const Case cases[] = {
      {"https://updates.example" + feed, key.public_b64, true},
      {"HTTPS://updates.example" + feed, key.public_b64, true},
      {"http://updates.example" + feed, key.public_b64, false},
      {"ftp://updates.example" + feed, key.public_b64, false},
      {"https://", key.public_b64, false},
      {"updates.example" + feed, key.public_b64, false},
      {"https://updates.example" + feed, "", false},
      {"https://updates.example" + feed, "bm90IGEga2V5", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::validate_updater_settings(c.endpoint, c.pubkey).ok(), c.accepted) << c.endpoint << " " << c.pubkey;
}

// The application refuses to start unless the compiled-in settings pass.
TEST(UpdaterSettings, CompiledSettingsAreUsable) {
  auto config = shell::compiled_config();
  // ASSERT, because front() on an empty list below would be undefined behaviour.
  ASSERT_FALSE(config.updater.endpoints.empty());
  auto ok = shell::validate_updater_settings(config.updater.endpoints.front(), config.updater.pubkey);
  EXPECT_TRUE(ok.ok()) << ok.error();
}

}  // namespace
