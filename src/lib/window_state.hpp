#pragma once
// The remembered geometry of the window `main`, kept in window_state.json.
// Everything here is best effort: failures are swallowed, never reported.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace app_lib {

struct WindowState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

// <application-data folder, else temp>/lirvat/window_state.json
std::filesystem::path get_state_path();

// The strict reader: an object with the five keys once each (other members
// skipped), or a five-element array; whole numbers in range only.
std::optional<WindowState> parse_window_state(std::string_view text);
// The compact form, keys in fixed order, no blanks.
std::string format_window_state(const WindowState& state);

std::optional<WindowState> load_window_state_from(const std::filesystem::path& path);
// Writes through a temporary file in the same folder renamed into place, so
// an interrupted save leaves the previous file whole.
void save_window_state_to(const std::filesystem::path& path, const WindowState& state);

std::optional<WindowState> load_window_state();
void save_window_state(const WindowState& state);

// Reads the window's outer geometry; nothing when position or size fail.
std::optional<WindowState> capture_window_state(const shell::Window& window);
// Applies the record saved at `path` to the window, each step's failure
// ignored; without a usable record the window keeps its geometry.
void restore_window_state(shell::Window& window, const std::filesystem::path& path);
void apply_window_state(shell::Window& window, const WindowState& state);

}  // namespace app_lib
