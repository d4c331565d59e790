// startFileDrag: its refusals, and a real GTK drag under a private Xvfb from
// one window to a drop target in another, driven by the XTest pointer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>

#include "download_scratch.hpp"
#include "shell/dragout/dragout_ops.hpp"

namespace fs = std::filesystem;

namespace {

// Builds a scope with one rule for the folder, which must already exist because fs::canonical
// throws otherwise.
std::shared_ptr<shell::FsScope> scope_of(const fs::path& folder) {
  auto scope = std::make_shared<shell::FsScope>();
  scope->allow.push_back(shell::ScopeRule{fs::canonical(folder), true});
  return scope;
}

// Calls startFileDrag and waits for its answer (it answers on the spot).
shell::OpResult call_drag(const std::shared_ptr<shell::FsScope>& scope, nlohmann::json args, GtkWidget* view) {
  shell::OpTable table;
  shell::register_dragout_ops_in(table, scope);
  std::optional<shell::OpResult> answer;
  shell::OpCall call{"startFileDrag", std::move(args), {}, {}, view};
  // The callback writes to a local by reference, so the op has to answer before this function
  // returns. at() throws if the op was not registered under this name.
  table.handlers.at("startFileDrag")(std::move(call), [&](shell::OpResult r) { answer = std::move(r); });
  EXPECT_TRUE(answer.has_value());
  // A missing answer becomes an ordinary error, so callers can inspect the result without touching
  // an empty optional.
  return answer.value_or(app_lib::fail("no answer"));
}

// Fixture files for one test. dir has to stay the first member: the paths are built from it in
// declaration order, and its destructor deletes the folder with all of them.
struct Files {
  scratch::Dir dir;
  fs::path sample = dir / "Kick (2).wav";
  fs::path icon = dir / "p1.png";
  fs::path not_image = dir / "readme.txt";

  Files() {
    scratch::write(sample, "RIFF....WAVE");
    scratch::write(not_image, "Пак: x\n");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 160);
    // gdk_pixbuf_new leaves the pixels uninitialised, so they are set to fully transparent. The
    // 128 by 160 size is what the drag test later expects on screen.
    gdk_pixbuf_fill(pixbuf, 0x00000000);
    gdk_pixbuf_save(pixbuf, icon.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    fs::create_directory(dir / "folder");
  }
};

// Every case passes a null view, so an error other than the last one also shows that its check
// runs before the check for a window.
TEST(DragoutRefusals, AnswerWhatIsWrongBeforeAnyDragStarts) {
  Files files;
  auto scope = scope_of(files.dir.path);
  struct Case {
    const char* name;
    nlohmann::json args;
    std::string error_part;
  };
  // Braces around a single path make a one-element JSON array, while a bare path makes a string;
  // that is the whole difference between the valid lists and "items not a list".
  const std::vector<Case> cases = {
      {"no items", {{"icon", files.icon}}, "items"},
      {"items not a list", {{"items", files.sample}, {"icon", files.icon}}, "items"},
      {"empty list", {{"items", nlohmann::json::array()}, {"icon", files.icon}}, "startFileDrag failed: no files to drag"},
      {"no icon", {{"items", {files.sample}}}, "icon"},
      {"outside the scope", {{"items", {"/etc/hostname"}}, {"icon", files.icon}}, "forbidden path: /etc/hostname"},
      {"climbing out", {{"items", {(files.dir / "../../etc/hostname").string()}}, {"icon", files.icon}}, "forbidden path: "},
      {"a folder", {{"items", {(files.dir / "folder").string()}}, {"icon", files.icon}}, "not a file"},
      {"a missing file", {{"items", {(files.dir / "gone.wav").string()}}, {"icon", files.icon}}, "not a file"},
      {"no window", {{"items", {files.sample}}, {"icon", files.icon}}, "startFileDrag failed: no window to drag from"},
  };
  for (const auto& c : cases) {
    auto result = call_drag(scope, c.args, nullptr);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
  }
}

// A display of our own for the real drag.
struct PrivateDisplay {
  // Stays 0 when nothing was spawned. The destructor tests for that because kill() with pid 0
  // would signal the test's own process group.
  GPid pid = 0;
  // An empty name means that no display came up, and the suite then skips its tests.
  std::string name;

