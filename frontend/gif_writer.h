// An animated GIF of the display, written while its frames come. A frame
// holds only the rectangle that changed since the frame before and is drawn
// over it (nothing is disposed); its delay is known once the next frame
// comes. The frames are compressed on worker threads, side by side, and
// written in order by giflib, so the file is the same byte for byte
// whatever the number of workers.
//
// The machine's thread hands what changed on the screen over through a
// ring of places made once (the writer keeps the screen they make): unless
// the ring is full it takes no lock, makes no thread run and allocates
// nothing, because each of those cost it more than the change itself. The
// writer looks at the ring twice a millisecond.
// At the end the machine's thread writes what is left itself.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "frontend/gif_lzw.h"
#include "machine/screen.h"

struct GifFileType;

struct gif_settings {
  int fps = 10;       // frames a second of the recording's clock, 1 to 50
  int scale = 0;      // 0: the 4:3 shape, 640 x 480; N: N times the machine's picture
  int hold_cs = 200;  // how long the last frame stays, in hundredths of a second
  int workers = 0;    // threads that compress frames; 0: by the processors there are
};

// The size of the recording's pictures for a machine.
void gif_size(machine_kind kind, const gif_settings& s, int& width, int& height);

// A screen of the recording, and its picture once a worker needs it: each
// is needed twice, by its own frame and by the next one's comparison.
class gif_shot {
 public:
  explicit gif_shot(std::shared_ptr<const screen_copy> copy) : copy_(std::move(copy)) {}
  // Made once, on whichever thread asks first.
  const screen_image& picture() const;
  const screen_copy& copy() const { return *copy_; }

 private:
  std::shared_ptr<const screen_copy> copy_;
  mutable std::once_flag made_;
  mutable screen_image picture_;
};

// One frame, compressed, waiting for its turn to be written.
struct gif_frame {
  uint64_t tick = 0;
  bool last = false;                             // the recording's
  std::shared_ptr<const gif_shot> shot, before;  // before: the frame before (none: the first)
  bool done = false, changed = false;
  bool from_ahead = false;  // the last frame, whose compression ahead() began
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint32_t> palette;  // empty: the file's own colour table
  std::string code;               // the compressed data sub-blocks, each with its length byte
  // The last frame is compressed in bands of rows, side by side; so that
  // the file does not depend on the workers, its size alone says how many.
  int code_size = 0, band_rows = 0;
  std::vector<int> column;  // the picture's column that each of the frame's shows
  std::vector<gif_lzw_band> bands;
  int bands_left = 0;  // guarded by the recording's lock
};

class gif_recording {
 public:
  gif_recording() = default;
  gif_recording(const gif_recording&) = delete;
  gif_recording& operator=(const gif_recording&) = delete;
  ~gif_recording();

  // Starts the file on `fd` (which stays the caller's to close) for
  // pictures of `kind`; the first frame's palette becomes the file's
  // colour table.
  void open(int fd, machine_kind kind, const gif_settings& s);
  // The machine's side, one thread: the place of the ring to put what
  // changed on the screen into (since the frame given before: the first is
  // whole), and then the frame it is from tick `tick` of the clock on (the
  // ticks of successive frames increase); `last` when finish follows it.
  // slot() waits only while the ring is full, and gives the same place
  // until give().
  screen_change& slot();
  void give(uint64_t tick, bool last = false);
  // The same for a copy made elsewhere.
  void frame(const screen_copy& shot, uint64_t tick, bool last = false);
  // The screen as it is now, the latest of tick `tick`, is compressed
  // meanwhile as the last frame would be, should the next frame given be
  // the last one with this screen (its compression is then done); the file
  // is the same either way. Ignored while one is being compressed.
  void ahead(const screen_copy& now, uint64_t tick);
  // Writes what is left, the last frame held for hold_cs, and the end of the
  // file. False when anything failed since open.
  bool finish();
  bool is_open() const { return fd_ >= 0; }
  // A write failed (the file is no good from then on); error() says why.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::string error() const;
  long frames_written() const;
  // The compression ahead is done; last frames that took it (for tests).
  bool compressed_ahead() const;
  long frames_taken_ahead() const { return taken_ahead_; }

 private:
  void start_threads(int workers);
  void end_threads();
  void work();            // a worker: compresses frames
  void write_in_order();  // the writer: takes them from the ring, puts them in the file
  // With lock_ held (in g, which they may unlock for a while):
  void fail(const std::string& why);
  bool has_job() const;
  bool do_job(std::unique_lock<std::mutex>& g);
  void frame_done(gif_frame& f);
  bool is_ahead(const gif_frame& f) const;
  void take_ahead(gif_frame& f);
  void take_given();
  bool write_ready(std::unique_lock<std::mutex>& g);
  bool all_written() const;
  int prepare(gif_frame& f) const;  // the rectangle that changed, and the number of bands
  void encode(gif_frame& f, int band) const;
  // A band is compressed (lock_ held in g): the frame is done with its last.
  void band_done(gif_frame& f, std::unique_lock<std::mutex>& g);
  void write_header();
  void write_frame(const gif_frame& f, long delay_cs);
  void write_pause(long delay_cs);  // a frame that draws nothing
  void put(const void* data, size_t n);
  void flush();
  static int output(GifFileType* gif, const unsigned char* data, int n);
  long cs(uint64_t tick) const {
    return static_cast<long>((tick * 100 + static_cast<uint64_t>(settings_.fps) / 2) /
                             static_cast<uint64_t>(settings_.fps));
  }

  int fd_ = -1;
  gif_settings settings_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> palette_;  // the file's colour table (set by the first frame)
  // The writing thread's alone (writing_, or finish's end): the file's
  // giflib writer and what it has not yet written out.
  GifFileType* gif_ = nullptr;
  std::string out_;
  uint64_t file_size_ = 0;           // bytes written to fd_
  std::unique_ptr<gif_frame> held_;  // written once the next changed frame is known
  std::atomic<long> written_{0}, taken_ahead_{0};

  // The ring: the machine gives the copies before head_, the writer has
  // taken those before tail_.
  static constexpr size_t ring_size = 64;
  struct given {
    screen_change change;
    uint64_t tick = 0;
    bool last = false;
  };
  std::array<given, ring_size> ring_;
  std::atomic<uint64_t> head_{0}, tail_{0};
  std::atomic<bool> stopping_{false}, failed_{false};

  mutable std::mutex lock_;  // guards what follows, among the recording's threads
  std::condition_variable work_ready_, writer_ready_;
  std::deque<gif_frame> frames_;               // in tick order; the front is the next to write
  std::shared_ptr<const gif_shot> last_shot_;  // that of the frame given last
  screen_copy seen_;                           // its screen
  size_t next_job_ = 0;                        // index in frames_ of the next frame to compress
  struct band_job {
    gif_frame* frame;
    int band;
  };
  std::deque<band_job> band_jobs_;  // the bands of frames begun, taken before new frames
  // The last frame compressed ahead (ahead()), once its compression has
  // begun; it stays until its bands are done.
  std::unique_ptr<gif_frame> ahead_;
  bool ahead_begun_ = false;
  bool open_ = false;     // a recording under way: the threads take part
  bool quit_ = false;     // the threads end
  bool writing_ = false;  // a thread writes frames into the file
  bool header_ = false;   // the file's header is written
  int idle_ = 0;          // workers waiting for a frame
  int workers_wanted_ = 0;
  std::string error_;
  std::vector<std::thread> workers_;
  std::thread writer_;
};
