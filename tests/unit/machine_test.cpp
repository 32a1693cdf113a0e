// The emulated machine: the key script, DOS console line input, DOS files,
// the command interpreter's listing and the environment.
#include "machine/machine.h"
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "frontend/headless.h"
#include "frontend/safe_write.h"
#include "machine/crt.h"
#include "machine/dos_console.h"
#include "machine/dos_files.h"
#include "machine/dos_process.h"
#include "machine/video_bios.h"
#include "testkit.h"

namespace {

// Starts a machine with this key script and no ROM file. Tests compare the whole transcript and
// the bell count afterwards, so they rely on both starting afresh here.
void power_on(const std::string& script) {
  headless_begin(script);
  machine_power_on(MACHINE_PC, nullptr);
}

// Takes n keys with the waiting read. A wait beyond the script's last key throws machine_halt, so
// n must not exceed the keys the script holds.
std::vector<int> waiting_keys(const std::string& script, int n) {
  power_on(script);
  std::vector<int> keys;
  for (int i = 0; i < n; ++i) keys.push_back(dos_key_wait());
  return keys;
}

TEST(KeyScript, EscapesAndIgnoredLineEnds) {
  // The doubled backslashes are for C++; the script itself holds \r, \e, \x7F and so on, each of
  // which becomes one key. A brace is written \{ so that it cannot begin a command, and \x00 is a
  // key of value 0, not the end of the script.
  EXPECT_EQ(waiting_keys("a\\r\\n\\e\\b\\t\\\\\\{\\x7F\\x00\r\nb", 10),
            (std::vector<int>{'a', 13, 10, 27, 8, 9, '\\', '{', 0x7F, 0}));
}

TEST(KeyScript, ExhaustedScriptEndsWithCode3) {
  power_on("a");
  EXPECT_EQ(dos_key_wait(), 'a');
  // The end of the script shows as an exception, not as a return value. Without the FAIL a wait
  // that returned normally would pass unnoticed.
  try {
    dos_key_wait();
    FAIL();
  } catch (const machine_halt& h) {
    EXPECT_EQ(h.code, 3);
  }
}

TEST(KeyScript, IdleRuleDeliversAtThe64thEmptyQuery) {
  power_on("k");
  // i is the number of the query: 1 to 63 find nothing and the next one gets the key.
  for (int i = 1; i < 64; ++i) ASSERT_EQ(dos_key_query(), -1) << i;
  EXPECT_EQ(dos_key_query(), 'k');
}

TEST(KeyScript, DrawingBetweenQueriesRestartsTheCount) {
  power_on("k");
  // Output after queries 0, 50, 100 and 150 keeps the run of empty queries below 64, so 200 of
  // them bring no key.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(dos_key_query(), -1);
    if (i % 50 == 0) con_putc('.');
  }
  // The 49 queries after the last output already count, so about 14 more empty ones are enough. A
  // count begun anew here would need 63.
  int n = 0;
  while (dos_key_query() < 0) ++n;
  EXPECT_LT(n, 64);
}

TEST(KeyScript, PollDeliversAtTheNthQuery) {
  // The count starts over for each key: four queries are empty, the fifth gives a, and the very
  // next one gives b.
  power_on("{poll 5}a{poll 1}b");
  for (int i = 1; i < 5; ++i) ASSERT_EQ(dos_key_query(), -1);
  EXPECT_EQ(dos_key_query(), 'a');
  EXPECT_EQ(dos_key_query(), 'b');
}

// The poll number holds back queries only. If a waiting read obeyed it too, it would have nothing
// to return.
TEST(KeyScript, WaitingReadTakesAPolledKeyAtOnce) {
  power_on("{poll 1000}a");
  EXPECT_EQ(dos_key_wait(), 'a');
}

