/*
 * Runs programs of the build as child processes and collects their exit code, output and result
 * files for the tests. run_korvitus talks to its child through pipes and returns when it has
 * ended; run_program and the pair start_korvitus and wait_korvitus put the standard streams on
 * temporary files instead, so nothing has to be drained while the child runs. Both ways of running
 * korvitus build its environment in korvitus_environment, which decides where transcript, screen
 * and stats go. Folders from make_temp_dir are listed in one shared object and removed at exit,
 * while stream files are unlinked once their run has been read.
 */
#include "testkit.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include "frontend/outputs.h"
#include "machine/font.h"

namespace {
// The folders made for the tests, removed when the test program ends
// (by the process that made them, not by a child of it).
struct temp_dirs {
  std::vector<std::string> made;
  pid_t owner = getpid();
  ~temp_dirs() {
    if (getpid() != owner) return;
    // With an error code, a removal that fails does not throw out of the destructor.
    std::error_code ec;
    for (const std::string& d : made) std::filesystem::remove_all(d, ec);
  }
};
// Built at the first call, so the owner is the process that first asks for a folder.
temp_dirs& owned_dirs() {
  static temp_dirs dirs;
  return dirs;
}

// A name for a new file or folder in the temporary directory ($TMPDIR, or
// /tmp), to be made by mkdtemp or mkstemp.
std::string temp_template(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
}
}  // namespace

// mkdtemp replaces the X's in tmpl with the name it made; the result is "" when no folder could be
// made.
std::string make_temp_dir() {
  std::string tmpl = temp_template("korvitus-test");
  if (!mkdtemp(tmpl.data())) return std::string();
  owned_dirs().made.push_back(tmpl);
  return tmpl;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Appended, not summed: GCC 12 at -O3 sees a false overflow in the sum's
// inlined copy.
std::string source_path(const std::string& rel) {
  std::string path = KORVITUS_SOURCE_DIR;
  path.append("/").append(rel);
  return path;
}

void install_default_cfg(const std::string& dir, const std::string& machine) {
  write_file(dir + "/KORVITUS.CFG", read_file(source_path("config/" + machine + "/KORVITUS.CFG")));
}

bool load_png(const std::string& path, screen_image& img) { return png_read_indexed(path, img); }

// Reads pairs of a name and a whole number and stops at the first pair that does not fit. In "a 3
// b 5" the name b gives 5; of two equal names the first counts.
long long stat_value(const std::string& stats, const std::string& name) {
  std::istringstream in(stats);
  std::string n;
  long long v;
  while (in >> n >> v)
    if (n == name) return v;
  return -1;
}

namespace {
// Runs in a thread of its own until the last writing end is closed, and owns fd: it closes it at
// the end.
void drain(int fd, std::string* into) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) into->append(buf, static_cast<size_t>(n));
  close(fd);
}

// The environment of a headless run in dir, as "NAME=value" strings.
std::vector<std::string> korvitus_environment(const std::string& dir, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  // Settings from the shell that started the tests must not reach the run.
  for (const char* v : {"KORVITUS_MACHINE", "KORVITUS_ROM", "KORVITUS_SPEED", "KORVITUS_RECORD", "KORVITUS_RECORD_FPS",
                        "KORVITUS_RECORD_SCALE", "COMPATIBILITY", "DISPLAY", "WAYLAND_DISPLAY"})
    vars.erase(v);
  vars["KORVITUS_FRONTEND"] = "headless";
  vars["KORVITUS_TRANSCRIPT"] = dir + "/transcript";
  vars["KORVITUS_SCREEN"] = dir + "/screen.png";
  vars["KORVITUS_STATS"] = dir + "/stats";
  // The caller's variables come last, so they can replace or unset even the settings made just
  // above.
  for (const auto& [k, v] : env) {
    if (v.empty())
      vars.erase(k);
    else
      vars[k] = v;
  }
  std::vector<std::string> strings;
  for (const auto& [k, v] : vars) strings.push_back(k + "=" + v);
  return strings;
}
}  // namespace

