// The working directory of a benchmark program.
#pragma once

// Enters a fresh folder in $TMPDIR (or /tmp) holding the default
// configuration of `machine` ("pc", "z100"; none when null). Every folder
// made so is removed when the program ends. False when it cannot be made.
bool enter_bench_dir(const char* machine = nullptr);