TEST(KeyScript, ScreenIsWrittenWhenTheProgramFirstWaits) {
  std::string dir = make_temp_dir();
  // The screen command stands between the keys, so it is due only after a has been taken. What the
  // program draws in answer to a is then in the picture, which is why the file must not exist
  // before the second wait.
  power_on("a{screen " + dir + "/s.png}b");
  dos_key_wait();
  EXPECT_FALSE(file_exists(dir + "/s.png"));
  con_puts("hello");
  dos_key_wait();
  screen_image img;
  ASSERT_TRUE(load_png(dir + "/s.png", img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 200);
}

// A brace that starts no known command is not swallowed or refused: all three characters arrive.
TEST(KeyScript, UnknownBracesAreKeys) { EXPECT_EQ(waiting_keys("{x}", 3), (std::vector<int>{'{', 'x', '}'})); }

TEST(LineInput, EditingAndLimit) {
  // Of a, b and the backspace one character is left, c makes two, and 17 of the 20 z fill the line
  // to 19. The other three are refused with a bell each, yet Enter is still accepted.
  power_on("ab\\bc" + std::string(20, 'z') + "\\r");
  char buf[32];
  int n = dos_line_input(buf, 19);
  EXPECT_EQ(n, 19);
  EXPECT_EQ(std::string(buf), "ac" + std::string(17, 'z'));
  // A backspace is echoed as back, blank, back, which wipes the character on the screen. The
  // refused characters leave only their bells.
  std::string expect = "ab\b \bc" + std::string(17, 'z') + "\a\a\a\r";
  EXPECT_EQ(headless_transcript(), expect);
  EXPECT_EQ(machine_stats.bells, 3u);
}

TEST(LineInput, EmptyLineAndBackspaceAtStart) {
  // With nothing to erase, the backspace must echo nothing, or it would wipe what stands before
  // the input. Enter alone gives length 0.
  power_on("\\b\\r");
  char buf[32];
  EXPECT_EQ(dos_line_input(buf, 19), 0);
  EXPECT_EQ(headless_transcript(), "\r");
}

TEST(Console, LineFeedGoesOutAsCrLfAndBellRings) {
  power_on("");
  // The line feed gains a carriage return on its way out. Byte 7, sent directly, appears in the
  // transcript and is counted as a bell too.
  con_printf("%d\n", 42);
  dos_direct_out(7);
  EXPECT_EQ(headless_transcript(), "42\r\n\a");
  EXPECT_EQ(machine_stats.bells, 1u);
}

TEST(Console, TeletypeScrollsInModeFour) {
  power_on("");
  // Function 0 of the video BIOS with mode 4: 320 x 200 graphics, where text is drawn as pixels.
  int10(0x0004, 0, 0);
  con_puts("top");
  // The rows are 0 to 24, so 24 line feeds bring the cursor to the last one and the 25th scrolls
  // by one row, just enough to push out row 0.
  for (int i = 0; i < 25; ++i) con_putc('\n');
  EXPECT_EQ(cursor_row, 24);
  screen_image img;
  screen_capture(img);
  ASSERT_EQ(img.width, 320);
  int lit = 0;
  for (uint8_t p : img.pixels) lit += p != 0;
  EXPECT_EQ(lit, 0);  // "top" has scrolled off the screen
}

// Runs each test in a new directory made the current one, since DOS names here carry no path. The
// old directory is kept and restored, as it belongs to the whole process and later tests would
// otherwise start in the wrong place.
struct DosFiles : ::testing::Test {
  std::string dir, old;
  void SetUp() override {
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    dir = make_temp_dir();
    // Fatal on failure, because the tests create and delete files by bare name and would do so in
    // the directory they were started from.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    power_on("");
  }
  // The negation is there because a cast to void alone does not quiet GCC's warning about an
  // unused result.
  void TearDown() override { (void)!chdir(old.c_str()); }
};

TEST_F(DosFiles, NamesMatchWithoutRegardToCase) {
  write_file("korvitus.$$$", "abc");
  int h = dos_open("KORVITUS.$$$");
  ASSERT_GE(h, 0);
  char b[8];
  // Eight bytes are asked for and three exist: a short count, not an error.
  EXPECT_EQ(dos_read(h, b, 8), 3);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_delete("Korvitus.$$$"), 0);
  EXPECT_FALSE(file_exists("korvitus.$$$"));
}

