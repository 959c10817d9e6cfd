// Build-time tool: decodes a PNG into raw, unpadded RGBA rows (the window icon's format).
//   png_to_rgba in.png out.rgba

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_to_rgba IN.png OUT.rgba\n");
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (pixbuf == nullptr) {
    std::fprintf(stderr, "png_to_rgba: %s\n", error != nullptr ? error->message : "cannot read");
    g_clear_error(&error);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<char> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = row + static_cast<ptrdiff_t>(x) * channels;
      rgba.push_back(static_cast<char>(pixel[0]));
      rgba.push_back(static_cast<char>(pixel[1]));
      rgba.push_back(static_cast<char>(pixel[2]));
      rgba.push_back(static_cast<char>(alpha ? pixel[3] : 255));
    }
  }
  g_object_unref(pixbuf);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(rgba.data(), static_cast<std::streamsize>(rgba.size()));
  return out ? 0 : 1;
}
