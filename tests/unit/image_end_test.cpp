// The ends of an image and the named picture file: it is replaced only by
// a copy whose every write succeeded.
#include <signal.h>
#include <sys/resource.h>

#include "engine_fixture.h"

namespace {

struct image_end : engine_machine {};

TEST_F(image_end, FinishedImageReplacesTheNamedFile) {
  write_file(path("DEFAULT.PID"), "an older picture");
  power_on();
  ASSERT_EQ(create(view_params{}), 0);
  const std::string made = pid();
  EXPECT_EQ(made.substr(0, 30), "KORVITUS FILE FORMAT REV. 1 . ");
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  EXPECT_EQ(transcript().find("error"), std::string::npos);
}

TEST_F(image_end, FailedWriteOfTheCopyKeepsTheNamedFile) {
  write_file(path("DEFAULT.PID"), "an older picture");
  power_on("k");
  // Writes past 600 bytes fail (EFBIG) while the limit holds.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_signal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old_limit;
  low.rlim_cur = 600;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  const int code = create(view_params{});
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_signal);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(pid(), "an older picture");
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  EXPECT_NE(transcript().find("\r\nerror writing DEFAULT.PID, old file kept\a\r\nTYPE ANY KEY TO CONTINUE:"),
            std::string::npos)
      << transcript();
  EXPECT_EQ(kbd_key, 0);  // the alert took its key
}

}  // namespace
