#pragma once
// The command router: maps the five own command names to their handlers and
// runs each call as a detached task on the worker pool.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace asio {
class thread_pool;
}

namespace app_lib {

// A command's settled value: JSON null, a JSON string, or the error text.
using CommandResult = Result<nlohmann::json>;
// Called exactly once, from a worker thread.
using CommandReply = std::function<void(CommandResult)>;

struct CommandInvocation {
  std::string name;
  nlohmann::json args;  // the argument object the page passed ({} when none)
  CommandReply reply;
};

// The native work behind each name; the real set comes from the download and
// tag modules, tests substitute their own.
struct CommandHandlers {
  std::function<Result<std::string>(const std::string& url, const std::string& filename,
                                    const std::optional<std::string>& dest_folder)>
      download_file;
  std::function<Result<std::string>(const std::string& url, const std::string& filename, const std::string& sample_id)>
      download_to_temp;
  std::function<Status()> clear_temp_cache;
  std::function<Status(const std::string& path)> reveal_in_folder;
  std::function<Status(const std::string& file_path, const std::string& title, const std::string& artist,
                       const std::string& sample_id)>
      write_audio_metadata;
};

enum class Command { download_file, download_to_temp, clear_temp_cache, reveal_in_folder, write_audio_metadata };

// Exact, case-sensitive match of the whole name.
std::optional<Command> match_command(std::string_view name);

// "Command <name> not found".
std::string command_not_found_text(std::string_view name);

// "invalid args `<key>` for command `<command>`: <cause>".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view cause);
// "invalid type: integer `5`, expected a string": what `value` is, and what
// was wanted instead.
std::string type_mismatch_text(const nlohmann::json& value, std::string_view expected);
// One text argument by its key. An absent required key fails with "command
// <command> missing required key <key>"; an optional one may also be null.
Result<std::optional<std::string>> read_text_arg(const nlohmann::json& args, std::string_view command,
                                                 std::string_view key, bool optional);

// Starts the named command as a detached task on `pool` and returns true, or
// returns false (and never calls the reply) when the name matches none.
bool route_command(CommandInvocation invocation, const CommandHandlers& handlers, asio::thread_pool& pool);

// The same with the native handlers on the shared command pool.
bool route_command(CommandInvocation invocation);

const CommandHandlers& native_command_handlers();
asio::thread_pool& command_pool();

}  // namespace app_lib
