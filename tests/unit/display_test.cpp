// The driver slot table: binding, misuse reports and machine identification.
#include "display/display.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "display/cga_driver.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"
#include "shell/shell.h"

namespace {

// Checks how scr_setup() picks a driver from scr_driver_list and binds its operations, and what
// the calls report when used out of order. A driver is a null-terminated list, a detection
// function first and the operations after it, so small stub functions can stand in for a real one.
// Reports go to the headless transcript and take a key, which the tests supply by script or
// through kbd_key. The last tests match signatures against bios_rom directly.
int16_t seventeen() { return 17; }
int detect_yes() { return 1; }
int detect_no() { return 0; }
void noop() {}

struct DisplayTest : ::testing::Test {
  void SetUp() override {
    scr_unbind();
    scr_driver_list = scr_default_drivers;
    kbd_key = 0;
    scr_key_ahead = &kbd_key;  // as the program binds it
  }
  void TearDown() override {
    // A test may leave the list pointing at an array on its own stack, so it is put back before
    // the next test.
    scr_unbind();
    scr_driver_list = scr_default_drivers;
  }
  void power_on(const std::string& script, machine_kind kind = MACHINE_PC) {
    headless_begin(script);
    machine_power_on(kind, nullptr);
  }
};

TEST_F(DisplayTest, OperationBeforeSetupReportsAndReturnsTheKey) {
  power_on("ab");
  // The key that answers the report comes back as the result, so a caller gets 'a' (97) for a
  // width.
  EXPECT_EQ(scr_width(), 'a');
  EXPECT_EQ(headless_transcript(), "\r\n\r\nERROR: scr_setup() not first\r\n");
  scr_setup();
  EXPECT_EQ(scr_width(), 320);
}

TEST_F(DisplayTest, SecondSetupReportsAndKeepsTheDriver) {
  power_on("k");
  scr_setup();
  headless_transcript_clear();
  EXPECT_EQ(scr_setup(), 1);
  EXPECT_EQ(headless_transcript(), "\r\n\r\nERROR: 2nd setup\r\n");
  EXPECT_EQ(video_mode, 4);
  EXPECT_EQ(scr_colors(), 4);
}

TEST_F(DisplayTest, ReportTakesAKeyAlreadyPending) {
  power_on("");
  kbd_key = 'q';
  EXPECT_EQ(scr_error("x"), 'q');
  EXPECT_EQ(kbd_key, 0);
}

TEST_F(DisplayTest, TableLengthsAreChecked) {
  struct row {
    int ops;
    bool exit_bound;
  };
  // A full list has 18 operations, so these are one short and one over. The report does not undo
  // the binding: scr_colors() already reaches the stub.
  for (row r : {row{17, false}, row{19, true}}) {
    SCOPED_TRACE(r.ops);
    scr_unbind();
    std::vector<scr_op> list;
    list.push_back(reinterpret_cast<scr_op>(detect_yes));
    for (int k = 1; k <= r.ops; ++k)
      list.push_back(k == SLOT_EXIT ? static_cast<scr_op>(noop) : reinterpret_cast<scr_op>(seventeen));
    list.push_back(nullptr);
    const scr_op* drivers[] = {list.data(), nullptr};
    scr_driver_list = drivers;
    // The second key is for the short list, where scr_exit() is still unbound and reports too.
    power_on("zz");
    EXPECT_EQ(scr_setup(), 1);
    EXPECT_EQ(headless_transcript(), "\r\n\r\nERROR: table lengths\r\n");
    EXPECT_EQ(scr_colors(), 17);
    headless_transcript_clear();
    scr_exit();
    EXPECT_EQ(headless_transcript(), r.exit_bound ? "" : "\r\n\r\nERROR: scr_setup() not first\r\n");
    // The local array ends with this round, so the list must not go on pointing at it.
    scr_driver_list = scr_default_drivers;
  }
}

TEST_F(DisplayTest, FirstAcceptingDriverInListOrderIsBound) {
  // Detection, 18 operations and the closing null make 20 entries. Had this driver been bound, the
  // width would be 17.
  std::vector<scr_op> refuse(20, reinterpret_cast<scr_op>(seventeen));
  refuse[0] = reinterpret_cast<scr_op>(detect_no);
  refuse[19] = nullptr;
  const scr_op* drivers[] = {refuse.data(), cga_driver.data(), nullptr};
  scr_driver_list = drivers;
  power_on("");
  scr_setup();
  EXPECT_EQ(scr_width(), 320);
}

TEST_F(DisplayTest, NoDriverIsUnrecognizedComputerWithExitCode1) {
  // The clone is refused only while COMPATIBILITY is not set to IBM in the environment.
  power_on("k", MACHINE_CLONE);
  try {
    scr_setup();
    FAIL() << "scr_setup returned";
  } catch (const machine_halt& h) {
    EXPECT_EQ(h.code, 1);
  }
  EXPECT_EQ(headless_transcript(), "\r\n\r\nERROR: unrecognized computer\r\n");
  EXPECT_EQ(video_mode, 3);  // the display is not put back, and was never changed
}

TEST_F(DisplayTest, EveryIdentificationRowIsRecognised) {
  int rows = 0;
  for (const rom_sig* r = machine_id_table; r->text; ++r, ++rows) {
    SCOPED_TRACE(r->text);
    // Wiping the ROM removes the previous row's text, so a match can come only from the row under
    // test.
    std::memset(bios_rom, 0, sizeof bios_rom);
    EXPECT_EQ(rom_table_match(machine_id_table), 0);
    // bios_rom begins at address 0xF0000, so a signature at 0xFE00E goes to index 0xE00E.
    std::memcpy(bios_rom + (r->addr - 0xF0000), r->text, std::strlen(r->text));
    EXPECT_EQ(rom_table_match(machine_id_table), 1);
    EXPECT_EQ(rom_signature_at(r->text, r->addr), 1);
  }
  EXPECT_EQ(rows, 26);
}

TEST_F(DisplayTest, SignatureComparesOnlyTheTextsBytes) {
  power_on("", MACHINE_CLONE);
  std::copy_n("STDX", 4, bios_rom + 0xE00E);
  // The X after STD is not looked at: the text's own length ends the comparison, not a terminator
  // in the ROM.
  EXPECT_EQ(rom_signature_at("STD", 0xFE00E), 1);
  EXPECT_EQ(rom_signature_at("STDY", 0xFE00E), 0);
  EXPECT_EQ(rom_signature_at("", 0xF1234), 1);
  EXPECT_EQ(rom_signature_at("std", 0xFE00E), 0);
}

}  // namespace
