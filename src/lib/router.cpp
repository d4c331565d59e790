#include "lib/router.hpp"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "audio_metadata/audio_metadata.hpp"
#include "download_manager/download_manager.hpp"

namespace app_lib {
namespace {

using nlohmann::json;

// Reads the arguments of one command in its order; the first that cannot be
// read stops the reading.
struct ArgReader {
  ArgReader(const json& a, std::string_view c) : args(a), command(c) {}

  const json& args;
  std::string_view command;
  std::optional<Error> error;

  std::optional<std::string> text(std::string_view key, bool optional) {
    if (error) return std::nullopt;
    auto r = read_text_arg(args, command, key, optional);
    if (!r) {
      error = fail(r.error());
      return std::nullopt;
    }
    return r.value();
  }
  std::string required(std::string_view key) { return text(key, false).value_or(std::string()); }
  std::optional<std::string> optional(std::string_view key) { return text(key, true); }
};

CommandResult to_reply(Result<std::string> r) {
  if (!r) return fail(r.error());
  return json(std::move(r.value()));
}

CommandResult to_reply(const Status& s) {
  if (!s) return fail(s.error());
  return json(nullptr);
}

// The body of one command's task: read the arguments, run, answer.
CommandResult run_command(Command command, const json& args, const CommandHandlers& h) {
  switch (command) {
    case Command::download_file: {
      ArgReader r{args, "download_file"};
      auto url = r.required("url");
      auto filename = r.required("filename");
      auto dest = r.optional("destFolder");
      if (r.error) return *r.error;
      return to_reply(h.download_file(url, filename, dest));
    }
    case Command::download_to_temp: {
      ArgReader r{args, "download_to_temp"};
      auto url = r.required("url");
      auto filename = r.required("filename");
      auto sample_id = r.required("sampleId");
      if (r.error) return *r.error;
      return to_reply(h.download_to_temp(url, filename, sample_id));
    }
    case Command::clear_temp_cache: return to_reply(h.clear_temp_cache());
    case Command::reveal_in_folder: {
      ArgReader r{args, "reveal_in_folder"};
      auto path = r.required("path");
      if (r.error) return *r.error;
      return to_reply(h.reveal_in_folder(path));
    }
    case Command::write_audio_metadata: {
      ArgReader r{args, "write_audio_metadata"};
      auto file_path = r.required("filePath");
      auto title = r.required("title");
      auto artist = r.required("artist");
      auto sample_id = r.required("sampleId");
      if (r.error) return *r.error;
      return to_reply(h.write_audio_metadata(file_path, title, artist, sample_id));
    }
  }
  return fail("unreachable");
}

}  // namespace

std::optional<Command> match_command(std::string_view name) {
  // By length first, then bytes: a name of any other length matches nothing.
  switch (name.size()) {
    case 20:
      if (name == "write_audio_metadata") return Command::write_audio_metadata;
      break;
    case 13:
      if (name == "download_file") return Command::download_file;
      break;
    case 16:
      if (name == "download_to_temp") return Command::download_to_temp;
      if (name == "clear_temp_cache") return Command::clear_temp_cache;
      if (name == "reveal_in_folder") return Command::reveal_in_folder;
      break;
    default: break;
  }
  return std::nullopt;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string type_mismatch_text(const json& v, std::string_view expected) {
  std::string what;
  switch (v.type()) {
    case json::value_t::null: what = "null"; break;
    case json::value_t::boolean: what = "boolean `" + v.dump() + "`"; break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: what = "integer `" + v.dump() + "`"; break;
    case json::value_t::number_float: what = "floating point `" + v.dump() + "`"; break;
    case json::value_t::string: what = "string " + v.dump(); break;
    case json::value_t::array: what = "sequence"; break;
    case json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
}

Result<std::optional<std::string>> read_text_arg(const json& args, std::string_view command, std::string_view key,
                                                 bool optional) {
  const json* v = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) v = &*it;
  }
  if (v == nullptr || (optional && v->is_null())) {
    if (optional) return std::optional<std::string>();
    return fail(invalid_args_text(command, key,
                                  "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!v->is_string()) return fail(invalid_args_text(command, key, type_mismatch_text(*v, "a string")));
  return std::optional<std::string>(v->get<std::string>());
}

bool route_command(CommandInvocation invocation, const CommandHandlers& handlers, asio::thread_pool& pool) {
  auto command = match_command(invocation.name);
  if (!command) return false;
  // clear_temp_cache reads nothing: its arguments are released at once.
  if (*command == Command::clear_temp_cache) invocation.args = json(nullptr);
  // The task owns its copy of the handlers and runs detached: nothing waits
  // for it, and its reply is the only trace it leaves.
  asio::post(pool, [command = *command, name = std::move(invocation.name), args = std::move(invocation.args),
                    reply = std::move(invocation.reply), handlers]() {
    reply(catch_as_error(name, [&] { return run_command(command, args, handlers); }));
  });
  return true;
}

bool route_command(CommandInvocation invocation) {
  return route_command(std::move(invocation), native_command_handlers(), command_pool());
}

const CommandHandlers& native_command_handlers() {
  static const CommandHandlers handlers{
      download_manager::download_file,    download_manager::download_to_temp,   download_manager::clear_temp_cache,
      download_manager::reveal_in_folder, audio_metadata::write_audio_metadata,
  };
  return handlers;
}

asio::thread_pool& command_pool() {
  // Downloads block their worker for the whole transfer, and the page's file
  // operations share these workers: keep enough that the queue's downloads,
  // a drag's download and the file operations beside them never wait for
  // each other, also on a machine with few cores. Never destroyed: a task
  // still running at exit ends with the process instead of holding the exit
  // up.
  static auto* pool = new asio::thread_pool(std::max(16u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace app_lib
