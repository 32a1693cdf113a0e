// The GIF writer. Each frame is compressed on its own by a worker (giflib's
// own compression, a hash table for each pixel, took the recording four
// times the processor time of the drawing), and the file's giflib writer
// puts the compressed blocks after the frame's control block and
// descriptor. A GIF's pictures are compressed independently of each other,
// so this is the very file one writer would make.
#include "frontend/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Frames in hand at most (compressed or waiting); the machine waits beyond.
constexpr size_t max_frames = 96;
constexpr long max_delay_cs = 65535;  // the largest delay a frame can say
// How often the writer looks for frames given and frames compressed. The
// machine gives a frame every 50 microseconds at the most, so the ring
// holds several times as many as come in this time.
constexpr std::chrono::microseconds look_again{500};
// The last frame, which the end of the recording waits for, is compressed
// in bands of about this many pixels, side by side, in a fraction of the
// time. (Only the last: each band starts the compression afresh, which
// makes the file larger, and the others are compressed side by side with
// each other anyway.)
constexpr int band_pixels = 32768;
// How long the machine waits before it looks again at a full ring.
constexpr std::chrono::microseconds ring_full_wait{100};

// Two processors are left to the machine and the writer; more than four
// workers would only wait for frames (and cost the machine their waking).
int worker_count(int asked) {
  if (asked > 0) return asked;
  static const unsigned n = std::thread::hardware_concurrency();  // read from /sys each time
  return static_cast<int>(std::clamp(n > 2 ? n - 2 : 1u, 1u, 4u));
}

// giflib keeps a copy of a frame's own colour table until the next frame
// with one; a frame without one forgets it without freeing it.
void forget_local_map(GifFileType* gif) {
  if (gif->Image.ColorMap) GifFreeMapObject(gif->Image.ColorMap);
  gif->Image.ColorMap = nullptr;
}

// giflib wants a colour table of a power of two entries.
ColorMapObject* colour_map(const std::vector<uint32_t>& palette) {
  int n = 2;
  while (n < static_cast<int>(palette.size()) && n < 256) n *= 2;
  std::vector<GifColorType> colours(static_cast<size_t>(n), GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size() && i < 256; ++i)
    colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                  static_cast<GifByteType>(palette[i])};
  return GifMakeMapObject(n, colours.data());
}

// The code size of a picture's data: that of its colour table (as
// colour_map makes it), at least 2.
int code_size(const std::vector<uint32_t>& palette) {
  int bits = 1;
  while ((1u << bits) < palette.size() && bits < 8) ++bits;
  return std::max(bits, 2);
}

// The smallest rectangle holding every pixel in which a and b differ
// (pictures of one size); false when they are the same.
bool changed_rect(const screen_image& a, const screen_image& b, int& x0, int& y0, int& x1, int& y1) {
  x0 = a.width;
  x1 = -1;
  y0 = -1;
  y1 = -1;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* p = a.pixels.data() + static_cast<size_t>(y) * a.width;
    const uint8_t* q = b.pixels.data() + static_cast<size_t>(y) * b.width;
    if (std::memcmp(p, q, static_cast<size_t>(a.width)) == 0) continue;
    if (y0 < 0) y0 = y;
    y1 = y;
    int l = 0, r = a.width - 1;
    while (p[l] == q[l]) ++l;
    while (p[r] == q[r]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
  }
  return y0 >= 0;
}

// The first and last of the n pixels of the recording that show source
// pixels first .. last of m (nearest neighbour: pixel i shows i * m / n).
void covering(int first, int last, int m, int n, int& from, int& to) {
  from = static_cast<int>((static_cast<int64_t>(first) * n + m - 1) / m);
  to = static_cast<int>((static_cast<int64_t>(last + 1) * n + m - 1) / m) - 1;
}

}  // namespace

void gif_size(machine_kind kind, const gif_settings& s, int& width, int& height) {
  if (s.scale <= 0) {
    width = 640;
    height = 480;
    return;
  }
  screen_picture_size(kind, width, height);
  width *= s.scale;
  height *= s.scale;
}

gif_recording::~gif_recording() {
  if (is_open()) finish();
  end_threads();
}

