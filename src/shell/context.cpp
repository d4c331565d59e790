/*
 * Checks the parts of the configuration that can be malformed, namely version, development address
 * and icon, and then assembles the context from it. The first failed check returns its error and
 * nothing is built.
 */
#include "shell/context.hpp"

#include <charconv>

#include "shell/assets.hpp"

namespace shell {
namespace {

using app_lib::fail;

// An absolute http(s) address with a host and an optional port.
bool valid_dev_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://"))
    rest = url.substr(7);
  else if (url.starts_with("https://"))
    rest = url.substr(8);
  else
    return false;
  // Without a delimiter the search gives npos and substr takes the whole rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  // The last colon splits off the port unless the authority ends in a bracket: "[::1]:5173" gives
  // host "[::1]" and port "5173", while "[::1]" stays whole.
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos && authority.back() != ']') {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so "80x" is caught only by comparing end.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) return false;
  }
  if (host.empty()) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

app_lib::Result<AppContext> build_context(const AppConfig& config, const WebAssetTable& assets) {
  auto version = updater::parse_semver(config.version);
  if (!version) return fail(version.error());
  if (!config.build.dev_url.empty() && !valid_dev_url(config.build.dev_url))
    return fail("invalid development address \"" + config.build.dev_url + "\"");
  const RgbaImage& icon = config.window_icon;
  // Widening the width first keeps the product from wrapping at 32 bits; 32 x 32 needs 4096 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return fail("the default window icon is not an RGBA image");

  // The texts are copied, but the icon's pixels are only viewed through a span and must outlive
  // the context too.
  return AppContext{
      .product_name = config.product_name,
      .version = std::move(version.value()),
      .identifier = config.identifier,
      .package = config.package,
      .window = config.window,
      .build = config.build,
      .security = config.security,
      .with_global_api = config.with_global_api,
      .bundle_icons = config.bundle_icons,
      .updater = config.updater,
      .default_window_icon = icon,
      .assets = &assets,
      .settings = &compiled_settings(),
  };
}

}  // namespace shell