run_result run_korvitus(const std::string& dir, const std::string& script,
                        const std::map<std::string, std::string>& env) {
  run_result r;
  r.screen_path = dir + "/screen.png";
  std::vector<std::string> strings = korvitus_environment(dir, env);
  std::vector<char*> envp;
  // envp only points into strings, which must stay unchanged until the spawn.
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // The program may end before it has read its whole script.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  // The child keeps only the copies on 0, 1 and 2. If it still held the writing end of its own
  // input, it would never see that input end.
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  char* argv[] = {const_cast<char*>(KORVITUS_BIN), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, KORVITUS_BIN, &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The child's ends are closed here too: while this process held a writing end, the reader
  // threads would wait for ever.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
  }
  // Both outputs are read while the script is being written; otherwise a full pipe could leave the
  // child and this process waiting for each other.
  std::thread out_reader(drain, out_pipe[0], &r.out), err_reader(drain, err_pipe[0], &r.err);
  size_t done = 0;
  while (done < script.size()) {
    ssize_t n = write(in_pipe[1], script.data() + done, script.size() - done);
    // A child that has already ended makes the write fail, and the rest of the script is dropped.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // This ends the child's input, and must come before the joins, because the child may run until
  // it has seen that end.
  close(in_pipe[1]);
  out_reader.join();
  err_reader.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit with 3 gives 3, a death by signal 9 gives 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.transcript = read_file(dir + "/transcript");
  r.stats = read_file(dir + "/stats");
  return r;
}

std::string build_program(const std::string& name) {
  const std::string bin = KORVITUS_BIN;
  // With a binary at /b/korvitus, the name korvitus-pid gives /b/korvitus-pid.
  return bin.substr(0, bin.rfind('/') + 1) + name;
}

namespace {
// A file for a child's standard stream, outside the directory it runs in.
std::string stream_file() {
  std::string tmpl = temp_template("korvitus-stream");
  const int fd = mkstemp(tmpl.data());
  if (fd >= 0) close(fd);
  return tmpl;
}

// fork and exec with the streams on files; only async-signal-safe calls
// happen in the child before exec.
int spawn_with_files(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                     char* const* envp, const std::string& in_file, const std::string& out_file,
                     const std::string& err_file, long long file_size_limit) {
  // The argument list is built before the fork, as allocating memory is not async-signal-safe.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return static_cast<int>(pid);
  const int in = open(in_file.c_str(), O_RDONLY);
  const int out = open(out_file.c_str(), O_WRONLY | O_TRUNC);
  const int err = open(err_file.c_str(), O_WRONLY | O_TRUNC);
  // 126 stands for a failed preparation and 127 for a failed exec. _exit skips the exit handlers
  // and stream buffers inherited from the test program.
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (chdir(dir.c_str()) != 0) _exit(126);
  // The ignored signal and the limit both survive exec. The limit also holds for the files behind
  // standard output and error.
  if (file_size_limit > 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
  }
  // Without envp the child inherits the environment of the tests.
  if (envp)
    execve(path.c_str(), argv.data(), envp);
  else
    execv(path.c_str(), argv.data());
  _exit(127);
}

int wait_code(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

// Only the soft limit is lowered; with the hard one untouched, the destructor may raise it again.
// The limit holds for the whole process, so nested caps must end in reverse order.
file_size_cap::file_size_cap(long long bytes) {
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  old_cur = static_cast<long long>(old.rlim_cur);
  old_max = static_cast<long long>(old.rlim_max);
  // Ignored before the limit drops, and restored only after it is lifted, so that no write meets
  // the limit with the old handler in place.
  old_signal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &low);
}

file_size_cap::~file_size_cap() {
  struct rlimit old = {static_cast<rlim_t>(old_cur), static_cast<rlim_t>(old_max)};
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_signal);
}

run_result run_program(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                       const std::string& input, long long file_size_limit) {
  run_result r;
  const std::string in = stream_file(), out = stream_file(), err = stream_file();
  write_file(in, input);
  const int pid = spawn_with_files(path, args, dir, nullptr, in, out, err, file_size_limit);
  r.code = wait_code(pid);
  r.out = read_file(out);
  r.err = read_file(err);
  for (const std::string& f : {in, out, err}) unlink(f.c_str());
  return r;
}

korvitus_child start_korvitus(const std::string& dir, const std::string& script,
                              const std::map<std::string, std::string>& env, long long file_size_limit) {
  korvitus_child c;
  c.dir = dir;
  c.out_file = stream_file();
  c.err_file = stream_file();
  c.in_file = stream_file();
  write_file(c.in_file, script);
  std::vector<std::string> strings = korvitus_environment(dir, env);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  c.pid = spawn_with_files(KORVITUS_BIN, {}, dir, envp.data(), c.in_file, c.out_file, c.err_file, file_size_limit);
  return c;
}

// To be called once for each start: it reaps the process and deletes the stream files.
run_result wait_korvitus(const korvitus_child& c) {
  run_result r;
  r.code = wait_code(c.pid);
  r.out = read_file(c.out_file);
  r.err = read_file(c.err_file);
  r.transcript = read_file(c.dir + "/transcript");
  r.stats = read_file(c.dir + "/stats");
  r.screen_path = c.dir + "/screen.png";
  for (const std::string& f : {c.in_file, c.out_file, c.err_file}) unlink(f.c_str());
  return r;
}

const std::string& whole_default_picture() {
  // The run happens at the first call; a failed one leaves "" for all later calls as well.
  static const std::string whole = [] {
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    // The script holds a backslash and an r here, not a carriage return.
    return run_korvitus(dir, "xC\\rEEE").code == 0 ? read_file(dir + "/DEFAULT.PID") : std::string();
  }();
  return whole;
}

std::string resumed_default_picture(const std::string& dir) {
  return run_korvitus(dir, "xL\\rEE").code == 0 ? read_file(dir + "/DEFAULT.PID") : std::string();
}

// The tool runs in /, so a relative path would be looked up from there.
std::string picture_info(const std::string& path) {
  return run_program(build_program("korvitus-pid"), {"info", path}, "/").out;
}

run_result run_korvitus_capped(const std::string& dir, const std::string& script, long long file_size_limit,
                               std::map<std::string, std::string> env) {
  const std::string side = make_temp_dir(), fifo = side + "/transcript";
  mkfifo(fifo.c_str(), 0600);
  // The reading end is opened first and without blocking, so this open does not wait for a writer
  // and the child's open finds a reader. O_CLOEXEC keeps this end out of the child.
  const int pipe_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // try_emplace leaves an entry of the caller's alone; the empty values below unset their
  // variables.
  env.try_emplace("KORVITUS_TRANSCRIPT", fifo);
  env.try_emplace("KORVITUS_SCREEN", "");
  env.try_emplace("KORVITUS_STATS", "");
  run_result r = wait_korvitus(start_korvitus(dir, script, env, file_size_limit));
  // wait_korvitus has read dir/transcript, which may stem from an earlier run.
  r.transcript.clear();
  char buf[4096];
  // The child has ended, so this takes what the pipe still holds and then meets its end.
  for (ssize_t n; (n = read(pipe_end, buf, sizeof buf)) > 0;) r.transcript.append(buf, static_cast<size_t>(n));
  close(pipe_end);
  unlink(fifo.c_str());
  rmdir(side.c_str());
  return r;
}

std::string screen_text_line(const screen_image& img, int row) {
  // A height of 225 gives 25 lines of 9 rows; any other height is read in rows of 8.
  const int cell_h = img.height == 225 ? 9 : 8, fg = static_cast<int>(img.palette.size()) - 1;
  std::string line;
  for (int col = 0; col < img.width / 8; ++col) {
    char found = '?';
    // The blank, 32, is tried first, and the first glyph that matches wins.
    for (int ch = 32; ch < 127 && found == '?'; ++ch) {
      bool same = true;
      for (int r = 0; r < cell_h && same; ++r)
        for (int b = 0; b < 8 && same; ++b) {
          // Bit 0x80 is the leftmost pixel. The ninth row of a tall cell has no font data and must
          // be all background.
          const bool lit = r < 8 && (font8x8[ch][r] & (0x80 >> b));
          // On a screen 320 wide, row 1, col 2, r 0 and b 3 give pixel 8 * 320 + 16 + 3 = 2579.
          same = img.pixels[static_cast<size_t>((row * cell_h + r) * img.width + col * 8 + b)] == (lit ? fg : 0);
        }
      if (same) found = static_cast<char>(ch);
    }
    line += found;
  }
  // On a blank line the search returns npos, which plus 1 is 0, so the whole line is erased.
  return line.erase(line.find_last_not_of(' ') + 1);
}
