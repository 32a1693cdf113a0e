// The vector kernels' instructions stay in the kernels. The program calls
// a kernel only where the processor has its instructions; any other
// function built with them (an inline function of a header that a
// kernel's file included after its KERNEL_TARGET_BEGIN, kept by the linker
// in place of the plain copy) would stop the program on a processor
// without them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "testkit.h"

namespace {

// What a function of the disassembly may hold.
enum kind { PLAIN, AVX, AVX512 };

kind allowed(const std::string& name) {
  if (name.find("(anonymous namespace)::oct") != std::string::npos ||
      name.find("orbit_run_avx512") != std::string::npos)
    return AVX512;
  if (name.find("(anonymous namespace)::quad") != std::string::npos || name.find("orbit_run_avx2") != std::string::npos)
    return AVX;
  return PLAIN;
}

// The instruction's kind, from objdump's text of it: AVX-512 uses zmm or
// the mask registers; AVX a mnemonic with a leading v (the VEX forms) or
// ymm; else plain.
kind used(const std::string& line) {
  const size_t tab = line.find('\t', line.find(':'));
  if (tab == std::string::npos) return PLAIN;
  const std::string insn = line.substr(tab + 1);
  if (insn.find("%zmm") != std::string::npos || insn.find("%k") != std::string::npos) return AVX512;
  const bool vex = insn[0] == 'v' && insn.compare(0, 4, "verr") != 0 && insn.compare(0, 4, "verw") != 0;
  if (vex || insn.find("%ymm") != std::string::npos) return AVX;
  return PLAIN;
}

TEST(KernelInstructions, OnlyTheKernelsUseTheirInstructions) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the vector kernels are built for x86-64 only";
#endif
  const char* const kind_names[] = {"plain", "AVX", "AVX-512"};
  for (const char* program : {"korvitus", "korvitus-headless", "korvitus-pid"}) {
    const run_result r =
        run_program("/usr/bin/objdump", {"-d", "-C", "--no-show-raw-insn", build_program(program)}, make_temp_dir());
    if (r.code == 128 + 6 || r.code == 127) GTEST_SKIP() << "no objdump";
    ASSERT_EQ(r.code, 0) << program << ": " << r.err;
    std::istringstream in(r.out);
    std::map<std::string, kind> wrong;  // function: the widest kind it has
    std::string line, function;
    long kernel_lines = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == ':' && line.find(" <") != std::string::npos) {
        const size_t from = line.find(" <") + 2;
        function = line.substr(from, line.size() - from - 2);
        continue;
      }
      const kind k = used(line);
      if (k == PLAIN) continue;
      if (k <= allowed(function)) {
        ++kernel_lines;
      } else if (!wrong.contains(function) || wrong[function] < k) {
        wrong[function] = k;
      }
    }
    for (const auto& [name, k] : wrong)
      ADD_FAILURE() << program << ": " << name << " has " << kind_names[k] << " instructions";
    // The kernels themselves are there to be found.
    EXPECT_GT(kernel_lines, 100) << program;
  }
}

}  // namespace
