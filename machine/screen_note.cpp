// The program's note about its screen.
#include "machine/screen_note.h"

namespace {
const std::shared_ptr<const screen_note> nothing_shown = std::make_shared<const screen_note>();
std::shared_ptr<const screen_note> latest = nothing_shown;
// The latest note while its work is still to be done.
std::shared_ptr<screen_note> unfinished;
std::function<void(screen_note&)> finish_it;
}  // namespace

std::shared_ptr<const screen_note> machine_screen_note() {
  if (unfinished) {
    // Taken out first: the work may read the note itself.
    const std::shared_ptr<screen_note> n = std::move(unfinished);
    const std::function<void(screen_note&)> finish = std::move(finish_it);
    unfinished = nullptr;
    finish_it = nullptr;
    finish(*n);
  }
  return latest;
}

void machine_set_screen_note(std::shared_ptr<const screen_note> note) {
  unfinished = nullptr;
  finish_it = nullptr;
  if (note)
    latest = std::move(note);
  else
    latest = nothing_shown;
}

void machine_set_screen_note_later(std::shared_ptr<screen_note> note, std::function<void(screen_note&)> finish) {
  if (!note || !finish) {
    machine_set_screen_note(std::move(note));
    return;
  }
  latest = note;
  unfinished = std::move(note);
  finish_it = std::move(finish);
}
