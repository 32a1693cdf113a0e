#include "display/span.h"
#include <utility>
#include "machine/memory.h"

void span_setup(const span_layout& layout, int16_t x1, int16_t x2, scr_span& s) {
  auto clamp = [&](int16_t v) { return v < 0 ? int16_t(0) : v > layout.last_x ? layout.last_x : v; };
  x1 = clamp(x1);
  x2 = clamp(x2);
  if (x1 > x2) std::swap(x1, x2);
  const int16_t sh = layout.shift, low = int16_t((1 << sh) - 1);
  s = scr_span{0, 0, 0, 0, 0, 0};
  if (x1 & low) {
    s.left_col = int16_t(x1 >> sh);
    if (((x1 ^ x2) & ~low) == 0) {
      s.left_mask = uint8_t(layout.left_edge[x1 & low] & layout.right_edge[x2 & low]);
      return;
    }
    s.left_mask = layout.left_edge[x1 & low];
  }
  s.mid_col = int16_t((x1 + low) >> sh);
  s.mid_count = int16_t(((x2 + 1) >> sh) - s.mid_col);
  if ((x2 + 1) & low) {
    s.right_col = int16_t(x2 >> sh);
    s.right_mask = layout.right_edge[x2 & low];
  }
}

int16_t span_bytes(const scr_span& s) { return int16_t((s.left_mask ? 1 : 0) + s.mid_count + (s.right_mask ? 1 : 0)); }

uint8_t span_merge(uint8_t src, uint8_t dst, uint8_t mask) { return uint8_t((src & mask) | (dst & ~mask)); }

void span_merge_into(uint16_t seg, uint16_t off, uint8_t src, uint8_t mask) { mem_merge(seg, off, src, mask); }

uint8_t* span_save(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos) {
  if (s.left_mask) {
    *pos = span_merge(mem_read(seg, uint16_t(line + s.left_col)), *pos, s.left_mask);
    ++pos;
  }
  if (s.mid_count) {
    mem_copy_out(pos, seg, uint16_t(line + s.mid_col), uint16_t(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) {
    *pos = span_merge(mem_read(seg, uint16_t(line + s.right_col)), *pos, s.right_mask);
    ++pos;
  }
  return pos;
}

uint8_t* span_restore(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos) {
  if (s.left_mask) span_merge_into(seg, uint16_t(line + s.left_col), *pos++, s.left_mask);
  if (s.mid_count) {
    mem_copy_in(seg, uint16_t(line + s.mid_col), pos, uint16_t(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) span_merge_into(seg, uint16_t(line + s.right_col), *pos++, s.right_mask);
  return pos;
}

void span_fill(const scr_span& s, uint16_t seg, uint16_t line, uint8_t fill) {
  if (s.left_mask) span_merge_into(seg, uint16_t(line + s.left_col), fill, s.left_mask);
  if (s.mid_count) mem_fill(seg, uint16_t(line + s.mid_col), fill, uint16_t(s.mid_count));
  if (s.right_mask) span_merge_into(seg, uint16_t(line + s.right_col), fill, s.right_mask);
}
