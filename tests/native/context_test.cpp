// The compiled-in configuration and the context built from it.
#include "shell/context.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/assets.hpp"

namespace shell {
namespace {

// What the rest of the host relies on, carried intact from configuration/
// through the generated code.
TEST(CompiledConfig, CarriesTheConfiguredValues) {
  AppConfig c = compiled_config();
  EXPECT_EQ(c.product_name, "LIRVAT");
  EXPECT_EQ(c.version, "0.1.0");
  // Compared with the settings and not with a literal, since the configuration and the settings
  // have to name the same identifier.
  EXPECT_EQ(c.identifier, compiled_settings().identifier);
  EXPECT_EQ(c.package.name, "LIRVAT");
  EXPECT_EQ(c.package.authors, "Lirvat");
  EXPECT_EQ(c.package.description, "LIRVAT Desktop");

  const WindowConfig& w = c.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "lirvat | samples library");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 500);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_EQ(w.theme, Theme::Dark);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.focus && w.visible && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.skip_taskbar);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);

  EXPECT_TRUE(c.security.csp.empty());
  EXPECT_TRUE(c.with_global_api);
  EXPECT_EQ(c.build.frontend_dist, "../dist");
  // The update feed is served over TLS by the API's own host.
  std::string_view api = compiled_settings().api_base_url;
  // Cuts the host out of the API address: the text up to and including "://" goes first, so the
  // setting has to carry a scheme. The host then ends at the first slash, question mark or hash,
  // or at the end of the text if there is none. A port would stay part of it.
  api.remove_prefix(api.find("://") + 3);
  const std::string host(api.substr(0, api.find_first_of("/?#")));
  // The parts in double braces are expected as they stand: the configuration carries them
  // unfilled.
  EXPECT_EQ(c.updater.endpoints, std::vector<std::string>{"https://" + host +
                                                          "/api/v1/desktop/updates/{{target}}/{{arch}}/{{current_version}}"});
  EXPECT_EQ(c.updater.pubkey, compiled_settings().updater_pubkey);
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  // The source folder comes from the build as a macro, so this check needs the source tree on the
  // machine that runs the test.
  for (const auto& icon : c.bundle_icons)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(LIRVAT_SOURCE_DIR) / "configuration" / icon)) << icon;
}

TEST(CompiledConfig, WindowIconIs32By32Rgba) {
  RgbaImage icon = compiled_config().window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 * 32 pixels of 4 bytes each. An ASSERT, because the lookups below index into this buffer.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row by row and alpha is the last of the four bytes, so (16, 16) reads index (16 *
  // 32 + 16) * 4 + 3 = 2115.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);     // rounded corner
  EXPECT_EQ(alpha(16, 16), 255);  // the tile
}

TEST(BuildContext, FromTheCompiledConfig) {
  auto ctx = build_context(compiled_config(), embedded_assets());
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(to_string(ctx.value().version), "0.1.0");
  EXPECT_EQ(ctx.value().window.title, "lirvat | samples library");
  // Compared by address: the context points at the shared assets and settings and holds no copies,
  // so both have to outlive it.
  EXPECT_EQ(ctx.value().assets, &embedded_assets());
  EXPECT_EQ(ctx.value().settings, &compiled_settings());
  EXPECT_EQ(ctx.value().default_window_icon.rgba.size(), 4096u);
}

// One way to spoil a valid configuration. The edit is a plain function pointer, so the lambdas
// given for it cannot capture anything.
struct Broken {
  const char* what;
  void (*edit)(AppConfig&);
};

// Found by gtest through the argument's namespace; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.what; }

class BuildContextFails : public testing::TestWithParam<Broken> {};

TEST_P(BuildContextFails, WithAnErrorValue) {
  // A fresh copy for each case, so one edit cannot leak into the next and the spoiled setting is
  // the sole reason to fail.
  AppConfig c = compiled_config();
  GetParam().edit(c);
  auto ctx = build_context(c, embedded_assets());
  EXPECT_FALSE(ctx);
  if (!ctx) EXPECT_FALSE(ctx.error().empty());
}

// Two cases rest on numbers: port 99999 is above the highest port, 65535, and a width of 31 calls
// for 31 * 32 * 4 = 3968 bytes where the icon has 4096.
INSTANTIATE_TEST_SUITE_P(
    Config, BuildContextFails,
    testing::Values(Broken{"version with a letter", [](AppConfig& c) { c.version = "0.1.x"; }},
                    Broken{"two-part version", [](AppConfig& c) { c.version = "0.1"; }},
                    Broken{"empty version", [](AppConfig& c) { c.version = ""; }},
                    Broken{"development address without a scheme", [](AppConfig& c) { c.build.dev_url = "localhost:5173"; }},
                    Broken{"development address with a bad port", [](AppConfig& c) { c.build.dev_url = "http://localhost:99999"; }},
                    Broken{"development address without a host", [](AppConfig& c) { c.build.dev_url = "http:///x"; }},
                    Broken{"icon bytes that do not fill the image", [](AppConfig& c) { c.window_icon.width = 31; }},
                    Broken{"no icon", [](AppConfig& c) { c.window_icon = {}; }}),
    [](const testing::TestParamInfo<Broken>& info) {
      // gtest takes just letters, digits and underscores in a test name, so "two-part version"
      // becomes "two_part_version". Two descriptions that differ in punctuation alone would clash.
      // The cast is needed because isalnum is undefined for a negative char.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(BuildContext, NoDevelopmentAddressIsFine) {
  AppConfig c = compiled_config();
  // Empty means that no development address is set, which is different from a malformed one.
  c.build.dev_url.clear();
  EXPECT_TRUE(build_context(c, embedded_assets()));
}

}  // namespace
}  // namespace shell
