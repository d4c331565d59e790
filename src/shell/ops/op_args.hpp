#pragma once
// Reading an operation's arguments, with the same invalid-args texts as the
// own commands.
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "shell/ops.hpp"

namespace shell {

app_lib::Result<std::string> text_arg(const OpCall& call, std::string_view key);
// Absent or null is false.
app_lib::Result<bool> flag_arg(const OpCall& call, std::string_view key);
app_lib::Result<std::vector<std::string>> text_list_arg(const OpCall& call, std::string_view key);

inline OpValue null_value() { return OpValue{nlohmann::json(nullptr), std::nullopt}; }

}  // namespace shell
