#pragma once
// A native module's logger: its target is the module's name, it logs at
// information level, and it has no sink until the host adds one.
#include <spdlog/spdlog.h>

#include <memory>

namespace download_manager {

inline std::shared_ptr<spdlog::logger> make_module_logger(const char* target) {
  auto made = std::make_shared<spdlog::logger>(target);
  made->set_level(spdlog::level::info);
  return made;
}

}  // namespace download_manager