void gif_recording::open(int fd, machine_kind kind, const gif_settings& s) {
  start_threads(worker_count(s.workers));
  std::lock_guard<std::mutex> g(lock_);
  // The threads wait for a recording: nothing of the last one is in hand.
  fd_ = fd;
  settings_ = s;
  gif_size(kind, s, width_, height_);
  palette_.clear();
  out_.clear();
  error_.clear();
  written_ = 0;
  taken_ahead_ = 0;
  file_size_ = 0;
  frames_.clear();
  band_jobs_.clear();
  ahead_.reset();
  ahead_begun_ = false;
  next_job_ = 0;
  held_.reset();
  last_shot_.reset();
  header_ = false;
  head_ = 0;
  tail_ = 0;
  stopping_ = false;
  failed_ = false;
  // Room for any machine's screen, so that taking one never allocates.
  for (given& r : ring_) {
    r.change.copy.memory.reserve(65536);
    r.change.pieces.reserve(1024);
  }
  int err = 0;
  gif_ = EGifOpen(this, output, &err);
  if (!gif_) fail(GifErrorString(err));
  open_ = true;
  writer_ready_.notify_all();
}

// The threads live as long as the recording does, from one file to the
// next: starting them anew for each would cost the machine more than a
// whole short recording. The machine's thread starts one; it starts the
// workers.
void gif_recording::start_threads(int workers) {
  if (writer_.joinable() && workers == workers_wanted_) return;
  end_threads();
  workers_wanted_ = workers;
  quit_ = false;
  writer_ = std::thread([this, workers] {
    {
      std::lock_guard<std::mutex> g(lock_);
      for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    }
    write_in_order();
  });
}

void gif_recording::end_threads() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    quit_ = true;
    work_ready_.notify_all();
    writer_ready_.notify_all();
  }
  writer_.join();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

const screen_image& gif_shot::picture() const {
  std::call_once(made_, [this] { screen_copy_picture(*copy_, picture_); });
  return picture_;
}

int gif_recording::output(GifFileType* gif, const unsigned char* data, int n) {
  static_cast<gif_recording*>(gif->UserData)->put(data, static_cast<size_t>(n));
  return n;
}

// Once the recording ends, the rest is written in one piece at the end,
// and the sync that follows starts the disk on it: each write, and each
// start of the disk, took the end about 0.05 ms.
void gif_recording::put(const void* data, size_t n) {
  out_.append(static_cast<const char*>(data), n);
  if (out_.size() >= 16384 && !stopping_.load(std::memory_order_relaxed)) flush();
}

void gif_recording::flush() {
  size_t done = 0;
  std::string why;
  while (done < out_.size()) {
    const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing written";
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The disk starts on what was written while the recording goes on, so
  // that the sync at its end has little left to wait for (a pipe or a
  // device simply says no).
#ifdef __linux__
  if (done > 0 && !stopping_.load(std::memory_order_relaxed))
    ::sync_file_range(fd_, static_cast<off_t>(file_size_), static_cast<off_t>(done), SYNC_FILE_RANGE_WRITE);
#endif
  file_size_ += done;
  out_.clear();
  if (why.empty()) return;
  std::lock_guard<std::mutex> g(lock_);
  fail(why);
}

void gif_recording::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  failed_.store(true, std::memory_order_release);
}

std::string gif_recording::error() const {
  std::lock_guard<std::mutex> g(lock_);
  return error_;
}

long gif_recording::frames_written() const { return written_; }

screen_change& gif_recording::slot() {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  while (head - tail_.load(std::memory_order_acquire) >= ring_size) {
    // The writer is behind: it is asked to look now.
    {
      std::lock_guard<std::mutex> g(lock_);
      writer_ready_.notify_one();
    }
    std::this_thread::sleep_for(ring_full_wait);
  }
  return ring_[head % ring_size].change;
}

void gif_recording::give(uint64_t tick, bool last) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  ring_[head % ring_size].tick = tick;
  ring_[head % ring_size].last = last;
  head_.store(head + 1, std::memory_order_release);
}

void gif_recording::frame(const screen_copy& shot, uint64_t tick, bool last) {
  screen_change& s = slot();
  s.whole = true;
  s.pieces.clear();
  s.copy = shot;
  give(tick, last);
}

void gif_recording::ahead(const screen_copy& now, uint64_t tick) {
  std::lock_guard<std::mutex> g(lock_);
  if (!open_ || stopping_.load() || !error_.empty() || (ahead_ && !ahead_->done)) return;
  // Its frame before is the one given last.
  take_given();
  if (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed)) return;
  ahead_ = std::make_unique<gif_frame>();
  ahead_->tick = tick;
  ahead_->last = true;
  ahead_->shot = std::make_shared<const gif_shot>(std::make_shared<const screen_copy>(now));
  ahead_->before = last_shot_;
  ahead_begun_ = false;
  work_ready_.notify_one();
}

