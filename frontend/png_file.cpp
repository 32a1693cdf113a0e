// PNGs through libpng: the text chunks with png_set_text, the aspect with
// png_set_pHYs, the picture data file as an unknown chunk that libpng
// writes before the image data and keeps when it reads.
#include "frontend/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct png_failure {
  std::string text;
};

// libpng reports through these; the error unwinds with longjmp to the
// setjmp of the caller, its text kept.
void on_error(png_structp png, png_const_charp text) {
  // The error pointer is the caller's `why`, handed over when the struct was created. The text is
  // copied before the jump, and png_longjmp does not return, as libpng demands of an error
  // handler.
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = text;
  png_longjmp(png, 1);
}
// An empty handler keeps libpng from printing its warnings on standard error.
void on_warning(png_structp, png_const_charp) {}

void put_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void no_flush(png_structp) {}

// The read position in a PNG held in memory. `at` never passes the size of the data, so the
// subtraction in get_bytes cannot wrap.
struct source {
  const std::string* data;
  size_t at;
};

void get_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<source*>(png_get_io_ptr(png));
  // Compares with what is left: of 10 bytes with `at` at 8, a request for 4 finds 2 and fails.
  // png_error does not return, so nothing is copied then.
  if (s->data->size() - s->at < n) png_error(png, "the PNG is cut short");
  std::memcpy(out, s->data->data() + s->at, n);
  s->at += n;
}

const png_byte* chunk_name() { return reinterpret_cast<const png_byte*>(pid_chunk_name); }

}  // namespace

