#pragma once
#include <string_view>

namespace app_lib {

// Ends the process at once with status 101 after writing `message` as one
// line on standard error. For a broken build or an exhausted system only.
[[noreturn]] void fatal(std::string_view message);

}  // namespace app_lib