bool gif_recording::compressed_ahead() const {
  std::lock_guard<std::mutex> g(lock_);
  return ahead_ && ahead_->done;
}

// The next frame to compress, unless it waits for the one compressed ahead.
bool gif_recording::has_job() const {
  const bool next_waits = next_job_ < frames_.size() && frames_[next_job_].from_ahead && ahead_ && !ahead_->done;
  return !band_jobs_.empty() || (next_job_ < frames_.size() && !next_waits) || (ahead_ && !ahead_begun_);
}

void gif_recording::work() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    ++idle_;
    work_ready_.wait(g, [&] { return quit_ || (open_ && (has_job() || stopping_.load())); });
    --idle_;
    if (quit_) return;
    if (do_job(g) || !stopping_.load()) continue;
    // The recording ends: a worker that waited to be woken would come too
    // late for the last frame's bands.
    while (open_ && !quit_ && !has_job()) {
      g.unlock();
      std::this_thread::yield();
      g.lock();
    }
  }
}

// The next band, or the next frame (the first of its bands); false when
// there is none.
bool gif_recording::do_job(std::unique_lock<std::mutex>& g) {
  if (!band_jobs_.empty()) {
    const band_job j = band_jobs_.front();
    band_jobs_.pop_front();
    g.unlock();
    encode(*j.frame, j.band);
    g.lock();
    band_done(*j.frame, g);
    return true;
  }
  gif_frame* next = nullptr;
  if (next_job_ < frames_.size() && frames_[next_job_].from_ahead && ahead_) {
    if (!ahead_->done) return false;
    take_ahead(frames_[next_job_++]);
    return true;
  }
  if (next_job_ < frames_.size()) {
    next = &frames_[next_job_++];
  } else if (ahead_ && !ahead_begun_) {
    ahead_begun_ = true;
    next = ahead_.get();
  } else {
    return false;
  }
  gif_frame& f = *next;
  g.unlock();
  const int bands = prepare(f);
  if (bands <= 1) {
    if (bands == 1) encode(f, 0);
    g.lock();
    frame_done(f);
    return true;
  }
  g.lock();
  f.bands_left = bands;
  for (int b = 1; b < bands; ++b) band_jobs_.push_back({&f, b});
  for (int b = 1; b < bands && b <= idle_; ++b) work_ready_.notify_one();
  g.unlock();
  encode(f, 0);
  g.lock();
  band_done(f, g);
  return true;
}

void gif_recording::band_done(gif_frame& f, std::unique_lock<std::mutex>& g) {
  if (--f.bands_left > 0) return;
  g.unlock();
  gif_lzw_join(f.bands.data(), f.bands.size(), f.code);
  f.bands.clear();
  g.lock();
  frame_done(f);
}

void gif_recording::frame_done(gif_frame& f) {
  f.done = true;
  if (&f == ahead_.get()) {
    work_ready_.notify_one();  // the last frame may wait for it
    writer_ready_.notify_all();
  } else if (&f == &frames_.front()) {
    writer_ready_.notify_all();
  }
}

// The recording's last frame is the one compressed ahead when it has the
// same tick, the same frame before and the same screen.
bool gif_recording::is_ahead(const gif_frame& f) const {
  if (!f.last || !ahead_ || !ahead_begun_ || ahead_->tick != f.tick || ahead_->before != f.before) return false;
  const screen_copy &a = ahead_->shot->copy(), &b = f.shot->copy();
  return a.kind == b.kind && a.mode == b.mode && a.memory == b.memory;
}

// The compression done ahead becomes the frame's.
void gif_recording::take_ahead(gif_frame& f) {
  gif_frame& done = *ahead_;
  f.changed = done.changed;
  f.left = done.left;
  f.top = done.top;
  f.width = done.width;
  f.height = done.height;
  f.palette = std::move(done.palette);
  f.code = std::move(done.code);
  f.code_size = done.code_size;
  f.band_rows = done.band_rows;
  ahead_.reset();
  ++taken_ahead_;
  frame_done(f);
}

