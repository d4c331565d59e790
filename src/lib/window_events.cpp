/*
 * Joins window closing to the saved geometry and the temporary cache: the state is written only
 * when it could be captured, and a close request from any window clears the cache.
 */
#include "lib/window_events.hpp"

#include <system_error>

#include "download_manager/download_manager.hpp"
#include "lib/window_state.hpp"

namespace app_lib {

HostPaths default_host_paths() { return {get_state_path(), download_manager::temp_cache_dir()}; }

void remove_temp_cache(const std::filesystem::path& cache_dir) {
  std::error_code ec;
  // With `ec` given, a failed removal is not thrown.
  std::filesystem::remove_all(cache_dir, ec);
}

void save_state_on_close(const shell::Window& main_window, const HostPaths& paths) {
  if (const auto state = capture_window_state(main_window)) save_window_state_to(paths.state_file, *state);
}

void handle_window_event(shell::Window&, const shell::WindowEvent& event, const HostPaths& paths) {
  if (event.kind == shell::WindowEventKind::CloseRequested) remove_temp_cache(paths.cache_dir);
}

}  // namespace app_lib
