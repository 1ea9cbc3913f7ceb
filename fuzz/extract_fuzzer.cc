// Whole runs of the program on an arbitrary archive: loading, selection and
// every entry through the extraction driver and the decoders. The first byte
// picks the run mode; nothing is ever written outside the process.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "driver/run.h"
#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FuzzPlatform& os = fuzz::InstallFuzzPlatform();
  fuzz::ResetRun();
  static const char* const kModes[] = {"-t", "-t", "-c", "-cm", "-e", "-p"};
  char program[] = "vordex";
  std::string mode = kModes[data[0] % 6];
  char* argv[] = {program, &mode[0], nullptr};
  std::string file(1024, '\x7f');
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  os.Load(std::move(file), "");
  if (setjmp(os.exit_point) == 0) (void)driver::Run(2, argv);
  fuzz::ResetRun();
  os.ReleaseAll();
  return 0;
}
