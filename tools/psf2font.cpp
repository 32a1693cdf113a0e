// Build tool: turns an 8 x 8 PSF console font into the machine's glyph
// table (codes 32..126 by their Unicode mapping, the rest by position).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

// Reads the whole font into memory, then lets one of two branches, chosen by the magic bytes, set
// the glyph count, glyph size and bitmap offset and fill a map from code point to glyph index.
// Both PSF versions then share the size check and the loop that writes 256 rows of eight bytes.
// Exit status is 2 for wrong usage and 1 for a bad font or failed output.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2font FONT.psf OUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned count = 0, size = 0, height = 0, offset = 0;
  std::map<uint32_t, unsigned> glyph_of;
  if (f.size() > 4 && f[0] == 0x36 && f[1] == 0x04) {
    count = (f[2] & 1) ? 512 : 256;
    // PSF1 glyphs are 8 pixels wide, one byte per row, so the height is also the byte count.
    size = height = f[3];
    offset = 4;
    if (f[2] & 2) {
      size_t p = offset + count * size;
      for (unsigned g = 0; g < count && p + 1 < f.size(); ++g) {
        bool seq = false;
        while (p + 1 < f.size()) {
          uint32_t u = f[p] | (f[p + 1] << 8);
          p += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE) seq = true;
          // Code points after a sequence mark combine into one glyph and are skipped; when several
          // glyphs claim a code point, the first keeps it.
          if (!seq && !glyph_of.contains(u)) glyph_of[u] = g;
        }
      }
    }
  } else if (f.size() > 32 && f[0] == 0x72 && f[1] == 0xb5 && f[2] == 0x4a && f[3] == 0x86) {
    auto word = [&](int i) {
      return f[i] | (f[i + 1] << 8) | (f[i + 2] << 16) | (static_cast<uint32_t>(f[i + 3]) << 24);
    };
    offset = word(8);
    uint32_t flags = word(12);
    count = word(16);
    size = word(20);
    height = word(24);
    if (flags & 1) {
      size_t p = offset + count * size;
      for (unsigned g = 0; g < count && p < f.size(); ++g) {
        bool seq = false;
        while (p < f.size() && f[p] != 0xFF) {
          if (f[p] == 0xFE) {
            seq = true;
            ++p;
            continue;
          }
          uint32_t u = f[p];
          // The lead byte tells how many continuation bytes follow: C3 A9 gives extra 1, then 3 <<
          // 6 | 0x29 = 0xE9.
          int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
          u &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
          ++p;
          for (int k = 0; k < extra && p < f.size(); ++k) u = (u << 6) | (f[p++] & 0x3F);
          if (!seq && !glyph_of.contains(u)) glyph_of[u] = g;
        }
        // Steps over the 0xFF that ends this glyph's entry.
        ++p;
      }
    }
  } else {
    std::fprintf(stderr, "psf2font: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (height != 8 || size != 8) {
    std::fprintf(stderr, "psf2font: %s is not an 8 x 8 font\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out,
               "// Generated from %s by psf2font.\n#include \"machine/font.h\"\n\n"
               "const uint8_t font8x8[256][8] = {\n",
               argv[1]);
  for (unsigned c = 0; c < 256; ++c) {
    unsigned g = c;
    if (glyph_of.contains(c)) g = glyph_of[c];
    // A font with fewer than 256 glyphs leaves the unmapped codes past its end blank.
    bool blank = (c < 32 || c == 127) || g >= count;
    std::fprintf(out, "  {");
    for (unsigned r = 0; r < 8; ++r)
      std::fprintf(out, "0x%02x%s", blank ? 0 : f[offset + g * size + r], r < 7 ? ", " : "");
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
  // Buffered output may reach the disk only at the close, so its result decides the exit status.
  return std::fclose(out) == 0 ? 0 : 1;
}
