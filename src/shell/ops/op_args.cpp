/*
 * Turns the JSON arguments of a page's call into typed values, or into an error text naming the
 * command and the key. The flag and list readers share one lookup, while text goes through the
 * router's reader.
 */
#include "shell/ops/op_args.hpp"

#include "lib/router.hpp"

namespace shell {
namespace {

// Points into call.args, so the result must not outlive the call; arguments that are not an object
// count as having no keys.
const nlohmann::json* find(const OpCall& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

app_lib::Error missing(const OpCall& call, std::string_view key) {
  return app_lib::fail(
      app_lib::invalid_args_text(call.name, key, "command " + call.name + " missing required key " + std::string(key)));
}

}  // namespace

app_lib::Result<std::string> text_arg(const OpCall& call, std::string_view key) {
  auto r = app_lib::read_text_arg(call.args, call.name, key, false);
  if (!r) return app_lib::fail(r.error());
  return *r.value();
}

app_lib::Result<bool> flag_arg(const OpCall& call, std::string_view key) {
  const auto* v = find(call, key);
  if (v == nullptr || v->is_null()) return false;
  // Nothing is converted: 0 or "true" is a type mismatch.
  if (!v->is_boolean())
    return app_lib::fail(app_lib::invalid_args_text(call.name, key, app_lib::type_mismatch_text(*v, "a boolean")));
  return v->get<bool>();
}

app_lib::Result<std::vector<std::string>> text_list_arg(const OpCall& call, std::string_view key) {
  const auto* v = find(call, key);
  if (v == nullptr) return missing(call, key);
  // Unlike for a flag, null fails here; an empty array gives an empty list.
  if (!v->is_array())
    return app_lib::fail(app_lib::invalid_args_text(call.name, key, app_lib::type_mismatch_text(*v, "a sequence")));
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string())
      return app_lib::fail(app_lib::invalid_args_text(call.name, key, app_lib::type_mismatch_text(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace shell
