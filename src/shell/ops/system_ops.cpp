// The operating-system information and clipboard extensions. The page calls
// neither: the capability set grants the information queries and nothing of
// the clipboard, so clipboard calls end at the ACL check.
#include <gtk/gtk.h>
#include <sys/utsname.h>

#include <string>

#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

OpValue text_value(std::string text) { return OpValue{nlohmann::json(std::move(text)), std::nullopt}; }

std::string uname_field(char(utsname::*field)[65]) {
  utsname info{};
  if (::uname(&info) != 0) return {};
  return info.*field;
}

// "ru-RU" from "ru_RU.UTF-8": the first language the user set, as a BCP 47
// tag; null when only the C locale is set.
nlohmann::json user_locale() {
  const char* const* names = g_get_language_names();
  if (names == nullptr || names[0] == nullptr || g_strcmp0(names[0], "C") == 0) return nullptr;
  std::string tag(names[0]);
  tag = tag.substr(0, tag.find_first_of(".@"));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

void add_text_op(OpTable& table, const char* name, std::string (*value)()) {
  add_op(table, name, [value](OpCall, OpReply reply) { reply(text_value(value())); });
}

}  // namespace

void register_os_info_ops(OpTable& table) {
  add_text_op(table, "osArch", [] { return uname_field(&utsname::machine); });
  add_text_op(table, "osExeExtension", [] { return std::string(); });
  add_text_op(table, "osFamily", [] { return std::string("unix"); });
  add_text_op(table, "osType", [] { return std::string("linux"); });
  add_text_op(table, "osPlatform", [] { return std::string("linux"); });
  add_text_op(table, "osVersion", [] { return uname_field(&utsname::release); });
  add_op(table, "osLocale", [](OpCall, OpReply reply) { reply(OpValue{user_locale(), std::nullopt}); });
}

void register_clipboard_ops(OpTable& table) {
  add_op(table, "readClipboardText", [](OpCall, OpReply reply) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    nlohmann::json value = text != nullptr ? nlohmann::json(std::string(text)) : nlohmann::json(nullptr);
    g_free(text);
    reply(OpValue{value, std::nullopt});
  });
  add_op(table, "writeClipboardText", [](OpCall call, OpReply reply) {
    auto text = text_arg(call, "text");
    if (!text) return reply(app_lib::fail(text.error()));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.value().c_str(),
                           static_cast<gint>(text.value().size()));
    reply(null_value());
  });
}

}  // namespace shell
