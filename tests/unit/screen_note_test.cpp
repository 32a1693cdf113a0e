// A note with work left: the work is done once, by the first read, and
// never for a note that another one replaced before anyone read it.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/screen_note.h"

namespace {

int finished;

void set_unfinished() {
  auto n = std::make_shared<screen_note>();
  n->picture = PICTURE_UNSAVED;
  n->file_name = "A.PID";
  machine_set_screen_note_later(n, [](screen_note& note) {
    ++finished;
    note.picture = PICTURE_COMPLETE;
    note.file = "bytes";
  });
}

TEST(ScreenNote, TheFirstReadFinishesTheNoteOnce) {
  headless_begin("");
  machine_power_on(MACHINE_Z100, nullptr);
  finished = 0;
  set_unfinished();
  EXPECT_EQ(finished, 0);
  for (int read = 0; read < 3; ++read) {
    const auto n = machine_screen_note();
    EXPECT_EQ(n->picture, PICTURE_COMPLETE);
    EXPECT_EQ(n->file, "bytes");
    EXPECT_EQ(n->file_name, "A.PID");
  }
  EXPECT_EQ(finished, 1);
}

TEST(ScreenNote, ALaterNoteDropsTheWorkUndone) {
  const struct {
    const char* name;
    void (*replace)();
    int finished;  // works done at the read after it
    screen_picture picture;
  } cases[] = {
      {"another note",
       [] {
         auto n = std::make_shared<screen_note>();
         n->picture = PICTURE_COMPUTING;
         machine_set_screen_note(n);
       },
       0, PICTURE_COMPUTING},
      {"no note", [] { machine_set_screen_note(nullptr); }, 0, PICTURE_NONE},
      {"power-on", [] { machine_power_on(MACHINE_PC, nullptr); }, 0, PICTURE_NONE},
      {"another unfinished note", set_unfinished, 1, PICTURE_COMPLETE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless_begin("");
    machine_power_on(MACHINE_Z100, nullptr);
    set_unfinished();
    finished = 0;
    c.replace();
    EXPECT_EQ(machine_screen_note()->picture, c.picture);
    EXPECT_EQ(finished, c.finished);
  }
}

}  // namespace
