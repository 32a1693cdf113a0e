// The emulated machine: the key script, DOS console line input, DOS files,
// the command interpreter's listing and the environment.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "frontend/headless.h"
#include "machine/crt.h"
#include "machine/dos_console.h"
#include "machine/dos_files.h"
#include "machine/dos_process.h"
#include "machine/machine.h"
#include "machine/video_bios.h"
#include "testkit.h"

namespace {

void power_on(const std::string& script) {
  headless_begin(script);
  machine_power_on(MACHINE_PC, nullptr);
}

std::vector<int> waiting_keys(const std::string& script, int n) {
  power_on(script);
  std::vector<int> keys;
  for (int i = 0; i < n; ++i) keys.push_back(dos_key_wait());
  return keys;
}

TEST(KeyScript, EscapesAndIgnoredLineEnds) {
  EXPECT_EQ(waiting_keys("a\\r\\n\\e\\b\\t\\\\\\{\\x7F\\x00\r\nb", 10),
            (std::vector<int>{'a', 13, 10, 27, 8, 9, '\\', '{', 0x7F, 0}));
}

TEST(KeyScript, ExhaustedScriptEndsWithCode3) {
  power_on("a");
  EXPECT_EQ(dos_key_wait(), 'a');
  try {
    dos_key_wait();
    FAIL();
  } catch (const machine_halt& h) {
    EXPECT_EQ(h.code, 3);
  }
}

TEST(KeyScript, IdleRuleDeliversAtThe64thEmptyQuery) {
  power_on("k");
  for (int i = 1; i < 64; ++i) ASSERT_EQ(dos_key_query(), -1) << i;
  EXPECT_EQ(dos_key_query(), 'k');
}

TEST(KeyScript, DrawingBetweenQueriesRestartsTheCount) {
  power_on("k");
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(dos_key_query(), -1);
    if (i % 50 == 0) con_putc('.');
  }
  int n = 0;
  while (dos_key_query() < 0) ++n;
  EXPECT_LT(n, 64);
}

TEST(KeyScript, PollDeliversAtTheNthQuery) {
  power_on("{poll 5}a{poll 1}b");
  for (int i = 1; i < 5; ++i) ASSERT_EQ(dos_key_query(), -1);
  EXPECT_EQ(dos_key_query(), 'a');
  EXPECT_EQ(dos_key_query(), 'b');
}

TEST(KeyScript, WaitingReadTakesAPolledKeyAtOnce) {
  power_on("{poll 1000}a");
  EXPECT_EQ(dos_key_wait(), 'a');
}

TEST(KeyScript, ScreenIsWrittenWhenTheProgramFirstWaits) {
  std::string dir = make_temp_dir();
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

TEST(KeyScript, UnknownBracesAreKeys) {
  EXPECT_EQ(waiting_keys("{x}", 3), (std::vector<int>{'{', 'x', '}'}));
}

TEST(LineInput, EditingAndLimit) {
  power_on("ab\\bc" + std::string(20, 'z') + "\\r");
  char buf[32];
  int n = dos_line_input(buf, 19);
  EXPECT_EQ(n, 19);
  EXPECT_EQ(std::string(buf), "ac" + std::string(17, 'z'));
  std::string expect = "ab\b \bc" + std::string(17, 'z') + "\a\a\a\r";
  EXPECT_EQ(headless_transcript(), expect);
  EXPECT_EQ(machine_stats.bells, 3u);
}

TEST(LineInput, EmptyLineAndBackspaceAtStart) {
  power_on("\\b\\r");
  char buf[32];
  EXPECT_EQ(dos_line_input(buf, 19), 0);
  EXPECT_EQ(headless_transcript(), "\r");
}

TEST(Console, LineFeedGoesOutAsCrLfAndBellRings) {
  power_on("");
  con_printf("%d\n", 42);
  dos_direct_out(7);
  EXPECT_EQ(headless_transcript(), "42\r\n\a");
  EXPECT_EQ(machine_stats.bells, 1u);
}

TEST(Console, TeletypeScrollsInModeFour) {
  power_on("");
  int10(0x0004, 0, 0);
  con_puts("top");
  for (int i = 0; i < 25; ++i) con_putc('\n');
  EXPECT_EQ(cursor_row, 24);
  screen_image img;
  screen_capture(img);
  ASSERT_EQ(img.width, 320);
  int lit = 0;
  for (uint8_t p : img.pixels) lit += p != 0;
  EXPECT_EQ(lit, 0);   // "top" has scrolled off the screen
}

struct DosFiles : ::testing::Test {
  std::string dir, old;
  void SetUp() override {
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    dir = make_temp_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    power_on("");
  }
  void TearDown() override { (void)!chdir(old.c_str()); }
};

TEST_F(DosFiles, NamesMatchWithoutRegardToCase) {
  write_file("korvitus.$$$", "abc");
  int h = dos_open("KORVITUS.$$$");
  ASSERT_GE(h, 0);
  char b[8];
  EXPECT_EQ(dos_read(h, b, 8), 3);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_delete("Korvitus.$$$"), 0);
  EXPECT_FALSE(file_exists("korvitus.$$$"));
}

