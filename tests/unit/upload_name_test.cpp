// The names under which the web page takes a visitor's file, and the
// names DOS refuses.
#include "frontend/upload_name.h"
#include <gtest/gtest.h>
#include <string>
#include "machine/dos_files.h"

namespace {

struct name_case {
  const char* given;
  const char* dos;  // nullptr: refused
};

TEST(UploadName, PictureFilesAndTheConfigurationInCapitals) {
  const name_case cases[] = {
      {"DEFAULT.PID", "DEFAULT.PID"},
      {"set.pid", "SET.PID"},
      {"Zoom_1.Pid", "ZOOM_1.PID"},
      {"korvitus.cfg", "KORVITUS.CFG"},
      {"A.PID", "A.PID"},
      {"12345678.PID", "12345678.PID"},
      {"{x}~!#$.PID", "{X}~!#$.PID"},
      {"123456789.PID", nullptr},  // nine before the dot
      {"my set.pid", nullptr},     // a space
      {"a.b.pid", nullptr},        // two dots
      {".PID", nullptr},           // no name
      {"set.pidx", nullptr},       // four after the dot
      {"set", nullptr},            // not a picture file
      {"set.png", nullptr},
      {"other.cfg", nullptr},
      {"korvitus.$$$", nullptr},  // the program's own copy
      {"..", nullptr},
      {"a/b.pid", nullptr},
      {"a\\b.pid", nullptr},
      {"c:b.pid", nullptr},
      {"\xC3\xA9t\xC3\xA9.pid", nullptr},
      {"", nullptr},
  };
  for (const name_case& c : cases) {
    std::string dos, why;
    const bool ok = upload_dos_name(c.given, dos, why);
    EXPECT_EQ(ok, c.dos != nullptr) << c.given;
    if (ok) {
      EXPECT_EQ(dos, c.dos) << c.given;
    } else {
      EXPECT_NE(why.find(std::string("'") + c.given + "'"), std::string::npos) << why;
    }
  }
  std::string dos, why;
  EXPECT_FALSE(upload_dos_name(std::string("A\0B.PID", 7), dos, why));
}

TEST(UploadName, DosNames) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"A", true},       {"ABCDEFGH", true}, {"ABCDEFGHI", false},   {"A.B", true},
               {"A.BCD", true},   {"A.BCDE", false},  {"A.", false},          {".A", false},
               {"A..B", false},   {"A B", false},     {"'()-@^_`.{}~", true}, {"A*", false},
               {"A?.PID", false}, {"", false},        {"a.pid", true}};
  for (const auto& c : cases) EXPECT_EQ(dos_valid_name(c.name), c.ok) << c.name;
}

}  // namespace