  // Xvfb picks a free display number itself and writes it with a newline to the inherited pipe
  // once it is ready, so reading the number is also the wait for startup. The bytes "99\n" give
  // the name ":99".
  PrivateDisplay() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    const std::string fd = std::to_string(pipe_fds[1]);
    const gchar* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
    auto keep_pipe = [](gpointer) {};
    // The child must inherit the pipe's write end, since argv refers to it by number, and it must
    // be left unreaped so that the destructor can wait for it.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_LEAVE_DESCRIPTORS_OPEN | G_SPAWN_STDERR_TO_DEV_NULL),
                       keep_pipe, nullptr, &pid, nullptr)) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      return;
    }
    ::close(pipe_fds[1]);
    // Our copy of the write end is closed by now, so a server that dies early ends the read with
    // end of file instead of blocking it forever.
    char c;
    std::string number;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(pipe_fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Runs the GTK main loop until done() holds, and answers false once the limit has passed. A
// condition that is never true turns it into a fixed pause during which events are still handled,
// which is how the drag tests let GTK catch up.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Handles everything pending without blocking, so that done() sees the state after those
    // events.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Sleeps 2 ms between rounds to avoid spinning on the processor.
    g_usleep(2000);
  }
  return true;
}

// Shares one X server and one GTK initialisation across the suite. If either fails, ready stays
// false and each test is skipped rather than failed.
class RealDrag : public ::testing::Test {
 protected:
  static inline PrivateDisplay* display = nullptr;
  static inline bool ready = false;

  static void SetUpTestSuite() {
    display = new PrivateDisplay;
    if (display->name.empty()) return;
    // Both variables must be set before GTK is initialised, because that is when it opens the
    // display.
    g_setenv("DISPLAY", display->name.c_str(), TRUE);
    g_setenv("GDK_BACKEND", "x11", TRUE);
    // Unlike gtk_init, the check variant reports a display it cannot open instead of ending the
    // process.
    ready = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no X display for the drag";
  }

  // The XTest pointer, moved the way a hand would.
  static void pointer(const std::string& xdotool_args) {
    // A failed ASSERT leaves only this function; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(scratch::run("DISPLAY=" + display->name + " xdotool " + xdotool_args));
  }
};

// Shows an undecorated 200 by 200 window at a fixed place, so that tests can aim at screen
// coordinates: one at 0,0 contains the point 100,100, and one at 400,0 contains 450,100. The
// caller destroys the window.
GtkWidget* window_at(int x, int y, GtkWidget* child) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_container_add(GTK_CONTAINER(window), child);
  gtk_widget_show_all(window);
  return window;
}

// Records what a drop delivered. The object is passed to GTK as the signal's user data, so it must
// outlive the connected widget.
struct DropTarget {
  std::vector<std::string> uris;
  GdkDragAction action = GdkDragAction(0);

  static void on_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                          gpointer self) {
    auto* target = static_cast<DropTarget*>(self);
    // The result is null when the data holds no URIs; otherwise it is a newly allocated array that
    // has to be freed here.
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u != nullptr; ++u) target->uris.emplace_back(*u);
      g_strfreev(uris);
    }
    target->action = gdk_drag_context_get_selected_action(context);
    // Reports success and, with FALSE, tells the source not to delete its data, as fits a copy.
    gtk_drag_finish(context, TRUE, FALSE, time);
  }
};

// The drag image GTK shows: a popup window holding the image at its size
// (GTK's own 1 by 1 popups that carry the drag protocol are not it).
std::optional<std::pair<int, int>> shown_drag_image() {
  std::optional<std::pair<int, int>> size;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    // A popup can be in the toplevel list while hidden, so only mapped ones count as shown.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(window), &box);
    if (box.width > 1 || box.height > 1) size = std::make_pair(box.width, box.height);
  }
  // Frees only the list; the windows in it still belong to GTK.
  g_list_free(windows);
  return size;
}

