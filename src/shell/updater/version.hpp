#pragma once
#include <string_view>

namespace shell::updater {

// The running application's version, compared with the feed's offers.
inline constexpr std::string_view kAppVersion = "0.1.0";

}  // namespace shell::updater
