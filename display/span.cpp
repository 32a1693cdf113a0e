#include "display/span.h"
#include <cstring>
#include <utility>
#include "machine/memory.h"

void span_setup(const span_layout& layout, int16_t x1, int16_t x2, scr_span& s) {
  x1 = span_clamp(x1, layout.last_x);
  x2 = span_clamp(x2, layout.last_x);
  if (x1 > x2) std::swap(x1, x2);
  const int16_t sh = layout.shift, low = static_cast<int16_t>((1 << sh) - 1);
  s = scr_span{0, 0, 0, 0, 0, 0};
  if (x1 & low) {
    s.left_col = static_cast<int16_t>(x1 >> sh);
    if (((x1 ^ x2) & ~low) == 0) {
      s.left_mask = static_cast<uint8_t>(layout.left_edge[x1 & low] & layout.right_edge[x2 & low]);
      return;
    }
    s.left_mask = layout.left_edge[x1 & low];
  }
  s.mid_col = static_cast<int16_t>((x1 + low) >> sh);
  s.mid_count = static_cast<int16_t>(((x2 + 1) >> sh) - s.mid_col);
  if ((x2 + 1) & low) {
    s.right_col = static_cast<int16_t>(x2 >> sh);
    s.right_mask = layout.right_edge[x2 & low];
  }
}

int16_t span_bytes(const scr_span& s) {
  return static_cast<int16_t>((s.left_mask ? 1 : 0) + s.mid_count + (s.right_mask ? 1 : 0));
}

void span_merge_into(uint16_t seg, uint16_t off, uint8_t src, uint8_t mask) { mem_merge(seg, off, src, mask); }

