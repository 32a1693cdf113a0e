// The parameter form in-process: value texts, the block layout, loading and
// the hardware check, refused values, the selection mark, and saving
// KORVITUS.CFG safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/param_form.h"
#include "files/pid_file.h"
#include "files_fixture.h"

namespace {

const std::string header = "KORVITUS FILE FORMAT REV. 1 . ";
const std::string alert = "\a\r\nTYPE ANY KEY TO CONTINUE:";
const std::vector<std::string> pc_hardware = {"4", "320", "200", "0.833300"};

// A configuration file made by hand: the header, one CR LF line per
// value, the ^Z word.
std::string cfg_file(const std::vector<std::string>& lines) {
  std::string s = header + "\r\n";
  for (const std::string& l : lines) s += l + "\r\n";
  return s + std::string("\x1A\0", 2);
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void clear_record() {
  screen_info[0] = screen_info[1] = color_info[0] = color_info[1] = 0;
  bits_per_pixel = menu_bar_height = 0;
  x_min = x_max = y_min = y_max = 0;
  image_colors = max_iter = 0;
  std::memset(level_color, 0, sizeof level_color);
  std::memset(contour, 0, sizeof contour);
  load_mode = save_mode = 0;
  form_error = 0;
  field_index = field_selected = 0;
  new_value_pending = 0;
}

// A small valid record: three bands.
void three_bands() {
  x_min = -2;
  x_max = 1;
  y_min = -1.5f;
  image_colors = 3;
  level_color[0] = 1;
  level_color[1] = 2;
  level_color[2] = 0;
  contour[0] = 10;
  contour[1] = 60;
}

struct ParamForm : files_machine {
  void SetUp() override {
    files_machine::SetUp();
    clear_record();
  }
  // One walk in save mode into `name`, as image_setup and the save do.
  void save_walk(const char* name) {
    out_name = name;
    pid_create();
    save_mode = 1;
    param_form();
    save_mode = 0;
    put_eof_word();
    pid_finish();
  }
  void load_walk(const char* name) {
    in_name = name;
    pid_open();
    ASSERT_EQ(open_failed, 0);
    load_mode = 1;
    param_form();
    load_mode = 0;
    pid_close_input();
  }
};

struct text_case {
  float value;
  const char* line;
};

// "%d" for a 16-bit integer, "%f" for anything else; the record then holds
// the value of the line written.
TEST_F(ParamForm, ValueTexts) {
  const text_case cases[] = {
      {4, "4"},
      {0.5f, "0.500000"},
      {-2, "-2"},
      {-0.0f, "0"},
      {32767, "32767"},
      {-32768, "-32768"},
      {32768, "32768.000000"},
      {-32769, "-32769.000000"},
      {100000, "100000.000000"},
      {0.1f, "0.100000"},
      {1e-7f, "0.000000"},
      {-0.74364388f, "-0.743644"},
      {1e30f, "1000000015047466219876688855040.000000"},
      {-3.4e38f, "-339999995214436424907732413799364296704.000000"},
  };
  power_on("");
  out_name = "V.TXT";
  pid_create();
  save_mode = 1;
  for (const auto& c : cases) {
    field_value = c.value;
    form_field();
    EXPECT_EQ(field_value, std::strtof(c.line, nullptr)) << c.line;
    EXPECT_LT(std::strlen(field_text), sizeof field_text) << c.line;
  }
  save_mode = 0;
  pid_finish();
  std::string want = header + "\r\n";
  for (const auto& c : cases) want += std::string(c.line) + "\r\n";
  EXPECT_EQ(read_file(path("V.TXT")), want);
}

// A value text too long for the 40-byte field is shown in exponent form;
// the line keeps every digit.
TEST_F(ParamForm, LongValuesFitTheField) {
  power_on("");
  field_label = " Col:";
  field_selected = field_index = 0;
  field_value = -3.4e38f;
  form_field();
  EXPECT_STREQ(field_text, " Col:[*-3.400000e+38*]");
  field_value = 123456792.0f;  // short enough: shown as it is
  form_field();
  EXPECT_STREQ(field_text, "  123456792.000000  ");
}

TEST_F(ParamForm, BlockLayoutAndLineCount) {
  const std::vector<std::string> carried = {"4", "0", "1", "0", "2", "8"};
  struct layout_case {
    int16_t colors;
    std::vector<std::string> tail;  // from line 15
  };
  const layout_case cases[] = {
      {2, {"1", "10", "2"}},
      {3, {"1", "10", "2", "60", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colors);
    power_on("");
    clear_record();
    screen_info[0] = 4;
    color_info[0] = 1;
    bits_per_pixel = 2;
    menu_bar_height = 8;
    three_bands();
    image_colors = c.colors;
    level_color[2] = 3;
    save_walk("B.CFG");
    std::vector<std::string> lines = concat(pc_hardware, carried);
    lines = concat(lines, {"-2", "1", "-1.500000", std::to_string(c.colors)});
    lines = concat(lines, c.tail);
    EXPECT_EQ(lines.size(), static_cast<size_t>(2 * c.colors + 13));
    EXPECT_EQ(read_file(path("B.CFG")), cfg_file(lines));
    EXPECT_EQ(max_iter, contour[c.colors - 2]);
    EXPECT_EQ(field_index, 2 * c.colors + 3);
  }

  // Sixteen colours: 45 lines.
  power_on("");
  clear_record();
  three_bands();
  image_colors = 16;
  for (int k = 0; k < 16; k++)
    level_color[k] = static_cast<int16_t>(k % 4), contour[k] = static_cast<int16_t>(10 * k + 5);
  save_walk("S.CFG");
  std::string s = read_file(path("S.CFG"));
  size_t lines = 0;
  for (size_t i = 0; i + 1 < s.size(); i++) lines += s.compare(i, 2, "\r\n") == 0;
  EXPECT_EQ(lines, 1u + 45u);
  EXPECT_EQ(s.substr(s.size() - 5), std::string("3\r\n\x1A\0", 5));  // col 15 last
  EXPECT_EQ(max_iter, 145);
}

// Saved values come back exactly, y_max with them; the driver's values
// compare equal; a view with more digits than six decimals is kept as
// written, so that the record and the file agree from the save on.
TEST_F(ParamForm, SaveThenLoadGivesTheSameRecord) {
  power_on("");
  three_bands();
  x_min = -0.743643887f;
  x_max = -0.743643135f;
  y_min = 0.131825f;
  screen_info[1] = 0.25f;
  menu_bar_height = 8;
  save_walk("R.CFG");
  EXPECT_EQ(x_min, std::strtof("-0.743644", nullptr));
  EXPECT_EQ(x_max, std::strtof("-0.743643", nullptr));
  const float saved_x_min = x_min, saved_x_max = x_max, saved_y_min = y_min;
  const float saved_y_max = y_max;
  EXPECT_GT(saved_y_max, saved_y_min);

  clear_record();
  load_walk("R.CFG");
  EXPECT_EQ(form_error, 0);
  EXPECT_EQ(x_min, saved_x_min);
  EXPECT_EQ(x_max, saved_x_max);
  EXPECT_EQ(y_min, saved_y_min);
  EXPECT_EQ(y_max, saved_y_max);
  EXPECT_EQ(screen_info[1], 0.25f);
  EXPECT_EQ(menu_bar_height, 8);
  EXPECT_EQ(image_colors, 3);
  EXPECT_EQ(level_color[1], 2);
  EXPECT_EQ(contour[1], 60);
  EXPECT_EQ(max_iter, 60);

  // Copying (both modes) writes the same bytes again.
  const std::string first = read_file(path("R.CFG"));
  in_name = "R.CFG";
  pid_open();
  load_mode = 1;
  save_walk("C.CFG");
  load_mode = 0;
  pid_close_input();
  EXPECT_EQ(read_file(path("C.CFG")), first);
}

struct hardware_case {
  int line;  // 0-based among the value lines
  const char* text;
  const char* shown;
};

TEST_F(ParamForm, HardwareMismatchIsFatal) {
  const hardware_case cases[] = {
      {0, "8", "4.000000"},        {1, "640", "320.000000"}, {2, "225", "200.000000"},
      {3, "0.484300", "0.833300"}, {3, "0.8333", "-"},  // the same float: accepted
      {3, "0.833301", "0.833300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines =
        concat(pc_hardware, {"0", "0", "0", "0", "0", "0", "-2", "1", "-1", "2", "1", "10", "0"});
    lines[c.line] = c.text;
    write_file(path("KORVITUS.CFG"), cfg_file(lines));
    power_on("k");
    clear_record();
    int code = exit_code_of([] { param_load_cfg(); });
    if (c.shown[0] == '-') {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(max_iter, 10);
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(transcript().find(std::string("\r\nShould be ") + c.shown +
                                ", wrong hardware or file?\r\nFATAL ERROR - " + alert),
              std::string::npos);
  }
}

TEST_F(ParamForm, LoadingAtStartAnnouncesTheFile) {
  write_file(path("KORVITUS.CFG"),
             cfg_file(concat(pc_hardware, {"0", "0", "0", "0", "0", "0", "-2", "1", "-1", "2", "1", "10", "0"})));
  power_on("");
  param_load_cfg();
  EXPECT_EQ(transcript().rfind("Loading from KORVITUS.CFG\r\nCONFIGURATION PARAMETERS", 0), 0u);
  EXPECT_EQ(x_min, -2);
  EXPECT_EQ(image_colors, 2);
  EXPECT_EQ(load_mode, 0);
}

TEST_F(ParamForm, ConfigurationThatCannotBeLoadedEndsTheProgram) {
  power_on("k");
  EXPECT_EQ(exit_code_of([] { param_load_cfg(); }), 1);
  EXPECT_NE(transcript().find("Loading from KORVITUS.CFG\r\n\r\nerror openning file" + alert), std::string::npos);

  write_file(path("KORVITUS.CFG"), "KORVITUS FILE FORMAT REV. 1 .\r\n4\r\n");
  power_on("k");
  EXPECT_EQ(exit_code_of([] { param_load_cfg(); }), 1);
  EXPECT_NE(transcript().find("file format not original or rev. 1" + alert), std::string::npos);
}

struct refusal_case {
  const char* name;
  float x_max;
  int16_t colors, color_at, color;
  const char* message;  // null: accepted
  int16_t fields;       // selectable fields drawn
};

TEST_F(ParamForm, RefusedValuesStopTheWalk) {
  const refusal_case cases[] = {
      {"valid", 1, 3, 0, 1, nullptr, 9},
      {"equal x", -2, 3, 0, 1, "impossible x range", 2},
      {"reversed x", -3, 3, 0, 1, "impossible x range", 2},
      // x_min is -2: written with six decimals both would be -2.
      {"x range finer than the file", -1.9999996f, 3, 0, 1, "x range too fine for file", 2},
      {"x range of a millionth", -1.999999f, 3, 0, 1, nullptr, 9},
      {"one colour", 1, 1, 0, 1, "colors<2", 4},
      {"no colours", 1, 0, 0, 1, "colors<2", 4},
      {"negative colours", 1, -5, 0, 1, "colors<2", 4},
      {"sixteen colours", 1, 16, 0, 1, nullptr, 35},
      {"seventeen colours", 1, 17, 0, 1, "colors>16", 4},
      {"negative colour", 1, 3, 0, -1, "color<0", 5},
      {"colour the display lacks", 1, 3, 2, 4, "color>3", 9},
      {"highest colour", 1, 3, 2, 3, nullptr, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    power_on("");
    clear_record();
    three_bands();
    x_max = c.x_max;
    image_colors = c.colors;
    level_color[c.color_at] = c.color;
    param_form();
    EXPECT_EQ(field_index, c.fields);
    if (c.message == nullptr) {
      EXPECT_EQ(form_error, 0);
      EXPECT_EQ(transcript().find("ERROR"), std::string::npos);
      continue;
    }
    EXPECT_EQ(form_error, 1);
    EXPECT_STREQ(form_error_text, c.message);
    EXPECT_EQ(machine_stats.bells, 1u);
    std::string t = transcript();
    EXPECT_EQ(t.substr(t.size() - std::strlen(c.message) - 14), std::string("\a *** ERROR : ") + c.message);
  }
}

// Whether an X range survives the six decimals of a file: the two bounds
// as written must still be in order.
TEST(ParamRange, KeptOnlyWhenTheBoundsDifferAtSixDecimals) {
  const struct {
    float low, high;
    bool kept;
  } cases[] = {
      {0.1000001f, 0.1000004f, false},  // both 0.100000
      {0.1000004f, 0.1000006f, true},   // 0.100000 and 0.100001
      {0.100000f, 0.100001f, true},
      {-0.7500004f, -0.7499996f, false},  // both -0.750000
      {-0.0000004f, 0.0000004f, false},   // -0.000000 and 0.000000 read back equal
      {-0.0000006f, 0.0000004f, true},    // -0.000001 and 0
      {2.0f, 2.0000002f, false},          // 2, then 2.000000
      {-2.375f, 0.875f, true},
      {40000.0f, 40000.0039f, true},  // neighbouring floats this far out
      {0.5f, 0.4f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " " + std::to_string(c.high));
    EXPECT_EQ(param_x_range_kept(c.low, c.high), c.kept);
  }
}

TEST_F(ParamForm, ColourLimitFollowsTheDisplay) {
  power_on("", MACHINE_Z100);
  three_bands();
  level_color[2] = 7;
  param_form();
  EXPECT_EQ(form_error, 0);
  level_color[2] = 8;
  param_form();
  EXPECT_EQ(form_error, 1);
  EXPECT_STREQ(form_error_text, "color>7");
}

// In load mode a refused value leaves the rest of the block unread and the
// program goes on with what was read.
TEST_F(ParamForm, LoadStopsAtARefusedValue) {
  write_file(path("KORVITUS.CFG"),
             cfg_file(concat(pc_hardware, {"0", "0", "0", "0", "0", "0", "-2", "1", "-1", "1", "2"})));
  power_on("");
  param_load_cfg();
  EXPECT_EQ(form_error, 1);
  EXPECT_EQ(image_colors, 1);
  EXPECT_EQ(level_color[0], 0);
}

// Only the selected field is marked, and only it takes a typed value;
// the hidden fields never do, whatever the selection.
TEST_F(ParamForm, SelectionMarkAndTypedValue) {
  power_on("");
  three_bands();
  field_selected = 3;
  new_value = 5.75f;
  new_value_pending = 1;
  param_form();
  EXPECT_EQ(image_colors, 5);
  EXPECT_EQ(new_value_pending, 0);
  std::string t = transcript();
  ASSERT_NE(t.find("Image Colors :[*5.750000*]"), std::string::npos);
  EXPECT_EQ(t.find("[*"), t.rfind("[*"));

  power_on("");
  clear_record();
  three_bands();
  field_selected = -100;
  new_value = 9;
  new_value_pending = 1;
  param_form();  // a hidden field taking the value would be a hardware mismatch
  EXPECT_EQ(new_value_pending, 1);
  EXPECT_EQ(transcript().find("[*"), std::string::npos);
}

// The form's text layout, as txt_put places it on a 40-column screen.
TEST_F(ParamForm, DrawingLayout) {
  power_on("");
  three_bands();
  field_selected = 0;
  param_form();
  EXPECT_EQ(transcript(),
            "CONFIGURATION PARAMETERS\r\n"
            "Hardware Colors :  4  \r\n"
            "Display :  320  x  200  pixels\r\n"
            "CIRCLE aspect:  0.833300  \r\n"
            "SCREEN  0    0  \r\n"
            "COLOR   0    0  \r\n"
            "Bits / Pixel:  0  \r\n"
            "Menu Bar Height:  0  \r\n"
            "\r\n"
            "View:[*-2*]<= X <=  1  \r\n"
            "       -1.500000  <= Y <=  0.750090\r\n"
            "Image Colors :  3  \r\n"
            "Colors and Contour Values between :\r\n"
            " Col:  1   Con:  10   Col:  2  \r\n"
            " Con:  60   Col:  0  \r\n");
}

// The save goes through a temporary file: a failed write leaves the old
// KORVITUS.CFG as it was and says so; a good one replaces it.
TEST_F(ParamForm, SaveIsAtomic) {
  const std::string old = "old contents\r\n";
  write_file(path("KORVITUS.CFG"), old);
  power_on("k");
  three_bands();
  {
    const file_size_cap cap(40);  // less than the new file
    EXPECT_FALSE(param_save_cfg());
  }
  EXPECT_EQ(read_file(path("KORVITUS.CFG")), old);
  EXPECT_FALSE(file_exists(path("KORVITUS.CF$")));
  EXPECT_EQ(save_mode, 0);
  std::string t = transcript();
  EXPECT_EQ(t.rfind("Saving...CONFIGURATION PARAMETERS", 0), 0u);
  EXPECT_EQ(t.substr(t.size() - 20 - alert.size()), "\r\nerror writing file" + alert);

  power_on("");
  EXPECT_TRUE(param_save_cfg());
  EXPECT_FALSE(file_exists(path("KORVITUS.CF$")));
  clear_record();
  param_load_cfg();
  EXPECT_EQ(form_error, 0);
  EXPECT_EQ(x_min, -2);
  EXPECT_EQ(contour[1], 60);
}

// The shipped defaults are exactly what the save path writes, frame the
// whole set and draw the set itself black.
TEST_F(ParamForm, DefaultConfigurations) {
  struct machine_case {
    const char* name;
    machine_kind kind;
  };
  for (auto m : {machine_case{"pc", MACHINE_PC}, machine_case{"z100", MACHINE_Z100}}) {
    SCOPED_TRACE(m.name);
    install_default_cfg(dir, m.name);
    const std::string shipped = read_file(path("KORVITUS.CFG"));
    ASSERT_FALSE(shipped.empty());
    power_on("", m.kind);
    clear_record();
    param_load_cfg();
    EXPECT_EQ(form_error, 0);
    EXPECT_TRUE(param_save_cfg());
    EXPECT_EQ(read_file(path("KORVITUS.CFG")), shipped);

    EXPECT_LT(x_min, -2.0f);     // the tip of the needle
    EXPECT_GT(x_max, 0.4716f);   // the cusp of the main cardioid
    EXPECT_LT(y_min, -1.1226f);  // the top and bottom of the set
    EXPECT_GT(y_max, 1.1226f);
    EXPECT_GE(image_colors, 6);
    EXPECT_EQ(level_color[image_colors - 1], 0);
    EXPECT_GE(max_iter, 100);
    for (int k = 1; k < image_colors - 1; k++) EXPECT_GT(contour[k], contour[k - 1]);
  }
}

}  // namespace
