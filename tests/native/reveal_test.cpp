/*
 * Reveals files against a real dbus-daemon on a private address and checks who was asked to show
 * them: the file manager on the bus, or the folder opener when none can be reached. A test starts
 * a PrivateBus, puts a FakeFileManager on it if one is wanted, and passes the bus address with a
 * Recorder's callback as the seam. The fake serves on its own thread, so its recorded calls are
 * shared under its mutex.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "download_manager/download_manager.hpp"
#include "download_scratch.hpp"

namespace fs = std::filesystem;
using download_manager::RevealSeam;

namespace {

// A private message bus: its own daemon and configuration, so no service of
// the machine can be activated on it.
struct PrivateBus {
  scratch::Dir dir;
  GPid pid = 0;
  // Stays empty when the daemon could not be started, which the tests assert on before they go
  // further.
  std::string address;

  PrivateBus() {
    // With unix:dir the daemon picks the socket name inside the scratch folder itself, so its
    // address has to be read back from its output. The open policy lets the fake own its name and
    // the test call it.
    scratch::write(dir / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" + dir.path.string() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
    const std::string config = "--config-file=" + (dir / "bus.conf").string();
    // --nofork keeps the daemon the direct child, so pid is the process to stop; --print-address=1
    // writes the address to stdout, the pipe read below.
    const gchar* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    // DO_NOT_REAP_CHILD leaves the exit status to the waitpid in the destructor; without it GLib
    // would not hand out a pid to wait for.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return;
    // Reading byte by byte blocks until the daemon has printed its line, and stops at the newline
    // or when the pipe closes.
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(out);
  }
  ~PrivateBus() {
    // After a failed spawn pid is still 0, and kill(0, ...) would signal the test's own process
    // group. The wait also means the daemon has ended before dir is destroyed.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
  }
};

// Owns org.freedesktop.FileManager1 on the bus and records ShowItems calls.
struct FakeFileManager {
  // A context of its own keeps the fake's callbacks on its thread, whatever the code under test
  // does with the default context.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  std::vector<std::vector<std::string>> calls;  // uris of each call

  explicit FakeFileManager(const std::string& address) {
    // Started in the body rather than in an initializer, since serve uses members declared after
    // thread and they must exist by then.
    thread = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ready; });
  }
  ~FakeFileManager() {
    // The thread is joined before anything is released, because serve uses the loop and the
    // context until it returns.
    g_main_loop_quit(loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Runs on the serving thread. It is static because GDBus takes a plain function, and finds its
  // object through the user data given at registration.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* fake = static_cast<FakeFileManager*>(self);
    std::vector<std::string> uris;
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* iter = nullptr;
      const gchar* startup = nullptr;
      // "as" allocates an iterator that has to be freed here, while "&s" only borrows the string
      // from parameters.
      g_variant_get(parameters, "(as&s)", &iter, &startup);
      for (const gchar* uri; g_variant_iter_next(iter, "&s", &uri);) uris.emplace_back(uri);
      g_variant_iter_free(iter);
    }
    // A null value is sent as an empty tuple, the reply for a method without out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    std::lock_guard lock(fake->mutex);
    fake->calls.push_back(uris);
  }

  void serve(const std::string& address) {
    // GDBus delivers method calls to the context that was the thread default at registration, so
    // this push has to come first. Otherwise the calls would go to a context this loop does not
    // run.
    g_main_context_push_thread_default(context);
    // The message bus flag makes GLib say Hello to the daemon, without which the connection could
    // not own a name.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    if (bus != nullptr) {
      // The object is registered before the name is requested, so a caller that finds the name
      // finds the object too.
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
          nullptr);
      if (owned != nullptr) g_variant_unref(owned);
    }
    {
      // Set even when the connection failed, so the constructor's wait ends in both cases.
      std::lock_guard lock(mutex);
      ready = true;
    }
    changed.notify_all();
    // Blocks here, serving calls, until the destructor quits the loop.
    g_main_loop_run(loop);
    g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
    g_main_context_pop_thread_default(context);
  }
};

// A seam whose folder opener records what it was asked to open.
struct Recorder {
  std::vector<std::string> opened;
  std::string answer;  // "" for success
  // The opener captures this, so the Recorder must outlive any use of the seam.
  RevealSeam seam(const std::string& address) {
    return {address, [this](const std::string& uri) {
              opened.push_back(uri);
              return answer;
            }};
  }
};

// Turns a uri back into a path with its percent escapes undone. Anything but a file uri gives a
// marker text, so a comparison fails readably instead of building a string from null.
std::string path_of(const std::string& uri) {
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  std::string text = path != nullptr ? path : "<not a file uri>";
  g_free(path);
  return text;
}

TEST(Reveal, FileManagerShowsTheItemWithThePathAsOneUri) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  FakeFileManager manager(bus.address);
  Recorder recorder;
  scratch::Dir dir;
  // Quotes, spaces, Cyrillic and shell characters must come through unchanged, and neither file is
  // created: revealing does not depend on the item being there.
  const std::string paths[] = {
      (dir / "My \"Loop\" 'take' 2 — Бас & $(echo x).wav").string(),
      (dir / "does not exist.wav").string(),
  };
  for (const auto& path : paths) {
    ASSERT_TRUE(download_manager::reveal_in_folder_with(path, recorder.seam(bus.address)));
  }
  std::lock_guard lock(manager.mutex);
  ASSERT_EQ(manager.calls.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(manager.calls[i].size(), 1u);
    // Three slashes mean an empty host followed by an absolute path.
    EXPECT_EQ(manager.calls[i][0].rfind("file:///", 0), 0u);
    EXPECT_EQ(path_of(manager.calls[i][0]), paths[i]);
  }
  EXPECT_TRUE(recorder.opened.empty());
}

TEST(Reveal, WithoutAFileManagerTheFolderOpens) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  scratch::Dir dir;
  const struct {
    std::string address;
  } cases[] = {{bus.address}, {""}, {"unix:path=" + (dir / "no-bus").string()}};
  // The folder is created but a b.wav inside it is not, so opening the folder depends on the
  // folder alone.
  fs::create_directory(dir / "sub dir");
  for (const auto& c : cases) {
    Recorder recorder;
    ASSERT_TRUE(download_manager::reveal_in_folder_with((dir / "sub dir/a b.wav").string(), recorder.seam(c.address)));
    ASSERT_EQ(recorder.opened.size(), 1u) << c.address;
    EXPECT_EQ(path_of(recorder.opened[0]), (dir / "sub dir").string());
  }

  // A file whose folder is gone answers null with nothing opened.
  Recorder gone;
  // Were the opener asked, it would answer this error, so the expected success also shows that it
  // was skipped.
  gone.answer = "Error when getting information for file: No such file or directory";
  ASSERT_TRUE(download_manager::reveal_in_folder_with((dir / "gone/a.wav").string(), gone.seam("")));
  EXPECT_TRUE(gone.opened.empty());

  // A relative path is taken from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path);
  fs::create_directory("x");
  Recorder relative;
  const auto shown = download_manager::reveal_in_folder_with("x/y.wav", relative.seam(""));
  // The current folder belongs to the whole process, so it is put back before the assertions: a
  // failing ASSERT returns at once and would leave later tests in the scratch folder.
  fs::current_path(before);
  ASSERT_TRUE(shown);
  ASSERT_EQ(relative.opened.size(), 1u);
  EXPECT_EQ(path_of(relative.opened[0]), (dir / "x").string());
}

TEST(Reveal, AFolderThatCannotBeOpenedKeepsTheErrorPrefix) {
  Recorder recorder;
  recorder.answer = "No application is registered as handling this file";
  auto shown = download_manager::reveal_in_folder_with("/tmp/a.wav", recorder.seam(""));
  ASSERT_FALSE(shown);
  // The opener's text is appended to the fixed prefix as it is.
  EXPECT_EQ(shown.error(), "open -R failed: No application is registered as handling this file");
}

}  // namespace