// The copies given become frames of their own, and their slots come free
// at once; a broken file takes them only to free them.
void gif_recording::take_given() {
  const bool broken = !error_.empty();
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  const uint64_t head = head_.load(std::memory_order_acquire);
  for (; tail < head && (broken || frames_.size() < max_frames); ++tail) {
    const given& in = ring_[tail % ring_size];
    if (!broken) {
      gif_frame f;
      f.tick = in.tick;
      f.last = in.last;
      screen_change_apply(in.change, seen_);
      f.shot = std::make_shared<const gif_shot>(std::make_shared<const screen_copy>(seen_));
      // The first frame's palette becomes the file's colour table.
      if (palette_.empty()) palette_ = f.shot->picture().palette;
      f.before = frames_.empty() ? last_shot_ : frames_.back().shot;
      f.from_ahead = is_ahead(f);
      last_shot_ = f.shot;
      frames_.push_back(std::move(f));
    }
    tail_.store(tail + 1, std::memory_order_release);
  }
  // As many workers woken as there are frames for.
  for (size_t k = next_job_, woken = 0; k < frames_.size() && woken < static_cast<size_t>(idle_); ++k, ++woken)
    work_ready_.notify_one();
}

// The frames compressed, in order, into the file, by one thread at a time;
// false when there is none to write or another thread writes.
bool gif_recording::write_ready(std::unique_lock<std::mutex>& g) {
  if (writing_ || frames_.empty() || !frames_.front().done) return false;
  writing_ = true;
  std::vector<gif_frame> ready;
  while (!frames_.empty() && frames_.front().done) {
    ready.push_back(std::move(frames_.front()));
    frames_.pop_front();
    --next_job_;
  }
  const bool broken = !error_.empty();
  g.unlock();
  for (gif_frame& f : ready) {
    if (broken || !f.changed) continue;  // an unchanged frame: the one in hand lasts longer
    if (!header_) {
      write_header();
      header_ = true;
    }
    if (held_) write_frame(*held_, cs(f.tick) - cs(held_->tick));
    f.before.reset();
    held_ = std::make_unique<gif_frame>(std::move(f));
  }
  ready.clear();
  g.lock();
  writing_ = false;
  writer_ready_.notify_all();
  return true;
}

bool gif_recording::all_written() const {
  return frames_.empty() && !writing_ && head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed);
}

// The writer: takes the frames given from the ring, hands them to the
// workers and writes them, while a recording is under way and not ending
// (its end is finish's).
void gif_recording::write_in_order() {
  std::unique_lock<std::mutex> g(lock_);
  const auto look_now = [&] {
    return quit_ || stopping_.load() || (!frames_.empty() && frames_.front().done && !writing_) ||
           (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed) &&
            frames_.size() < max_frames);
  };
  for (;;) {
    if (quit_) return;
    if (!open_ || stopping_.load()) {
      writer_ready_.wait(g, [&] { return quit_ || (open_ && !stopping_.load()); });
      continue;
    }
    take_given();
    if (write_ready(g)) continue;
    writer_ready_.wait_for(g, look_again, look_now);
  }
}

// The file's header, with the first frame's palette as its colour table,
// and the loop for ever.
void gif_recording::write_header() {
  ColorMapObject* map = colour_map(palette_);
  EGifSetGifVersion(gif_, true);
  EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
  GifFreeMapObject(map);
  static const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif_, 3, loop);
  EGifPutExtensionTrailer(gif_);
}

int gif_recording::prepare(gif_frame& f) const {
  const screen_image& now = f.shot->picture();
  int x0 = 0, y0 = 0, x1 = now.width - 1, y1 = now.height - 1;
  bool whole = !f.before;
  if (!whole) {
    const screen_image& before = f.before->picture();
    whole = before.width != now.width || before.height != now.height || before.palette != now.palette;
    if (!whole && !changed_rect(before, now, x0, y0, x1, y1)) return 0;
  }
  f.changed = true;
  if (whole) {
    f.left = f.top = 0;
    f.width = width_;
    f.height = height_;
  } else {
    int to_x, to_y;
    covering(x0, x1, now.width, width_, f.left, to_x);
    covering(y0, y1, now.height, height_, f.top, to_y);
    f.width = to_x - f.left + 1;
    f.height = to_y - f.top + 1;
  }
  if (now.palette != palette_) f.palette = now.palette;
  f.code_size = code_size(f.palette.empty() ? palette_ : f.palette);
  // Nearest neighbour, as the window's screenshots are scaled.
  f.column.resize(static_cast<size_t>(f.width));
  for (int x = 0; x < f.width; ++x)
    f.column[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(f.left + x) * now.width / width_);
  f.band_rows = f.last ? std::max(1, band_pixels / f.width) : f.height;
  const int bands = (f.height + f.band_rows - 1) / f.band_rows;
  if (bands > 1) f.bands.resize(static_cast<size_t>(bands));
  return bands;
}

