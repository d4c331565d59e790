// reveal_in_folder on a Linux desktop: the file manager's D-Bus interface
// shows the file selected; where no file manager answers, the folder that
// holds the file opens with its default handler. The file itself is never
// opened or run, and the path travels as one URI, never through a shell.
#include <gio/gio.h>

#include "download_manager/download_manager.hpp"

namespace download_manager {
namespace {

std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

std::string file_uri(const std::filesystem::path& absolute) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return {};
  }
  std::string text = uri;
  g_free(uri);
  return text;
}

// Asks org.freedesktop.FileManager1 to show the item; true when it answered.
bool show_item_over_dbus(const std::string& bus_address, const std::string& uri) {
  if (bus_address.empty()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      &error);
  const bool answered = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return answered;
}

std::string open_with_default_handler(const std::string& folder_uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &error)) return {};
  return take_message(error);
}

}  // namespace

RevealSeam desktop_reveal_seam() {
  RevealSeam seam;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address != nullptr) {
    seam.bus_address = address;
    g_free(address);
  }
  seam.open_folder = open_with_default_handler;
  return seam;
}

app_lib::Status reveal_in_folder_with(const std::string& path, const RevealSeam& seam) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path.empty() ? "." : path, ec);
  if (ec) return app_lib::fail("open -R failed: " + ec.message());
  const std::string uri = file_uri(absolute);
  if (uri.empty()) return app_lib::fail("open -R failed: the path cannot be expressed as a file URI");
  if (show_item_over_dbus(seam.bus_address, uri)) return app_lib::success();

  // A file whose folder is gone has nothing to show; like a missing file,
  // that is no failure of the command.
  std::error_code missing;
  if (!std::filesystem::exists(absolute.parent_path(), missing)) return app_lib::success();
  const std::string folder_uri = file_uri(absolute.parent_path());
  const std::string problem = seam.open_folder ? seam.open_folder(folder_uri) : "no folder opener";
  if (!problem.empty()) return app_lib::fail("open -R failed: " + problem);
  return app_lib::success();
}

app_lib::Status reveal_in_folder(const std::string& path) {
  return reveal_in_folder_with(path, desktop_reveal_seam());
}

}  // namespace download_manager
