// Turns the window icon PNG into RGBA bytes compiled into the context.
// Usage: lirvat_icon_rgba <icon.png> <out.cpp>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <icon.png> <out.cpp>\n", argv[0]);
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Generated from the window icon PNG; do not edit.\n"
         "#include <cstdint>\n\nnamespace shell::generated {\n\n"
      << "extern const std::uint32_t kWindowIconWidth = " << image.width << ";\n"
      << "extern const std::uint32_t kWindowIconHeight = " << image.height << ";\n"
      << "extern const std::uint8_t kWindowIconRgba[" << pixels.size() << "] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(pixels[i]) << ",";
  out << "\n};\nextern const std::uint32_t kWindowIconSize = " << pixels.size() << ";\n\n}  // namespace shell::generated\n";
  if (!out.flush()) {
    std::fprintf(stderr, "%s: write failed\n", argv[2]);
    return 1;
  }
  return 0;
}
