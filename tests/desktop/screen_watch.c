/* Watches what an X screen shows, for start-up timing read from the screen.
 * Usage: lirvat-screen-watch SECONDS OUT-PREFIX (with $DISPLAY).
 *
 * Grabs the root window over and over for SECONDS (once for 0). Each grab is cut into
 * 8x8 tiles and the mean colour of every tile taken; a grab whose means
 * differ from the one before is appended to OUT-PREFIX.tiles as one record:
 * the CLOCK_MONOTONIC time of the grab's end (a double, in seconds) and the
 * means (uint32 0xRRGGBB each, row by row). The file opens with three uint32: width, height and the
 * tile size. The last grab is written to OUT-PREFIX.png for a look. Used by
 * the desktop tests and the start-up benchmark (bench/startup).
 * "ready" goes to standard output once the first grab is taken. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kTile = 8 };

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Xvfb's 24-bit screens keep 32 bits a pixel.
static uint32_t pixel(const XImage* img, int x, int y) {
  uint32_t p;
  memcpy(&p, img->data + (size_t)y * img->bytes_per_line + (size_t)x * 4, sizeof p);
  return p & 0xffffff;
}

// A tile's mean colour, 0xRRGGBB: close enough to tell painted from not,
// and blind to the last bit of noise in the software rasteriser.
static void mean_tiles(XImage* img, uint32_t* out, int cols, int rows) {
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < cols; ++tx) {
      uint32_t r = 0, g = 0, b = 0, n = 0;
      for (int y = ty * kTile; y < (ty + 1) * kTile && y < img->height; ++y)
        for (int x = tx * kTile; x < (tx + 1) * kTile && x < img->width; ++x, ++n) {
          const uint32_t p = pixel(img, x, y);
          r += p >> 16;
          g += (p >> 8) & 0xff;
          b += p & 0xff;
        }
      out[ty * cols + tx] = (r / n) << 16 | (g / n) << 8 | (b / n);
    }
}

static int write_png(const char* path, XImage* img) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  unsigned char* row = malloc((size_t)img->width * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(row);
    fclose(f);
    return 0;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)img->width, (png_uint_32)img->height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      const uint32_t p = pixel(img, x, y);
      row[x * 3] = (unsigned char)(p >> 16);
      row[x * 3 + 1] = (unsigned char)(p >> 8);
      row[x * 3 + 2] = (unsigned char)p;
    }
    png_write_row(png, row);
  }
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  free(row);
  return fclose(f) == 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SECONDS OUT-PREFIX\n", argv[0]);
    return 2;
  }
  const double seconds = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  XGetWindowAttributes(display, root, &attrs);
  const int cols = (attrs.width + kTile - 1) / kTile, rows = (attrs.height + kTile - 1) / kTile;
  const size_t count = (size_t)cols * rows;
  uint32_t* hashes = calloc(count, sizeof *hashes);
  uint32_t* last = calloc(count, sizeof *last);

  char path[4096];
  snprintf(path, sizeof path, "%s.tiles", argv[2]);
  FILE* out = fopen(path, "wb");
  if (out == NULL || hashes == NULL || last == NULL) {
    fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  const uint32_t head[3] = {(uint32_t)attrs.width, (uint32_t)attrs.height, kTile};
  fwrite(head, sizeof head, 1, out);

  XImage* img = NULL;
  const double end = now() + seconds;
  for (int first = 1; first || now() < end; first = 0) {
    if (img != NULL) XDestroyImage(img);
    img = XGetImage(display, root, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
    const double at = now();
    if (img == NULL || img->bits_per_pixel != 32) {
      fprintf(stderr, "cannot grab the screen as 32 bits a pixel\n");
      return 1;
    }
    mean_tiles(img, hashes, cols, rows);
    if (first || memcmp(hashes, last, count * sizeof *hashes) != 0) {
      fwrite(&at, sizeof at, 1, out);
      fwrite(hashes, sizeof *hashes, count, out);
      memcpy(last, hashes, count * sizeof *hashes);
    }
    if (first) {
      puts("ready");
      fflush(stdout);
    }
    nanosleep(&(struct timespec){0, 10 * 1000 * 1000}, NULL);
  }
  fclose(out);
  snprintf(path, sizeof path, "%s.png", argv[2]);
  const int ok = img != NULL && write_png(path, img);
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