// Plays a whole drag in order: press on the source, call the op, move to the other window,
// release, then compare what the target received. The main loop runs between the steps because
// source and target live in this same process.
TEST_F(RealDrag, OffersTheFileAsUriListWithTheImageUnderThePointer) {
  Files files;
  auto scope = scope_of(files.dir.path);
  GtkWidget* source_view = gtk_event_box_new();
  GtkWidget* source = window_at(0, 0, source_view);
  bool pressed = false;
  g_signal_connect(source_view, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
                     *static_cast<bool*>(flag) = true;
                     // FALSE lets the press continue to other handlers; this one only notes that
                     // it arrived.
                     return FALSE;
                   }),
                   &pressed);
  GtkWidget* drop_area = gtk_event_box_new();
  DropTarget target;
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  // The target takes only text/uri-list and only the copy action, so a drop arrives only if the
  // source offers both.
  gtk_drag_dest_set(drop_area, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(drop_area, "drag-data-received", G_CALLBACK(DropTarget::on_received), &target);
  GtkWidget* destination = window_at(400, 0, drop_area);
  // Pointer input reaches a window only once it is mapped, so both must be up before the first
  // press.
  ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(source_view) && gtk_widget_get_mapped(drop_area); }));

  // The page asks while the button is held on its row.
  pointer("mousemove 100 100 mousedown 1");
  // The op refuses when no button is held, so GTK must have seen the press before the call.
  ASSERT_TRUE(iterate_until([&] { return pressed; }));
  auto started = call_drag(scope, {{"items", {files.sample}}, {"icon", files.icon}}, source_view);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started.value().json.is_null());

  pointer("mousemove 200 110");
  iterate_until([] { return false; }, std::chrono::milliseconds(100));
  pointer("mousemove 450 100");
  ASSERT_TRUE(iterate_until([] { return shown_drag_image().has_value(); }));
  // Equals the size of the icon made in Files, so the image is shown unscaled.
  EXPECT_EQ(shown_drag_image(), std::make_pair(128, 160));
  pointer("mousemove 500 100");
  // Gives the target time to answer the motion before the button is released.
  iterate_until([] { return false; }, std::chrono::milliseconds(200));
  pointer("mouseup 1");
  ASSERT_TRUE(iterate_until([&] { return !target.uris.empty(); }));

  // The URI is escaped, so the space in "Kick (2).wav" becomes %20, and it is built from the
  // canonical path.
  gchar* expected = g_filename_to_uri(fs::canonical(files.sample).c_str(), nullptr, nullptr);
  EXPECT_EQ(target.uris, std::vector<std::string>{expected});
  EXPECT_EQ(target.action, GDK_ACTION_COPY);
  g_free(expected);
  // The drag ends and its image goes away.
  EXPECT_TRUE(iterate_until([] { return !shown_drag_image().has_value(); }));

  gtk_widget_destroy(source);
  gtk_widget_destroy(destination);
}

// The page may ask after the button is up (the save took a while): a drag
// started then would stick to the pointer and drop at the next click.
TEST_F(RealDrag, RefusesOnceTheButtonIsUp) {
  Files files;
  GtkWidget* view = gtk_event_box_new();
  GtkWidget* window = window_at(0, 0, view);
  ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(view); }));
  // Press and release happen in one command, so the button is already up when the op is called.
  pointer("mousemove 100 100 mousedown 1 mouseup 1");
  iterate_until([] { return false; }, std::chrono::milliseconds(100));

  auto result = call_drag(scope_of(files.dir.path), {{"items", {files.sample}}, {"icon", files.icon}}, view);
  // These moves would bring up the drag image if a drag had started despite the refusal.
  pointer("mousemove 150 120");
  pointer("mousemove 200 140");
  iterate_until([] { return false; }, std::chrono::milliseconds(300));
  // Kept for later instead of asserted here, so that the clean-up click below runs whatever the
  // outcome.
  const bool image_shown = shown_drag_image().has_value();
  pointer("mousedown 1 mouseup 1");  // ends a drag that did start, for the next test
  iterate_until([] { return false; }, std::chrono::milliseconds(200));

  EXPECT_FALSE(image_shown);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "startFileDrag failed: no mouse button held");
  gtk_widget_destroy(window);
}

TEST_F(RealDrag, RefusesAnImageThatIsNoImage) {
  Files files;
  GtkWidget* view = gtk_event_box_new();
  GtkWidget* window = window_at(0, 0, view);
  // No button is pressed in this test, so getting the image error also shows that the image is
  // checked before the button.
  auto result = call_drag(scope_of(files.dir.path), {{"items", {files.sample}}, {"icon", files.not_image}}, view);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("startFileDrag failed: drag image: "), std::string::npos) << result.error();
  gtk_widget_destroy(window);
}

}  // namespace
