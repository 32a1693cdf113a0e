// The files every front end leaves: transcript, screen and stats.
#include "frontend/outputs.h"
#include <cstdio>
#include <cstdlib>
#include "machine/machine.h"

namespace {
std::FILE* transcript;
}

void outputs_open() {
  if (const char* t = std::getenv("KORVITUS_TRANSCRIPT"); t && *t) {
    transcript = std::fopen(t, "wb");
    if (!transcript) throw host_error{std::string("cannot write transcript ") + t};
  }
}

void outputs_console_byte(uint8_t b) {
  if (transcript) std::fputc(b, transcript);
}

void outputs_power_off(int code) {
  if (transcript) {
    std::fclose(transcript);
    transcript = nullptr;
  }
  if (const char* s = std::getenv("KORVITUS_SCREEN"); s && *s && (code == 0 || code == 1 || code == 3)) {
    screen_image img;
    screen_capture(img);
    png_write_indexed(s, img, screen_extras(img));
  }
  if (const char* s = std::getenv("KORVITUS_STATS"); s && *s) {
    if (std::FILE* f = std::fopen(s, "w")) {
      std::fprintf(f, "queries %llu\nbells %llu\nguard_faults %llu\nwaits %llu\niterations %llu\n",
                   (unsigned long long)machine_stats.queries, (unsigned long long)machine_stats.bells,
                   (unsigned long long)machine_stats.guard_faults, (unsigned long long)machine_stats.waits,
                   (unsigned long long)machine_stats.iterations);
      std::fclose(f);
    }
  }
}
