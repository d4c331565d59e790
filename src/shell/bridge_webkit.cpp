#include "shell/bridge.hpp"

namespace shell {

void install_bridge(WebKitWebView*, const char*) {}

}  // namespace shell
