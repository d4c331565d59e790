// Path operations of the page: the application cache folder and joining.
#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"
#include "shell/platform_paths.hpp"
#include "shell/settings.hpp"

namespace shell {
namespace {

OpResult app_cache_dir() {
  auto base = cache_dir();
  if (!base) return app_lib::fail("appCacheDir failed: the system names no cache folder");
  // Only composes the path; the folder is not created here.
  return OpValue{(*base / std::string(compiled_settings().identifier)).string(), std::nullopt};
}

OpResult join_path(const OpCall& call) {
  auto parts = text_list_arg(call, "parts");
  if (!parts) return app_lib::fail(parts.error());
  std::filesystem::path joined;
  for (const auto& part : parts.value()) {
    // Appending an empty part would leave a trailing slash: "a", "" would give "a/" instead of
    // "a". An absolute part discards what came before it, so "a", "/b" gives "/b". Any ".." stays
    // in the text.
    if (!part.empty()) joined /= part;
  }
  return OpValue{joined.string(), std::nullopt};
}

}  // namespace

void register_path_ops(OpTable& table) {
  add_op(table, "appCacheDir", [](OpCall, OpReply reply) { reply(app_cache_dir()); });
  add_op(table, "joinPath", [](OpCall call, OpReply reply) { reply(join_path(call)); });
}

}  // namespace shell
