// The files every front end leaves: transcript, screen and stats.
#include "frontend/outputs.h"
#include <png.h>
#include <cstdio>
#include <cstdlib>
#include "machine/machine.h"

namespace {
std::FILE* transcript;
}

void outputs_open() {
  if (const char* t = std::getenv("KORVITUS_TRANSCRIPT"); t && *t) {
    transcript = std::fopen(t, "wb");
    if (!transcript) throw host_error{std::string("cannot write transcript ") + t};
  }
}

void outputs_console_byte(uint8_t b) {
  if (transcript) std::fputc(b, transcript);
}

void outputs_power_off(int code) {
  if (transcript) {
    std::fclose(transcript);
    transcript = nullptr;
  }
  if (const char* s = std::getenv("KORVITUS_SCREEN"); s && *s && (code == 0 || code == 1 || code == 3)) {
    screen_image img;
    screen_capture(img);
    png_write_indexed(s, img);
  }
  if (const char* s = std::getenv("KORVITUS_STATS"); s && *s) {
    if (std::FILE* f = std::fopen(s, "w")) {
      std::fprintf(f, "queries %llu\nbells %llu\nguard_faults %llu\nwaits %llu\niterations %llu\n",
                   (unsigned long long)machine_stats.queries, (unsigned long long)machine_stats.bells,
                   (unsigned long long)machine_stats.guard_faults, (unsigned long long)machine_stats.waits,
                   (unsigned long long)machine_stats.iterations);
      std::fclose(f);
    }
  }
}

bool png_write_indexed(const std::string& path, const screen_image& img) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  for (size_t i = 0; i < img.palette.size() && i < 256; ++i)
    pal[i] = {png_byte(img.palette[i] >> 16), png_byte(img.palette[i] >> 8), png_byte(img.palette[i])};
  png_set_PLTE(png, info, pal, int(img.palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) png_write_row(png, img.pixels.data() + size_t(y) * img.width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool png_read_indexed(const std::string& path, screen_image& img) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  img.width = int(png_get_image_width(png, info));
  img.height = int(png_get_image_height(png, info));
  png_colorp pal;
  int npal = 0;
  png_get_PLTE(png, info, &pal, &npal);
  img.palette.clear();
  for (int i = 0; i < npal; ++i) img.palette.push_back((pal[i].red << 16) | (pal[i].green << 8) | pal[i].blue);
  img.pixels.resize(size_t(img.width) * img.height);
  for (int y = 0; y < img.height; ++y) png_read_row(png, img.pixels.data() + size_t(y) * img.width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}
