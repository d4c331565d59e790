// File-system operations of the page, inside the file-system scope. Disk work
// runs on the worker pool, never on the main thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cerrno>
#include <cstring>

#include "lib/router.hpp"
#include "shell/capabilities.hpp"
#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace fs = std::filesystem;
namespace {

// Takes the error number as an argument because a close in between may overwrite errno. The text
// names the path as the page gave it, not as it resolved: for EEXIST on /a it reads "makeDir
// failed for /a: File exists".
app_lib::Error os_failure(const OpCall& call, const std::string& given, int err) {
  // With O_NOFOLLOW a link in the last place answers ELOOP: a link the
  // resolution could not follow (dangling), so it may lead anywhere.
  if (err == ELOOP) return app_lib::fail(forbidden_path_text(given));
  return app_lib::fail(call.name + " failed for " + given + ": " + std::strerror(err));
}

app_lib::Error fs_failure(const OpCall& call, const std::string& given, const std::error_code& ec) {
  return app_lib::fail(call.name + " failed for " + given + ": " + ec.message());
}

// The page's `path` argument and what it resolves to inside the scope; for
// removal, the entry itself rather than where a link leads.
struct ScopedPath {
  std::string given;
  fs::path path;
};

app_lib::Result<ScopedPath> scoped_path(const FsScope& scope, const OpCall& call, bool entry = false) {
  auto given = text_arg(call, "path");
  if (!given) return app_lib::fail(given.error());
  auto path = entry ? resolve_entry_in_scope(scope, given.value()) : resolve_in_scope(scope, given.value());
  if (!path) return app_lib::fail(path.error());
  return ScopedPath{given.value(), path.value()};
}

OpResult path_exists(const FsScope& scope, const OpCall& call) {
  auto target = scoped_path(scope, call);
  if (!target) return app_lib::fail(target.error());
  const auto& [given, path] = target.value();
  std::error_code ec;
  // A path that is not there answers false and clears ec; ec stays set only when the status could
  // not be found out.
  bool exists = fs::exists(path, ec);
  if (ec) return fs_failure(call, given, ec);
  return OpValue{nlohmann::json(exists), std::nullopt};
}

OpResult make_dir(const FsScope& scope, const OpCall& call) {
  auto target = scoped_path(scope, call);
  if (!target) return app_lib::fail(target.error());
  const auto& [given, path] = target.value();
  auto recursive = flag_arg(call, "recursive");
  if (!recursive) return app_lib::fail(recursive.error());
  // The two branches differ on an existing folder: create_directories accepts it and fills in
  // missing parents, while mkdir fails with EEXIST, and with ENOENT when the parent is missing.
  if (recursive.value()) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fs_failure(call, given, ec);
  } else if (::mkdir(path.c_str(), 0777) != 0) {
    return os_failure(call, given, errno);
  }
  return null_value();
}

OpResult write_file(const FsScope& scope, const OpCall& call) {
  auto target = scoped_path(scope, call);
  if (!target) return app_lib::fail(target.error());
  const auto& [given, path] = target.value();
  // O_TRUNC empties an existing file at once, so a write that fails later leaves the new bytes
  // written so far, not the old content.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return os_failure(call, given, errno);
  const char* data = call.body.data();
  std::size_t left = call.body.size();
  // One write may take fewer bytes than asked: with 100 left and 60 taken, data moves on by 60 and
  // 40 remain. An empty body skips the loop and leaves an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may set errno itself.
      int err = errno;
      ::close(fd);
      return os_failure(call, given, err);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // A failed close can be the only sign of a write that did not land.
  if (::close(fd) != 0) return os_failure(call, given, errno);
  return null_value();
}

OpResult read_file(const FsScope& scope, const OpCall& call) {
  auto target = scoped_path(scope, call);
  if (!target) return app_lib::fail(target.error());
  const auto& [given, path] = target.value();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return os_failure(call, given, errno);
  struct stat st {};
  // Opening a folder read-only succeeds, so it is turned away here. When fstat fails, the zeroed
  // st is no folder and errno is the one reported.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return os_failure(call, given, err);
  }
  std::string bytes;
  // The size is only a hint: the loop reads up to end of file, so a file that has grown meanwhile,
  // or one that reports size 0, is still read whole.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return os_failure(call, given, err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return OpValue{nlohmann::json(nullptr), std::move(bytes)};
}

OpResult remove_path(const FsScope& scope, const OpCall& call) {
  auto target = scoped_path(scope, call, true);
  if (!target) return app_lib::fail(target.error());
  const auto& [given, entry] = target.value();
  // A picked folder is admitted by its own rule, so admission alone would let it be removed; this
  // check keeps the root.
  if (is_scope_root(scope, entry)) return app_lib::fail(forbidden_path_text(given));
  auto recursive = flag_arg(call, "recursive");
  if (!recursive) return app_lib::fail(recursive.error());
  std::error_code ec;
  // Looks at the entry without following it. A dangling link therefore counts as present, and a
  // link to a folder is not a folder, so remove takes away the link alone.
  auto status = fs::symlink_status(entry, ec);
  if (ec || !fs::exists(status)) return os_failure(call, given, ENOENT);
  if (recursive.value() && fs::is_directory(status)) {
    fs::remove_all(entry, ec);
  } else {
    fs::remove(entry, ec);
  }
  if (ec) return fs_failure(call, given, ec);
  return null_value();
}

using FsWork = OpResult (*)(const FsScope&, const OpCall&);

// The handler only posts the work, and `reply` is called from the worker. The captured shared
// pointer keeps the scope alive until the work ends.
void add_fs_op(OpTable& table, const char* name, FsWork work, std::shared_ptr<FsScope> scope) {
  add_op(table, name, [work, scope](OpCall call, OpReply reply) {
    asio::post(app_lib::command_pool(), [work, scope, call = std::move(call), reply = std::move(reply)] {
      // A file too large to hold fails its call, not the worker (and with it
      // the application).
      reply(app_lib::catch_as_error(call.name, [&] { return work(*scope, call); }));
    });
  });
}

}  // namespace

// Built on the first call and shared from then on: pickFolder grants into this same object, so the
// file operations see a new grant without being registered again.
std::shared_ptr<FsScope> page_fs_scope() {
  static const auto scope = [] {
    auto s = std::make_shared<FsScope>();
    const auto& cap = compiled_capability();
    const auto folders = platform_scope_folders();
    s->allow = resolve_scope_patterns(cap.fs_allow, folders);
    s->deny = resolve_scope_patterns(cap.fs_deny, folders);
    return s;
  }();
  return scope;
}

void register_fs_ops_in(OpTable& table, std::shared_ptr<FsScope> scope) {
  add_fs_op(table, "pathExists", path_exists, scope);
  add_fs_op(table, "makeDir", make_dir, scope);
  add_fs_op(table, "writeFileBytes", write_file, scope);
  add_fs_op(table, "readFileBytes", read_file, scope);
  add_fs_op(table, "removePath", remove_path, scope);
}

void register_fs_ops(OpTable& table) { register_fs_ops_in(table, page_fs_scope()); }

}  // namespace shell
