#pragma once
// The host's work when windows are asked to close, and the two places that
// work touches.
#include <filesystem>

#include "shell/shell.hpp"

namespace app_lib {

// The label of the one window every host callback looks for.
inline constexpr const char* kMainWindow = "main";

// Where the host keeps the window state and which folder it clears.
struct HostPaths {
  std::filesystem::path state_file;  // get_state_path()
  std::filesystem::path cache_dir;   // the temporary sample cache
};
HostPaths default_host_paths();

// Removes the cache folder with everything in it; every failure is ignored
// and whatever resists removal stays.
void remove_temp_cache(const std::filesystem::path& cache_dir);

// The close-request listener of `main`: saves its geometry when it can be read.
void save_state_on_close(const shell::Window& main_window, const HostPaths& paths);

// Called for every event of every window: a close request removes the cache.
// The close is never prevented.
void handle_window_event(shell::Window& window, const shell::WindowEvent& event, const HostPaths& paths);

}  // namespace app_lib