// The file a name opens when several differ from it only in case: the one
// of exactly that name, else the first in byte order, whatever order the
// directory lists them in.
TEST_F(DosFiles, ExactNameWinsAndOtherwiseTheFirstInByteOrder) {
  // Capitals sort before small letters in byte order: of default.pid, Default.pid and dEFAULT.PID,
  // the name DEFAULT.PID opens Default.pid, as D is 0x44 and d is 0x64. Rows with the same files
  // in another order show that the order of creation does not matter.
  struct row {
    std::vector<std::string> files;
    const char* name;
    const char* opened;  // the file whose contents a read gives, "" for none
  } rows[] = {
      {{"DEFAULT.PID", "default.pid"}, "DEFAULT.PID", "DEFAULT.PID"},
      {{"default.pid", "DEFAULT.PID"}, "DEFAULT.PID", "DEFAULT.PID"},
      {{"DEFAULT.PID", "default.pid"}, "default.pid", "default.pid"},
      {{"default.pid", "Default.pid", "dEFAULT.PID"}, "DEFAULT.PID", "Default.pid"},
      {{"a.pid", "A.pid", "a.PID", "A.Pid", "a.pId", "A.PId"}, "A.PID", "A.PId"},
      {{"dEFAULT.pid"}, "Default.Pid", "dEFAULT.pid"},
      {{"OTHER.PID"}, "DEFAULT.PID", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each file contains its own name, so the bytes read tell which one was opened.
    for (const std::string& f : r.files) write_file(f, f);
    char b[16] = {};
    const int h = dos_open(r.name);
    if (*r.opened) {
      ASSERT_GE(h, 0);
      EXPECT_EQ(std::string(b, static_cast<size_t>(dos_read(h, b, sizeof b))), r.opened);
      EXPECT_EQ(dos_close(h), 0);
    } else {
      EXPECT_EQ(h, -1);
    }
    // The next row must not find these files, since they would match its names too.
    for (const std::string& f : r.files) std::remove(f.c_str());
  }
}

TEST_F(DosFiles, NamesReachingOutsideAreRefused) {
  // Both kinds of slash, a drive letter, the parent directory and the empty name. Each of the
  // three calls must refuse them by itself.
  for (const char* n : {"../x", "a/b", "C:X", "\\x", "..", ""}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dos_create(n), -1);
    EXPECT_EQ(dos_open(n), -1);
    EXPECT_EQ(dos_delete(n), -1);
  }
}

TEST_F(DosFiles, RenameRefusesAnExistingTargetAndReplaceDoesNot) {
  write_file("A.PID", "a");
  write_file("b.pid", "b");
  // B.PID counts as taken because b.pid matches it without regard to case.
  EXPECT_EQ(dos_rename("A.PID", "B.PID"), -1);
  EXPECT_EQ(dos_replace("A.PID", "B.PID"), 0);
  // The replaced file keeps its spelling on the disk. A new B.PID beside it would leave two files
  // that match one name.
  EXPECT_EQ(read_file("b.pid"), "a");
  EXPECT_FALSE(file_exists("A.PID"));
  EXPECT_FALSE(file_exists("B.PID"));
}