// `why` starts as a general reason, is replaced by on_error and is emptied on success. After a
// failure `out` may hold the bytes written so far.
bool png_encode(const screen_image& img, const png_extras& extras, std::string& out, std::string& why) {
  out.clear();
  why = "cannot make the PNG";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Kept outside the jump: what libpng points into must live to the end.
  std::vector<png_text> text(extras.text.size());
  png_unknown_chunk chunk{};
  // Every later libpng error comes back here as a nonzero setjmp. `png` and `info` do not change
  // between the two, so they still hold what must be freed; either may be null.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, put_bytes, no_flush);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  // A PNG palette has at most 256 entries, the size of `pal`; further ones are left out.
  const int colours = static_cast<int>(img.palette.size() < 256 ? img.palette.size() : 256);
  // Entries are 0xRRGGBB, and the casts keep the low byte: 0xAA5500 gives red 0xAA, green 0x55,
  // blue 0.
  for (int i = 0; i < colours; ++i)
    pal[i] = {static_cast<png_byte>(img.palette[i] >> 16), static_cast<png_byte>(img.palette[i] >> 8),
              static_cast<png_byte>(img.palette[i])};
  png_set_PLTE(png, info, pal, colours);
  for (size_t k = 0; k < extras.text.size(); ++k) {
    text[k].compression = PNG_TEXT_COMPRESSION_NONE;
    text[k].key = const_cast<char*>(extras.text[k].keyword.c_str());
    text[k].text = const_cast<char*>(extras.text[k].text.c_str());
    text[k].text_length = extras.text[k].text.size();
  }
  if (!text.empty()) png_set_text(png, info, text.data(), static_cast<int>(text.size()));
  if (extras.aspect_x && extras.aspect_y)
    png_set_pHYs(png, info, extras.aspect_x, extras.aspect_y, PNG_RESOLUTION_UNKNOWN);
  if (extras.has_file) {
    // Not safe to copy (the last letter is a capital): an editor that
    // changes the pixels drops it, for the file draws the pixels as they
    // were.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, chunk_name(), 1);
    // Five bytes: the four letters and the closing zero.
    std::memcpy(chunk.name, pid_chunk_name, 5);
    chunk.data = reinterpret_cast<png_byte*>(const_cast<char*>(extras.file.data()));
    chunk.size = extras.file.size();
    // Puts the chunk between the palette and the image data, where png_decode finds it before it
    // reads a pixel.
    chunk.location = PNG_HAVE_PLTE;
    png_set_unknown_chunks(png, info, &chunk, 1);
  }
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y)
    png_write_row(png, const_cast<png_bytep>(img.pixels.data() + static_cast<size_t>(y) * img.width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  why.clear();
  return true;
}

// The PNG is made in memory first, so one that cannot be encoded leaves an existing file
// untouched.
bool png_write_indexed(const std::string& path, const screen_image& img, const png_extras& extras) {
  std::string data, why;
  if (!png_encode(img, extras, data, why)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The file is closed even after a short write. The result of the close counts too, as buffered
  // bytes may fail only then.
  return (std::fclose(f) == 0) && written;
}

// A string shorter than eight bytes compares unequal, so it needs no check of its own.
bool png_has_signature(const std::string& data) { return data.compare(0, 8, png_signature, 8) == 0; }

bool png_decode(const std::string& data, png_contents& out, std::string& why, bool keep_pixels, bool need_file) {
  out = png_contents{};
  why = "cannot read the PNG";
  if (!png_has_signature(data)) {
    why = "not a PNG";
    return false;
  }
  if (static_cast<long>(data.size()) > png_largest_file) {
    why = "larger than " + std::to_string(png_largest_file) + " bytes";
    return false;
  }
  source src{&data, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Declared before setjmp, so that the error path's return still frees it.
  std::vector<png_byte> row;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, get_bytes);
  // A damaged chunk is an error, also one that viewers could skip.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(png, png_largest_side, png_largest_side);
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(png_largest_file));
  // Without this libpng would drop the private chunk instead of keeping it for take_extras.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, chunk_name(), 1);
  png_read_info(png, info);

  // Runs before and after the image data, as text may stand on either side. `info` gathers the
  // chunks of both, so the text list is emptied and filled again, not doubled.
  auto take_extras = [&] {
    png_textp text;
    int n = 0;
    png_get_text(png, info, &text, &n);
    out.extras.text.clear();
    for (int k = 0; k < n; ++k)
      out.extras.text.push_back({text[k].key, std::string(text[k].text, text[k].text_length)});
    png_uint_32 x, y;
    int unit;
    // An aspect in pixels per metre is passed over; only a bare ratio is taken.
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_UNKNOWN) {
      out.extras.aspect_x = x;
      out.extras.aspect_y = y;
    }
    png_unknown_chunkp chunks;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    int found = 0;
    for (int k = 0; k < count; ++k)
      if (std::memcmp(chunks[k].name, pid_chunk_name, 4) == 0) {
        // The old count is tested: 0 for the first chunk, 1 for the second, which fails. The
        // second run counts the earlier chunk again, so one on each side of the image data is also
        // caught.
        if (found++) png_error(png, "two picture data files in one PNG");
        out.extras.has_file = true;
        out.extras.file.assign(reinterpret_cast<const char*>(chunks[k].data), chunks[k].size);
      }
  };
  take_extras();
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  // Both sides can be within their limit and the product still too large: 16384 x 16384 is four
  // times the most allowed, while 8192 x 8192 just passes.
  if (static_cast<long long>(out.width) * out.height > png_largest_pixels) png_error(png, "too many pixels");
  // Success without `has_file`. The image data and what follows are not read, so their check sums
  // are not tested.
  if (need_file && !out.extras.has_file) {
    png_destroy_read_struct(&png, &info, nullptr);
    why.clear();
    return true;
  }
  out.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
                png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
  // One pass for a plain image, seven for an interlaced one. It must come before
  // png_read_update_info, which settles the row size used below.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  if (keep_pixels && out.indexed) {
    out.image.width = out.width;
    out.image.height = out.height;
    png_colorp pal;
    int npal = 0;
    if (png_get_PLTE(png, info, &pal, &npal))
      for (int i = 0; i < npal; ++i)
        out.image.palette.push_back((static_cast<uint32_t>(pal[i].red) << 16) | (pal[i].green << 8) | pal[i].blue);
    out.image.pixels.resize(static_cast<size_t>(out.width) * out.height);
  }
  // Rows are read even when not kept, each over the last in `row`, so that damage in the image
  // data is still found.
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < out.height; ++y) {
      png_bytep into =
          !out.image.pixels.empty() ? out.image.pixels.data() + static_cast<size_t>(y) * out.width : row.data();
      png_read_row(png, into, nullptr);
    }
  png_read_end(png, info);
  take_extras();
  png_destroy_read_struct(&png, &info, nullptr);
  why.clear();
  return true;
}

// `img` is changed only on success; a PNG that decodes but is not indexed is refused.
bool png_read_indexed(const std::string& path, screen_image& img) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  png_contents c;
  std::string why;
  if (!png_decode(ss.str(), c, why, true, false) || !c.indexed) return false;
  img = std::move(c.image);
  return true;
}
