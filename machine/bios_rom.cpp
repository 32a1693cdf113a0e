// The BIOS ROM images: zeros except for the machine's own signature, or a
// 64 KB image from a file (KORVITUS_ROM).
#include "machine/bios_rom.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "machine/memory.h"

void bios_rom_build(machine_kind kind, const char* rom_file) {
  if (rom_file) {
    // Opened without waiting, so that a pipe of that name is refused
    // instead of waited on for ever.
    const int fd = ::open(rom_file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw host_error{std::string("cannot read ROM file ") + rom_file};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw host_error{std::string("ROM file ") + rom_file + " is not a regular file"};
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
      ::close(fd);
      throw host_error{std::string("cannot read ROM file ") + rom_file};
    }
    size_t n = std::fread(bios_rom, 1, sizeof bios_rom, f);
    int extra = std::fgetc(f);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) throw host_error{std::string("cannot read ROM file ") + rom_file};
    if (n != sizeof bios_rom || extra != EOF)
      throw host_error{std::string("ROM file ") + rom_file + " is not 65536 bytes"};
    return;
  }
  switch (kind) {
    case MACHINE_PC:
    case MACHINE_MONO: std::copy_n("IBM", 3, bios_rom + 0xE00E); break;
    case MACHINE_Z100: std::copy_n("Zenith", 6, bios_rom + 0xC2FF); break;
    case MACHINE_CLONE: break;
  }
}