TEST_F(DosFiles, NamesReachingOutsideAreRefused) {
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
  EXPECT_EQ(dos_rename("A.PID", "B.PID"), -1);
  EXPECT_EQ(dos_replace("A.PID", "B.PID"), 0);
  EXPECT_EQ(read_file("b.pid"), "a");
  EXPECT_FALSE(file_exists("A.PID"));
  EXPECT_FALSE(file_exists("B.PID"));
}

TEST_F(DosFiles, BufferedWriteAndRead) {
  crt_file* f = crt_fopen("T.BIN", "wb");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 10000; ++i) crt_putc(i & 0xFF, f);
  EXPECT_EQ(crt_sync(f), 0);
  EXPECT_EQ(crt_fclose(f), 0);
  f = crt_fopen("t.bin", "rb");
  ASSERT_NE(f, nullptr);
  int n = 0, bad = 0;
  for (int c; (c = crt_getc(f)) >= 0; ++n) bad += c != (n & 0xFF);
  crt_fclose(f);
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(bad, 0);
}

TEST_F(DosFiles, DirListsMatchingNamesInUpperCase) {
  write_file("default.pid", "12345");
  write_file("OTHER.PID", "");
  write_file("KORVITUS.CFG", "x");
  write_file("toolongname.pid", "x");
  EXPECT_EQ(dos_exec("c:\\command.com", "/cdir *.pid"), 0);
  const std::string& t = headless_transcript();
  EXPECT_NE(t.find("DEFAULT  PID         5"), std::string::npos) << t;
  EXPECT_NE(t.find("OTHER    PID         0"), std::string::npos);
  EXPECT_EQ(t.find("KORVITUS CFG"), std::string::npos);
  EXPECT_EQ(t.find("TOOLONG"), std::string::npos);
  EXPECT_NE(t.find("        2 File(s)"), std::string::npos);
  EXPECT_EQ(dos_exec("C:\\OTHER.COM", "/cdir *.pid"), -1);
  EXPECT_EQ(dos_exec("", "/cdir *.pid"), -1);
}

TEST(Environment, ComspecIsAddedWhenMissing) {
  unsetenv("COMSPEC");
  power_on("");
  ASSERT_NE(dos_getenv("COMSPEC"), nullptr);
  EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
  setenv("COMSPEC", "D:\\SHELL.COM", 1);
  power_on("");
  EXPECT_STREQ(dos_getenv("COMSPEC"), "D:\\SHELL.COM");
  unsetenv("COMSPEC");
  EXPECT_EQ(dos_getenv("NO_SUCH_VARIABLE_HERE"), nullptr);
}

TEST(Machine, RomFileMustBe64K) {
  std::string dir = make_temp_dir();
  write_file(dir + "/short.rom", std::string(100, '\0'));
  EXPECT_THROW(machine_power_on(MACHINE_PC, (dir + "/short.rom").c_str()), host_error);
  EXPECT_THROW(machine_power_on(MACHINE_PC, (dir + "/missing.rom").c_str()), host_error);
  EXPECT_THROW(machine_kind_from_name("vax"), host_error);
}

}  // namespace
