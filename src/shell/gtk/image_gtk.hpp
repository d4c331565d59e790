#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/context.hpp"

namespace shell::gtk {

// A pixbuf holding its own copy of the pixels; null when the image's size
// does not match its bytes.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace shell::gtk