uint8_t* span_save(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos) {
  if (s.left_mask) {
    *pos = span_merge(mem_read(seg, static_cast<uint16_t>(line + s.left_col)), *pos, s.left_mask);
    ++pos;
  }
  if (s.mid_count) {
    mem_copy_out(pos, seg, static_cast<uint16_t>(line + s.mid_col), static_cast<uint16_t>(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) {
    *pos = span_merge(mem_read(seg, static_cast<uint16_t>(line + s.right_col)), *pos, s.right_mask);
    ++pos;
  }
  return pos;
}

uint8_t* span_restore(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos) {
  if (s.left_mask) span_merge_into(seg, static_cast<uint16_t>(line + s.left_col), *pos++, s.left_mask);
  if (s.mid_count) {
    mem_copy_in(seg, static_cast<uint16_t>(line + s.mid_col), pos, static_cast<uint16_t>(s.mid_count));
    pos += s.mid_count;
  }
  if (s.right_mask) span_merge_into(seg, static_cast<uint16_t>(line + s.right_col), *pos++, s.right_mask);
  return pos;
}

void span_fill(const scr_span& s, uint16_t seg, uint16_t line, uint8_t fill) {
  if (s.left_mask) span_merge_into(seg, static_cast<uint16_t>(line + s.left_col), fill, s.left_mask);
  if (s.mid_count) mem_fill(seg, static_cast<uint16_t>(line + s.mid_col), fill, static_cast<uint16_t>(s.mid_count));
  if (s.right_mask) span_merge_into(seg, static_cast<uint16_t>(line + s.right_col), fill, s.right_mask);
}

namespace {

// Accesses of one row: a merged partial byte is a read and a write.
uint32_t save_accesses(const scr_span& s) { return static_cast<uint32_t>(span_bytes(s)); }
uint32_t merge_accesses(const scr_span& s) {
  return static_cast<uint32_t>((s.left_mask ? 2 : 0) + s.mid_count + (s.right_mask ? 2 : 0));
}

// The runs of all the memories over the offsets the rectangle's rows touch,
// with the accesses the operation makes to them counted; false, with
// nothing counted, when the row calls must be used. start: the offset of
// the runs' first byte.
bool rect_runs(const span_rect& r, const uint16_t* segs, int n, uint32_t row_accesses, bool write, uint8_t** runs,
               int32_t& start) {
  const scr_span& s = r.span;
  const int16_t first_col = s.left_mask ? s.left_col : s.mid_count ? s.mid_col : s.right_col;
  const int16_t last_col = s.right_mask  ? s.right_col
                           : s.mid_count ? static_cast<int16_t>(s.mid_col + s.mid_count - 1)
                                         : s.left_col;
  start = static_cast<int32_t>(r.low_line) + first_col;
  const int32_t end = static_cast<int32_t>(r.high_line) + last_col;
  if (start > 0xFFFF) return false;
  const uint32_t count = static_cast<uint32_t>(end - start + 1),
                 accesses = row_accesses * static_cast<uint32_t>(r.rows);
  if (n == 1) return (runs[0] = mem_run(segs[0], static_cast<uint16_t>(start), count, accesses, write)) != nullptr;
  return mem_runs(segs, n, static_cast<uint16_t>(start), count, accesses, write, runs);
}

// One row in a run: at is the row's line offset less the run's first
// offset, so at + col (never below 0) indexes the run.
void fill_row(const scr_span& s, uint8_t* run, int32_t at, uint8_t fill) {
  if (s.left_mask) run[at + s.left_col] = span_merge(fill, run[at + s.left_col], s.left_mask);
  if (s.mid_count == 1)  // a whole byte: the common small block
    run[at + s.mid_col] = fill;
  else if (s.mid_count)
    std::memset(run + at + s.mid_col, fill, static_cast<size_t>(s.mid_count));
  if (s.right_mask) run[at + s.right_col] = span_merge(fill, run[at + s.right_col], s.right_mask);
}

uint8_t* save_row(const scr_span& s, const uint8_t* run, int32_t at, uint8_t* pos) {
  if (s.left_mask) {
    *pos = span_merge(run[at + s.left_col], *pos, s.left_mask);
    ++pos;
  }
  if (s.mid_count) {
    std::memcpy(pos, run + at + s.mid_col, static_cast<size_t>(s.mid_count));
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
    std::memcpy(run + at + s.mid_col, pos, static_cast<size_t>(s.mid_count));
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
// Through the runs, with the span's fields as values: the stores through
// the runs could otherwise be to them.
template <rect_op op>
uint8_t* walk_runs(const scr_span s, int16_t rows, uint16_t (*next_row)(uint16_t), uint16_t line, int32_t start,
                   uint8_t* const* runs, int n, const uint8_t* fills, uint8_t* pos) {
  for (int16_t row = 1;; ++row) {
    const int32_t at = line - start;
    for (int k = 0; k < n; ++k) {
      if constexpr (op == RECT_SAVE) pos = save_row(s, runs[k], at, pos);
      if constexpr (op == RECT_RESTORE) pos = restore_row(s, runs[k], at, pos);
      if constexpr (op == RECT_FILL) fill_row(s, runs[k], at, fills[k]);
    }
    if (row == rows) return pos;
    line = next_row(line);
  }
}

// The rows of a save, restore or fill: through a run of each memory, or
// where any has none, all through the row calls.
template <rect_op op>
uint8_t* walk_rect(const span_rect& r, const uint16_t* segs, int n, const uint8_t* fills, uint8_t* pos) {
  const scr_span& s = r.span;
  uint8_t* runs[SPAN_MAX_PLANES];
  int32_t start;
  // For a byte or two of each memory (the smallest blocks) the byte calls
  // make no more look-ups than the runs, and are the shorter.
  const bool few_bytes = r.rows * span_bytes(s) <= 2;
  if (!few_bytes &&
      rect_runs(r, segs, n, op == RECT_SAVE ? save_accesses(s) : merge_accesses(s), op != RECT_SAVE, runs, start))
    return walk_runs<op>(s, r.rows, r.next_row, r.first_line, start, runs, n, fills, pos);
  uint16_t line = r.first_line;
  for (int16_t row = 1;; ++row) {
    for (int k = 0; k < n; ++k) {
      if constexpr (op == RECT_SAVE) pos = span_save(s, segs[k], line, pos);
      if constexpr (op == RECT_RESTORE) pos = span_restore(s, segs[k], line, pos);
      if constexpr (op == RECT_FILL) span_fill(s, segs[k], line, fills[k]);
    }
    if (row == r.rows) return pos;
    line = r.next_row(line);
  }
}

}  // namespace

uint8_t* span_save_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos) {
  return walk_rect<RECT_SAVE>(r, segs, n, nullptr, pos);
}

uint8_t* span_restore_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos) {
  return walk_rect<RECT_RESTORE>(r, segs, n, nullptr, pos);
}

namespace {

// The byte at column col of `rows` rows from the line offset `line` on, in
// each of n memories: merged under mask, or stored where the mask is
// whole, byte call by byte call.
void fill_bytes(uint16_t line, int16_t col, int16_t rows, uint8_t mask, uint16_t (*next_row)(uint16_t),
                const uint16_t* segs, const uint8_t* fills, int n) {
  for (int16_t row = 1;; ++row) {
    const uint16_t off = static_cast<uint16_t>(line + col);
    if (mask == 0xFF) {
      for (int k = 0; k < n; ++k) mem_write(segs[k], off, fills[k]);
    } else {
      for (int k = 0; k < n; ++k) mem_merge(segs[k], off, fills[k], mask);
    }
    if (row == rows) return;
    line = next_row(line);
  }
}

}  // namespace

// A fill one byte wide (every block of eight pixels or fewer): the byte of
// each row under one mask, merged, or stored where the mask is whole.
static void fill_column(const span_rect& r, const uint16_t* segs, const uint8_t* fills, int n) {
  const scr_span& s = r.span;
  const uint8_t mask = s.left_mask ? s.left_mask : s.mid_count ? static_cast<uint8_t>(0xFF) : s.right_mask;
  const int16_t col = s.left_mask ? s.left_col : s.mid_count ? s.mid_col : s.right_col;
  // Three rows or more: through a run of each memory.
  uint8_t* runs[SPAN_MAX_PLANES];
  int32_t start;
  if (r.rows >= 3 && rect_runs(r, segs, n, merge_accesses(s), true, runs, start)) {
    uint16_t line = r.first_line;
    for (int16_t row = 1;; ++row) {
      const int32_t at = line - start + col;
      for (int k = 0; k < n; ++k) runs[k][at] = span_merge(fills[k], runs[k][at], mask);
      if (row == r.rows) return;
      line = r.next_row(line);
    }
  }
  fill_bytes(r.first_line, col, r.rows, mask, r.next_row, segs, fills, n);
}

void span_fill_rect(const span_rect& r, const uint16_t* segs, const uint8_t* fills, int n) {
  if (span_bytes(r.span) == 1)
    fill_column(r, segs, fills, n);
  else
    walk_rect<RECT_FILL>(r, segs, n, fills, nullptr);
}
