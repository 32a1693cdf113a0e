// The shell in-process: keyboard layer, menu engine, text placement, the
// alert and the fatal stop.
#include "shell/shell.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "display/display.h"
#include "frontend/headless.h"
#include "machine/crt.h"
#include "machine/machine.h"
#include "machine/video_bios.h"
#include "shell/messages.h"
#include "shell/program.h"

namespace {

struct ShellTest : ::testing::Test {
  // The keyboard, menu and display state are globals that outlive a test, so each start puts them
  // back by hand. The transcript is emptied last, so the expected strings hold only what the test
  // itself prints.
  void start(const std::string& script) {
    scr_unbind();
    kbd_key = 0;
    menu_showing = menu_matching = 0;
    headless_begin(script);
    machine_power_on(MACHINE_PC, nullptr);
    scr_setup();
    txt_clear();
    headless_transcript_clear();
  }
  void TearDown() override { scr_unbind(); }
};

TEST_F(ShellTest, FatalStopSequence) {
  start("k");
  con_puts("PAIR ELEMENTS EXHAUSTED");
  // No exit uses -1 here, so a fatal_error that returned instead of throwing would fail the check
  // below.
  int code = -1;
  try {
    fatal_error();
  } catch (const machine_halt& h) {
    code = h.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(headless_transcript(), "PAIR ELEMENTS EXHAUSTED\r\nFATAL ERROR - \a\r\nTYPE ANY KEY TO CONTINUE:");
  EXPECT_EQ(machine_stats.bells, 1u);
  EXPECT_EQ(video_mode, 3);  // scr_exit ran
}

TEST_F(ShellTest, AlertTakesAPendingKeyAtOnceAndContinues) {
  start("");
  // The script is empty, so this key is the only one that can end the wait.
  kbd_key = 'z';
  alert_wait();
  EXPECT_EQ(kbd_key, 0);
  EXPECT_EQ(headless_transcript(), "\a\r\nTYPE ANY KEY TO CONTINUE:");
  EXPECT_EQ(video_mode, 4);
}

TEST_F(ShellTest, MenuItemOutsideBothPassesIsFatal) {
  // start leaves both menu_showing and menu_matching at 0, so the item belongs to neither pass;
  // the k answers the stop's prompt.
  start("k");
  EXPECT_THROW(menu_item('X', "x"), machine_halt);
  EXPECT_EQ(headless_transcript(), "\r\nFATAL ERROR - \a\r\nTYPE ANY KEY TO CONTINUE:");
}

TEST_F(ShellTest, MatchPassUpperCasesAndTakesOnlyTheFirstItem) {
  start("");
  int hits = 0;
  kbd_key = 'c';
  menu_select_quiet();
  // The weights tell the outcomes apart: 1 is the first item alone, 10 the second alone, 11 both.
  if (menu_item('C', "one")) hits += 1;
  if (menu_item('C', "two")) hits += 10;
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(menu_hit, 1);
  EXPECT_EQ(kbd_key, 0);
  kbd_key = '1';
  menu_select_quiet();
  EXPECT_EQ(kbd_key, '1');
  EXPECT_FALSE(menu_item('1' - '1' + 'A', "a"));
  // It was 1 after the first half, so the new pass has reset it.
  EXPECT_EQ(menu_hit, 0);
}

TEST_F(ShellTest, RejectBeepsAndFlushesTypedAheadKeys) {
  start("{poll 1}a{poll 1}b{poll 1}c");
  kbd_key = 'x';
  menu_select_quiet();
  menu_reject();
  EXPECT_EQ(kbd_key, 0);
  EXPECT_EQ(machine_stats.bells, 1u);
  EXPECT_EQ(headless_transcript(), "\a");
}

TEST_F(ShellTest, HeadPrintsTheTitleOnce) {
  start("");
  menu_title = "KORVITUS Main";
  menu_head();
  menu_head();
  EXPECT_EQ(headless_transcript(), "KORVITUS Main Menu.\r\n\r\n Menu.\r\n\r\n");
}

TEST_F(ShellTest, TextWrapsBeforeReachingTheLastColumn) {
  start("");
  std::string t39(39, 'a');
  txt_put(t39.c_str());
  EXPECT_EQ(txt_col, 39);
  // In 40 columns, 39 + 2 would run over, so the string moves whole to a new line and ends at
  // column 2.
  txt_put("bc");
  EXPECT_EQ(txt_col, 2);
  txt_put(std::string(45, 'd').c_str());
  EXPECT_EQ(txt_col, 45);
  EXPECT_EQ(headless_transcript(), t39 + "\r\nbc\r\n" + std::string(45, 'd'));
}

TEST_F(ShellTest, BarItemsWrapBetweenItems) {
  start("");
  menu_sep = "-";
  txt_locate(0, 0);
  menu_bar_head();
  // The first five items take 6 + 8 + 8 + 9 + 6 = 37 columns; O-Out with its two blanks needs 7
  // more, so it starts the second row.
  for (const char* t : {"Up", "Down", "Left", "Right", "In", "Out", "End"}) menu_item(t[0], t);
  EXPECT_EQ(headless_transcript(), "  U-Up  D-Down  L-Left  R-Right  I-In\r\n  O-Out  E-End");
}

TEST_F(ShellTest, BeepWaitReturnsAfterOneBeepWhenAKeyIsPending) {
  start("");
  kbd_key = 'Z';
  kbd_beep_wait();
  EXPECT_EQ(machine_stats.bells, 1u);
  EXPECT_EQ(kbd_key, 'Z');
}

TEST_F(ShellTest, BeepWaitBeepsEveryFiveHundredPolls) {
  // Beeps fall at the start and after 500 and 1000 polls, which makes three before the q arrives.
  start("{poll 1200}q");
  kbd_beep_wait();
  EXPECT_EQ(kbd_key, 'q');
  EXPECT_EQ(machine_stats.bells, 3u);
}

TEST_F(ShellTest, PromptEchoesAndKeepsTheKey) {
  start("y");
  kbd_prompt();
  EXPECT_EQ(kbd_key, 'y');
  EXPECT_EQ(headless_transcript(), "y");
}

TEST_F(ShellTest, UpperCaseInPlace) {
  // '{' is the character right after 'z', so it catches a letter range one too wide.
  char s[] = "ab1.z{";
  txt_upper(s);
  EXPECT_STREQ(s, "AB1.Z{");
}

TEST_F(ShellTest, AllocOrDieGivesMemory) {
  start("");
  void* p = alloc_or_die(1600);
  EXPECT_NE(p, nullptr);
  std::free(p);
}

}  // namespace
