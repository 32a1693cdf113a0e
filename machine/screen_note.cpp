// The program's note about its screen.
#include "machine/screen_note.h"

namespace {
const std::shared_ptr<const screen_note> nothing_shown = std::make_shared<const screen_note>();
std::shared_ptr<const screen_note> latest = nothing_shown;
}  // namespace

std::shared_ptr<const screen_note> machine_screen_note() { return latest; }

void machine_set_screen_note(std::shared_ptr<const screen_note> note) {
  if (note)
    latest = std::move(note);
  else
    latest = nothing_shown;
}
