// The picture data file: header acceptance, text lines, the layout written
// byte for byte, the typed value streams of both forms, and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/pid_file.h"
#include "files_fixture.h"

namespace {

const std::string rev1 = "KORVITUS FILE FORMAT REV. 1 . ";
const std::string old1 = "LINES MUST HAVE EVEN LENGTH AND END IN <cr><lf>.";
const std::string old2 = "LINES MUST HAVE EVEN LENGTH && END IN <cr><lf>. ";
const std::string alert = "\x07\r\nTYPE ANY KEY TO CONTINUE:";

std::string word(uint16_t w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }

using PidFile = files_machine;

struct header_case {
  std::string first_line;
  bool accepted;
  int16_t rev1;
};

TEST_F(PidFile, HeaderAcceptance) {
  const header_case cases[] = {
      {rev1 + "\r\n", true, 1},
      {rev1 + "\n", true, 1},                   // LF alone
      {rev1.substr(0, 29) + "\r\n", false, 0},  // without the final blank
      {rev1 + " \r\n", false, 0},
      {"korvitus file format rev. 1 . \r\n", false, 0},
      {old1 + "\r\n", true, 0},
      {old2 + "\r\n", true, 0},
      {old2.substr(0, 47) + "\r\n", false, 0},
      {"", false, 0},
      {"\r\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    write_file(path("T.PID"), c.first_line + "42\r\n");
    power_on("k");
    in_name = "T.PID";
    pid_open();
    EXPECT_EQ(open_failed, c.accepted ? 0 : 1);
    if (c.accepted) {
      EXPECT_EQ(rev1_input, c.rev1);
      EXPECT_EQ(transcript(), "");
      get_line();
      EXPECT_STREQ(line_buf, "42");  // positioned at the first parameter line
      pid_close_input();
    } else {
      EXPECT_EQ(transcript(), "file format not original or rev. 1" + alert);
    }
  }
}

TEST_F(PidFile, MissingFileIsAnAlert) {
  power_on("k");
  in_name = "NONE.PID";
  pid_open();
  EXPECT_EQ(open_failed, 1);
  EXPECT_EQ(transcript(), "\r\nerror openning file" + alert);
}

TEST_F(PidFile, NamesMatchWithoutRegardToCase) {
  write_file(path("lower.pid"), rev1 + "\r\n");
  power_on("");
  in_name = "LOWER.PID";
  pid_open();
  EXPECT_EQ(open_failed, 0);
  pid_close_input();
}

// Each case: the text after the header, then the lines get_line returns.
struct line_case {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

TEST_F(PidFile, GetLineRules) {
  const std::string c77(77, 'a'), c78(78, 'b'), c79(79, 'c');
  const line_case cases[] = {
      {"77 characters are read whole", c77 + "\r\nnext\r\n", {c77, "next"}},
      {"78 lose their last, then an empty line", c78 + "\r\nnext\r\n", {c78.substr(0, 77), "", "next"}},
      {"79 lose their last, then an empty line", c79 + "\r\nnext\r\n", {c79.substr(0, 78), "", "next"}},
      {"78 with LF alone fit", c78 + "\nnext\n", {c78, "next"}},
      {"carriage returns are dropped anywhere", "1\r2\r\r\n3\n", {"12", "3"}},
      {"empty lines", "\r\n\n", {"", ""}},
      {"^Z ends a line and is not stored", std::string("ab\x1A") + "cd\r\n", {"a", "cd"}},
      {"the end of the file ends a line", "xyz", {"xy", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("L.PID"), rev1 + "\r\n" + c.text);
    power_on("");
    in_name = "L.PID";
    pid_open();
    ASSERT_EQ(open_failed, 0);
    for (const std::string& want : c.lines) {
      get_line();
      EXPECT_EQ(std::string(line_buf), want);
    }
    pid_close_input();
  }
}

struct block_case {
  int16_t b, mask, shift;
};

TEST_F(PidFile, SetBlockSize) {
  const block_case cases[] = {{0, -1, 0}, {1, 0, 0}, {2, 1, 1}, {8, 7, 3}, {512, 511, 9}, {1024, 1023, 10}};
  for (const auto& c : cases) {
    set_block_size(c.b);
    EXPECT_EQ(block_size, c.b);
    EXPECT_EQ(block_mask, c.mask) << c.b;
    EXPECT_EQ(block_shift, c.shift) << c.b;
  }
}

// The text part and the words of the bit-stream, against bytes made by
// hand: CR LF line ends, the ^Z word, little-endian words.
TEST_F(PidFile, WritesTheLayoutByteForByte) {
  power_on("");
  out_name = "OUT.PID";
  pid_create();
  put_line("4");
  put_line("two\nlines");
  put_line("WARNING: 16-bit binary after ^Z ->");
  put_eof_word();
  set_block_size(512);
  put_x(-512);  // one block to the left: -1 in the x stream
  set_block_size(8);
  put_y(40);  // 5 in the y stream, after the x field
  pid_finish();
  EXPECT_FALSE(pid_output_failed());

  // x: fresh coder writes -1 as 1, 11; y: 5 as 1, 10, 100, 0101.
  uint32_t bits = 0x7 | (0x165u << 3);
  std::string want = rev1 + "\r\n4\r\ntwo\r\nlines\r\n" + "WARNING: 16-bit binary after ^Z ->\r\n" + word(0x001A) +
                     word(static_cast<uint16_t>(bits));
  EXPECT_EQ(read_file(path("OUT.PID")), want);
}

// A whole record stream read back under the same block sizes as written,
// then the end of the file.
TEST_F(PidFile, ValueStreamsRoundTrip) {
  struct rec {
    int16_t color, x, y;
  };
  power_on("");
  out_name = "RT.PID";
  pid_create();
  put_line("WARNING: 16-bit binary after ^Z ->");
  put_eof_word();
  put_control(160);
  put_control(100);
  put_value(3);
  std::vector<std::vector<rec>> passes;
  for (int b = 512; b >= 1; b /= 2) {
    std::vector<rec> recs;
    for (int i = 0; i < 40; i++) {
      int x = ((i * 37) % 320) & ~(b - 1), y = ((i * 53) % 200) & ~(b - 1);
      if (b >= 256) x = -b * (i % 2);  // blocks off the screen's left edge
      recs.push_back({static_cast<int16_t>(i % 4), static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
    passes.push_back(recs);
    set_block_size(static_cast<int16_t>(b));
    put_control(static_cast<int16_t>(b));
    for (auto r : recs) {
      put_value(r.color);
      put_x(r.x);
      put_y(r.y);
    }
    put_value(-1);
    put_control(-1);
  }
  put_control(-1);
  pid_finish();
  ASSERT_FALSE(pid_output_failed());

  in_name = "RT.PID";
  pid_open();
  ASSERT_EQ(open_failed, 0);
  EXPECT_EQ(rev1_input, 1);
  get_line();
  EXPECT_STREQ(line_buf, "WARNING: 16-bit binary after ^Z ->");
  EXPECT_EQ(get_raw_word(), 0x1A);
  EXPECT_EQ(get_control(), 160);
  EXPECT_EQ(get_control(), 100);
  EXPECT_EQ(get_value(), 3);
  size_t p = 0;
  for (int b = 512; b >= 1; b /= 2, p++) {
    set_block_size(static_cast<int16_t>(b));
    ASSERT_EQ(get_control(), b);
    for (auto r : passes[p]) {
      ASSERT_EQ(get_value(), r.color);
      ASSERT_EQ(get_x(), r.x) << "block size " << b;
      ASSERT_EQ(get_y(), r.y) << "block size " << b;
    }
    EXPECT_EQ(get_value(), -1);
    EXPECT_EQ(get_control(), -1);
  }
  EXPECT_EQ(get_control(), -1);
  // Every word written has been read; past the end words are 0xFFFF.
  EXPECT_EQ(get_raw_word(), -1);
  EXPECT_EQ(get_raw_word(), -1);
  pid_close_input();
}

TEST_F(PidFile, OlderFormHasPlainWords) {
  write_file(path("OLD.PID"), old2 + "\r\n5\r\nWARNING\r\n" + word(0x1A) + word(100) + word(static_cast<uint16_t>(-3)) +
                                  word(7) + word(512) + "\x01");
  power_on("");
  in_name = "OLD.PID";
  pid_open();
  ASSERT_EQ(open_failed, 0);
  EXPECT_EQ(rev1_input, 0);
  get_line();
  EXPECT_STREQ(line_buf, "5");
  get_line();
  get_raw_word();
  set_block_size(8);
  EXPECT_EQ(get_x(), 100);  // pixels, with no shift
  EXPECT_EQ(get_y(), -3);
  EXPECT_EQ(get_value(), 7);
  EXPECT_EQ(get_control(), 512);
  EXPECT_EQ(get_control(), static_cast<int16_t>(0xFF01));  // a lone last byte
  EXPECT_EQ(get_x(), -1);                                  // past the end
  pid_close_input();
}

TEST_F(PidFile, CoordinateOffTheBlockGridIsFatal) {
  power_on("k");
  out_name = "G.PID";
  pid_create();
  set_block_size(4);
  EXPECT_EQ(exit_code_of([] { put_y(6); }), 1);
  EXPECT_NE(transcript().find("not resolution multiple\r\nFATAL ERROR - " + alert), std::string::npos);
  pid_discard_output();
}

TEST_F(PidFile, OutputThatCannotBeCreatedIsFatal) {
  power_on("k");
  out_name = "NO/WHERE.PID";
  EXPECT_EQ(exit_code_of([] { pid_create(); }), 1);
  EXPECT_NE(transcript().find("\r\nFATAL ERROR - " + alert), std::string::npos);
}

// A file whose writes fail (the disk is full) is reported by
// pid_output_failed after pid_finish, so that no caller gives it a name.
TEST_F(PidFile, FailedWritesAreReported) {
  power_on("");
  {
    const file_size_cap cap(10);  // less than the header line
    out_name = "FULL.PID";
    pid_create();
    put_line("1");
    put_eof_word();
    pid_finish();
    EXPECT_TRUE(pid_output_failed());

    // Large enough to fail while it is written, before the finish.
    pid_create();
    for (int i = 0; i < 5000; i++) put_value(static_cast<int16_t>(i * 7919));
    EXPECT_TRUE(pid_output_failed());
    pid_finish();
    EXPECT_TRUE(pid_output_failed());
  }
  // A good file after a failed one starts clean.
  out_name = "GOOD.PID";
  pid_create();
  put_line("1");
  pid_finish();
  EXPECT_FALSE(pid_output_failed());
}

}  // namespace
