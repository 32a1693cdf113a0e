#include "display/span.h"
#include <cstring>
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

namespace {

// Accesses of one row: a merged partial byte is a read and a write.
uint32_t save_accesses(const scr_span& s) { return uint32_t(span_bytes(s)); }
uint32_t merge_accesses(const scr_span& s) {
  return uint32_t((s.left_mask ? 2 : 0) + s.mid_count + (s.right_mask ? 2 : 0));
}

// Each memory's run over the offsets the rectangle's rows touch (from the
// lowest to the highest: the CGA's banks interleave), with the accesses the
// operation makes to it counted; null where the row calls must be used.
// Returns the offset of the runs' first byte.
uint16_t rect_runs(const span_rect& r, const uint16_t* segs, int n, uint32_t row_accesses, bool write,
                   uint8_t** runs) {
  const scr_span& s = r.span;
  const int16_t first_col = s.left_mask ? s.left_col : s.mid_count ? s.mid_col : s.right_col;
  const int16_t last_col =
      s.right_mask ? s.right_col : s.mid_count ? int16_t(s.mid_col + s.mid_count - 1) : s.left_col;
  uint16_t lo = r.first_line, hi = r.first_line, line = r.first_line;
  for (int16_t row = 1; row < r.rows; ++row) {
    line = r.next_row(line);
    lo = line < lo ? line : lo;
    hi = line > hi ? line : hi;
  }
  const uint32_t start = uint32_t(lo) + uint32_t(first_col), end = uint32_t(hi) + uint32_t(last_col);
  const uint32_t accesses = row_accesses * uint32_t(r.rows);
  if (start > 0xFFFF)
    for (int k = 0; k < n; ++k) runs[k] = nullptr;
  else
    mem_runs(segs, n, uint16_t(start), end - start + 1, accesses, write, runs);
  return uint16_t(start);
}

// One row in a run: at is the row's line offset less the run's first
// offset, so at + col (never below 0) indexes the run.
void fill_row(const scr_span& s, uint8_t* run, int32_t at, uint8_t fill) {
  if (s.left_mask) run[at + s.left_col] = span_merge(fill, run[at + s.left_col], s.left_mask);
  if (s.mid_count) std::memset(run + at + s.mid_col, fill, size_t(s.mid_count));
  if (s.right_mask) run[at + s.right_col] = span_merge(fill, run[at + s.right_col], s.right_mask);
}

uint8_t* save_row(const scr_span& s, const uint8_t* run, int32_t at, uint8_t* pos) {
  if (s.left_mask) {
    *pos = span_merge(run[at + s.left_col], *pos, s.left_mask);
    ++pos;
  }
  if (s.mid_count) {
    std::memcpy(pos, run + at + s.mid_col, size_t(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) {
    *pos = span_merge(run[at + s.right_col], *pos, s.right_mask);
    ++pos;
  }
  return pos;
}

uint8_t* restore_row(const scr_span& s, uint8_t* run, int32_t at, uint8_t* pos) {
  if (s.left_mask) {
    run[at + s.left_col] = span_merge(*pos, run[at + s.left_col], s.left_mask);
    ++pos;
  }
  if (s.mid_count) {
    std::memcpy(run + at + s.mid_col, pos, size_t(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) {
    run[at + s.right_col] = span_merge(*pos, run[at + s.right_col], s.right_mask);
    ++pos;
  }
  return pos;
}

enum rect_op { RECT_SAVE, RECT_RESTORE, RECT_FILL };

// The rows of a save, restore or fill, each memory through its run or,
// where it has none, through the row calls.
uint8_t* walk_rect(const span_rect& r, const uint16_t* segs, int n, rect_op op, const uint8_t* fills, uint8_t* pos) {
  const scr_span& s = r.span;
  uint8_t* runs[SPAN_MAX_PLANES];
  const int32_t start =
      rect_runs(r, segs, n, op == RECT_SAVE ? save_accesses(s) : merge_accesses(s), op != RECT_SAVE, runs);
  uint16_t line = r.first_line;
  for (int16_t row = 1;; ++row) {
    const int32_t at = line - start;
    for (int k = 0; k < n; ++k) {
      switch (op) {
        case RECT_SAVE:
          pos = runs[k] ? save_row(s, runs[k], at, pos) : span_save(s, segs[k], line, pos);
          break;
        case RECT_RESTORE:
          pos = runs[k] ? restore_row(s, runs[k], at, pos) : span_restore(s, segs[k], line, pos);
          break;
        case RECT_FILL:
          if (runs[k])
            fill_row(s, runs[k], at, fills[k]);
          else
            span_fill(s, segs[k], line, fills[k]);
          break;
      }
    }
    if (row == r.rows) return pos;
    line = r.next_row(line);
  }
}

}  // namespace

uint8_t* span_save_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos) {
  return walk_rect(r, segs, n, RECT_SAVE, nullptr, pos);
}

uint8_t* span_restore_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos) {
  return walk_rect(r, segs, n, RECT_RESTORE, nullptr, pos);
}

void span_fill_rect(const span_rect& r, const uint16_t* segs, const uint8_t* fills, int n) {
  walk_rect(r, segs, n, RECT_FILL, fills, nullptr);
}