void gif_recording::encode(gif_frame& f, int band) const {
  const screen_image& now = f.shot->picture();
  const bool banded = !f.bands.empty();
  const int from_y = banded ? f.top + band * f.band_rows : f.top;
  const int to_y = banded ? std::min(f.top + f.height, from_y + f.band_rows) : f.top + f.height;
  gif_lzw lzw =
      banded ? gif_lzw(f.code_size, f.bands[static_cast<size_t>(band)], band == 0) : gif_lzw(f.code_size, f.code);
  // A row of the recording that shows the same source row as the one
  // before is that row again.
  std::vector<uint8_t> row(static_cast<size_t>(f.width));
  int shown = -1;
  for (int y = from_y; y < to_y; ++y) {
    const int from = static_cast<int>(static_cast<int64_t>(y) * now.height / height_);
    if (from != shown) {
      const uint8_t* src = now.pixels.data() + static_cast<size_t>(from) * now.width;
      for (int x = 0; x < f.width; ++x) row[static_cast<size_t>(x)] = src[f.column[static_cast<size_t>(x)]];
      shown = from;
    }
    lzw.add(row.data(), row.size());
  }
  if (banded && band + 1 < static_cast<int>(f.bands.size()))
    lzw.end_band();
  else
    lzw.finish();
}

void gif_recording::write_frame(const gif_frame& f, long delay_cs) {
  if (f.code.empty()) {
    std::lock_guard<std::mutex> g(lock_);
    fail("a frame could not be compressed");
    return;
  }
  const long first = std::min(delay_cs, max_delay_cs);
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, static_cast<int>(first), NO_TRANSPARENT_COLOR};
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  ColorMapObject* local = f.palette.empty() ? nullptr : colour_map(f.palette);
  forget_local_map(gif_);
  EGifPutImageDesc(gif_, f.left, f.top, f.width, f.height, false, local);
  if (local) GifFreeMapObject(local);
  const GifByteType* code = reinterpret_cast<const GifByteType*>(f.code.data());
  // giflib wrote the code size with the descriptor; the blocks follow.
  for (size_t at = 0; at < f.code.size(); at += static_cast<size_t>(code[at]) + 1) EGifPutCodeNext(gif_, code + at);
  EGifPutCodeNext(gif_, nullptr);
  ++written_;
  for (long rest = delay_cs - first; rest > 0; rest -= max_delay_cs) write_pause(std::min(rest, max_delay_cs));
}

// One transparent pixel: the picture stays as it is for longer than one
// frame's delay can say.
void gif_recording::write_pause(long delay_cs) {
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, static_cast<int>(delay_cs), 0};
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  forget_local_map(gif_);
  EGifPutImageDesc(gif_, 0, 0, 1, 1, false, nullptr);
  GifPixelType clear = 0;
  EGifPutLine(gif_, &clear, 1);
  ++written_;
}

// The machine's thread, which is running, does what is left itself (the
// workers that are free help with the bands): waking the others and
// waiting for them to run would cost more on a busy computer.
bool gif_recording::finish() {
  if (fd_ < 0) return false;
  {
    std::unique_lock<std::mutex> g(lock_);
    stopping_.store(true, std::memory_order_release);
    // One not begun is of no use now.
    if (ahead_ && !ahead_begun_) ahead_.reset();
    work_ready_.notify_all();
    for (;;) {
      take_given();
      if (do_job(g) || write_ready(g)) continue;
      // The bands of one compressed ahead for nothing are done too.
      if (all_written() && (!ahead_ || ahead_->done)) break;
      // A worker's band, or the writer's writing, is not yet over.
      writer_ready_.wait_for(g, look_again);
    }
    open_ = false;
    ahead_.reset();
  }
  // The threads wait for the next recording: only this one is left here.
  if (held_ && error_.empty()) write_frame(*held_, settings_.hold_cs);
  held_.reset();
  last_shot_.reset();
  int err = 0;
  if (gif_ && EGifCloseFile(gif_, &err) != GIF_OK) fail(GifErrorString(err));
  gif_ = nullptr;
  if (error_.empty()) flush();
  fd_ = -1;
  return error_.empty();
}