// Only regular files are opened; a file is written neither through a link
// nor over a special file, and a new file takes only a free name.
TEST_F(DosFiles, SpecialFilesLinksAndTakenNames) {
  write_file("outside", "not to be touched");
  ASSERT_EQ(symlink("outside", "LINK.PID"), 0);
  ASSERT_EQ(symlink("nowhere", "DANGLING.PID"), 0);
  // An ordinary open of a pipe for reading blocks until a writer comes, so here a refusal must
  // come without such a wait.
  ASSERT_EQ(mkfifo("PIPE.PID", 0644), 0);
  ASSERT_EQ(mkdir("DIR.PID", 0755), 0);
  // A link that leads to a device: following it is not enough, what it leads to must be a regular
  // file as well.
  ASSERT_EQ(symlink("/dev/zero", "ZERO.PID"), 0);
  write_file("OLD.PID", "old");
  // What each call is to do with the name: dos_open, dos_create, dos_create_new, and dos_replace
  // with the name as its target.
  const struct {
    const char* name;
    bool opens, creates, creates_new, replaced;
  } cases[] = {
      // A link is read through (it leads to a regular file), never written.
      {"LINK.PID", true, false, false, false},  {"DANGLING.PID", false, false, false, false},
      {"PIPE.PID", false, false, false, false}, {"DIR.PID", false, false, false, false},
      {"ZERO.PID", false, false, false, false}, {"old.pid", true, true, false, true},
      {"FREE.PID", false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int h = dos_open(c.name);
    EXPECT_EQ(h >= 0, c.opens);
    if (h >= 0) dos_close(h);
    // Tried before dos_create, which would leave FREE.PID behind and so take the name. What it
    // makes is removed again, so that dos_create also starts from a free name.
    h = dos_create_new(c.name);
    EXPECT_EQ(h >= 0, c.creates_new);
    if (h >= 0) {
      dos_close(h);
      unlink(c.name);
    }
    h = dos_create(c.name);
    EXPECT_EQ(h >= 0, c.creates);
    if (h >= 0) dos_close(h);
    // Made anew for each case, because a successful replace uses it up. The unlink below clears it
    // after a refused one.
    write_file("NEW.$$$", "copy");
    EXPECT_EQ(dos_replace("NEW.$$$", c.name) == 0, c.replaced);
    unlink("NEW.$$$");
  }
  EXPECT_EQ(read_file("outside"), "not to be touched");
  // Creating through the dangling link would have made this file.
  EXPECT_FALSE(file_exists("nowhere"));
  EXPECT_EQ(read_file("OLD.PID"), "copy");
}

TEST_F(DosFiles, RenameNeverReplaces) {
  write_file("A.$$$", "a");
  mkdir("DIR.PID", 0755);
  ASSERT_EQ(symlink("nowhere", "LINK.PID"), 0);
  // The dangling link is the harder case: a test that follows it finds nothing and would take the
  // name for free.
  for (const char* taken : {"DIR.PID", "LINK.PID"}) EXPECT_EQ(dos_rename("A.$$$", taken), -1) << taken;
  EXPECT_EQ(dos_rename("a.$$$", "A1.PID"), 0);
  EXPECT_EQ(read_file("A1.PID"), "a");
  EXPECT_FALSE(file_exists("nowhere"));
}

// A file made new and still being written when the machine is switched
// off was never finished: it goes. Finished and other files stay.
TEST_F(DosFiles, UnfinishedNewFilesGoWithThePower) {
  // Three files that differ in one thing each: made new and still open, made new and closed, and
  // made with plain dos_create and still open. Only the first may vanish.
  const int open_new = dos_create_new("KORVITUS.$$$");
  const int closed_new = dos_create_new("DONE.PID");
  const int plain = dos_create("PLAIN.PID");
  ASSERT_GE(open_new, 0);
  ASSERT_GE(closed_new, 0);
  ASSERT_GE(plain, 0);
  dos_close(closed_new);
  // Switching off leaves by throwing machine_halt, which is caught here so that the disk can be
  // looked at afterwards.
  try {
    machine_power_off(0);
  } catch (const machine_halt&) {
  }
  EXPECT_FALSE(file_exists("KORVITUS.$$$"));
  EXPECT_TRUE(file_exists("DONE.PID"));
  EXPECT_TRUE(file_exists("PLAIN.PID"));
  dos_close(open_new);
  dos_close(plain);
}

TEST_F(DosFiles, BufferedWriteAndRead) {
  crt_file* f = crt_fopen("T.BIN", "wb");
  ASSERT_NE(f, nullptr);
  // The bytes count up and wrap at 256, so a single byte lost or repeated puts all later ones out
  // of step.
  for (int i = 0; i < 10000; ++i) crt_putc(i & 0xFF, f);
  EXPECT_EQ(crt_sync(f), 0);
  EXPECT_EQ(crt_fclose(f), 0);
  f = crt_fopen("t.bin", "rb");
  ASSERT_NE(f, nullptr);
  int n = 0, bad = 0;
  // Only a negative value ends the loop. A byte 0xFF must therefore come back as 255; as -1 it
  // would stop the count at 255 instead of 10000.
  for (int c; (c = crt_getc(f)) >= 0; ++n) bad += c != (n & 0xFF);
  crt_fclose(f);
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(bad, 0);
}

// The descriptors this process has open.
int open_descriptors() {
  // The count includes the entries . and .. and the descriptor of the listing itself, so only the
  // difference between two calls means anything. If the directory cannot be opened, both give 0.
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Write-backs, directory syncs and the closing of replaced files go to the
// disk's thread, far more of them at once than it queues, from the
// machine's files and from whole files written beside them: every file
// ends complete, and once the power is off none is left open.
TEST_F(DosFiles, TheDiskThreadFinishesEveryFileItIsGiven) {
  const int before = open_descriptors();
  const std::string block(4096, 'k');
  for (int i = 0; i < 40; ++i) {
    std::string why;
    // The round's number at the end makes each version different, so an older one left in place at
    // the end would be noticed.
    ASSERT_EQ(safe_write("whole.png", block + std::to_string(i), true, why), SAFE_WRITTEN) << why;
    const int h = dos_create("NEW.$$$");
    ASSERT_GE(h, 0);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(dos_write(h, block.data(), static_cast<int>(block.size())), 4096);
    const std::string tail = std::to_string(i);
    ASSERT_EQ(dos_write(h, tail.data(), static_cast<int>(tail.size())), static_cast<int>(tail.size()));
    // Commit, close and replace follow at once on the writes, and the next round replaces the same
    // name again, so work on one version can still be waiting when the next arrives.
    ASSERT_EQ(dos_commit(h), 0);
    ASSERT_EQ(dos_close(h), 0);
    ASSERT_EQ(dos_replace("NEW.$$$", "PIC.PID"), 0);
  }
  try {
    machine_power_off(0);
  } catch (const machine_halt&) {
  }
  // Nothing is waited for here: switching off must itself have seen the queued work through, or
  // descriptors would still be open.
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(read_file("PIC.PID"), block + block + block + "39");
  EXPECT_EQ(read_file("whole.png"), block + "39");
}

TEST_F(DosFiles, DirListsMatchingNamesInUpperCase) {
  write_file("default.pid", "12345");
  write_file("OTHER.PID", "");
  write_file("KORVITUS.CFG", "x");
  write_file("toolongname.pid", "x");
  // Two files are listed: KORVITUS.CFG does not match the pattern, and toolongname has 11
  // characters where a DOS name has room for 8. The names are padded to columns, with the size
  // after them.
  EXPECT_EQ(dos_exec("c:\\command.com", "/cdir *.pid"), 0);
  const std::string& t = headless_transcript();
  EXPECT_NE(t.find("DEFAULT  PID          5"), std::string::npos) << t;
  EXPECT_NE(t.find("OTHER    PID          0"), std::string::npos);
  EXPECT_EQ(t.find("KORVITUS CFG"), std::string::npos);
  EXPECT_EQ(t.find("TOOLONG"), std::string::npos);
  EXPECT_NE(t.find("        2 File(s)"), std::string::npos);
  // Another program's name is refused even with arguments that would list, and so is an empty one.
  EXPECT_EQ(dos_exec("C:\\OTHER.COM", "/cdir *.pid"), -1);
  EXPECT_EQ(dos_exec("", "/cdir *.pid"), -1);
}

TEST(Environment, ComspecIsAddedWhenMissing) {
  unsetenv("COMSPEC");
  power_on("");
  ASSERT_NE(dos_getenv("COMSPEC"), nullptr);
  EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
  // A value the host already has must win over the default. The machine is powered on again after
  // the change, so the test does not ask for it to be seen while running.
  setenv("COMSPEC", "D:\\SHELL.COM", 1);
  power_on("");
  EXPECT_STREQ(dos_getenv("COMSPEC"), "D:\\SHELL.COM");
  // The variable belongs to the whole process, and later tests must not inherit this one's value.
  unsetenv("COMSPEC");
  EXPECT_EQ(dos_getenv("NO_SUCH_VARIABLE_HERE"), nullptr);
}

TEST(Machine, RomFileMustBe64K) {
  std::string dir = make_temp_dir();
  write_file(dir + "/short.rom", std::string(100, '\0'));
  // A file too short is refused like one that is missing, by an exception, so a machine never runs
  // on with part of a ROM.
  EXPECT_THROW(machine_power_on(MACHINE_PC, (dir + "/short.rom").c_str()), host_error);
  EXPECT_THROW(machine_power_on(MACHINE_PC, (dir + "/missing.rom").c_str()), host_error);
  EXPECT_THROW(machine_kind_from_name("vax"), host_error);
}

}  // namespace
