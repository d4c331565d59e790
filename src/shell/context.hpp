#pragma once
// The application context: the configuration compiled in from configuration/,
// parsed once at start-up and read-only for the rest of the run.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "shell/settings.hpp"
#include "shell/updater/semver.hpp"

namespace shell {

struct WebAssetTable;

// The application's own URL scheme; pages are always served from host localhost.
inline constexpr std::string_view kAppScheme = "lirvat";
inline constexpr std::string_view kAppOrigin = "lirvat://localhost";

enum class Theme { Light, Dark };

// The one window record, as the configuration describes it before any
// remembered geometry is applied.
struct WindowConfig {
  std::string label;  // every other module finds the window by this label
  std::string url;    // asset path under kAppOrigin
  std::string title;
  double width = 0, height = 0;          // logical pixels
  double min_width = 0, min_height = 0;  // logical pixels; no maximum
  Theme theme = Theme::Dark;             // frame and title bar, whatever the system says
  // Window flags.
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  // Web view flags.
  bool incognito = false;  // storage is kept between runs
  bool javascript = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool allow_link_preview = true;
  bool drag_drop_enabled = true;  // the shell handles files dropped onto the window
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // URL templates with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // base64 of the signing key pair's public key file
};

struct PackageInfo {
  std::string name;
  std::string authors;
  std::string description;
};

struct BuildConfig {
  std::string frontend_dist;  // web build output, relative to configuration/
  std::string dev_url;        // development builds only
};

struct SecurityConfig {
  std::string csp;  // empty: no content security policy is sent
  bool freeze_prototype = false;
  bool asset_protocol = false;  // no access to local files by URL
};

// A 32 x 32 RGBA image, rows top to bottom, four bytes per pixel.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the configuration files say, with the version still as text.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  WindowConfig window;
  BuildConfig build;
  SecurityConfig security;
  bool with_global_api = true;
  std::vector<std::string> bundle_icons;
  UpdaterConfig updater;
  RgbaImage window_icon;
};

// The updater compares its feed against this version, so both share one type.
using SemVer = updater::SemVer;

struct AppContext {
  std::string product_name;
  SemVer version;  // the current version the updater compares with
  std::string identifier;
  PackageInfo package;
  WindowConfig window;
  BuildConfig build;
  SecurityConfig security;
  bool with_global_api = true;
  std::vector<std::string> bundle_icons;
  UpdaterConfig updater;
  RgbaImage default_window_icon;  // the window's and the tray's icon
  const WebAssetTable* assets = nullptr;
  const Settings* settings = nullptr;
};

// The configuration compiled into this build.
AppConfig compiled_config();

// Parses and checks the configuration; the table must outlive the context.
// Fails when the version or the development address does not parse, or the
// window icon is not 32 x 32 RGBA.
app_lib::Result<AppContext> build_context(const AppConfig& config, const WebAssetTable& assets);

}  // namespace shell
