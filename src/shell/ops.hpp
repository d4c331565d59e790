#pragma once
// Platform operations the page calls through the bridge (files, paths, folder
// picker, opener, updater, relaunch, drag-out). Each extension module adds its
// handlers to the table; the bridge checks the capability set before calling.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

typedef struct _GtkWidget GtkWidget;

namespace shell {

// What an operation answers: a JSON value, or raw bytes (readFileBytes).
struct OpValue {
  nlohmann::json json;
  std::optional<std::string> bytes;
};
using OpResult = app_lib::Result<OpValue>;

struct OpCall {
  std::string name;
  nlohmann::json args;  // the argument object the page passed
  std::string body;     // raw bytes sent beside the arguments (file writes)
  // Sends a message to a callback channel whose id the page passed in args.
  // Safe to call from any thread.
  std::function<void(std::uint64_t channel, nlohmann::json message)> emit;
  // The calling page's web view (dialog parents, drag sources); null outside
  // the window. Use it on the main thread only.
  GtkWidget* view = nullptr;
};

// Called exactly once, from any thread.
using OpReply = std::function<void(OpResult)>;
// Handlers are called on the main thread after the capability check; work
// that blocks (disk, network) belongs on a worker, replying from there.
using OpHandler = std::function<void(OpCall, OpReply)>;

struct OpTable {
  std::unordered_map<std::string, OpHandler> handlers;
};

inline void add_op(OpTable& table, std::string name, OpHandler handler) {
  table.handlers[std::move(name)] = std::move(handler);
}

}  // namespace shell
