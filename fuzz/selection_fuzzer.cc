// The list-file reader and the wildcard matcher: the input up to its first
// zero byte is a list file, the rest a series of zero-separated names that are
// matched against every specification it gave.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "driver/file_selection.h"
#include "driver/wildcard.h"
#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& os = fuzz::InstallFuzzPlatform();
  fuzz::ResetRun();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string list = input.substr(0, split);
  std::string names = split == std::string::npos ? "" : input.substr(split + 1);
  os.Load("", list);
  if (setjmp(os.exit_point) == 0) {
    char argument[] = "@LIST";
    char* arguments[] = {argument};
    driver::CollectSpecifications(1, arguments);
    for (size_t at = 0; at <= names.size();) {
      size_t end = names.find('\0', at);
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(at, end - at);
      for (const driver::internal::FileSpec* spec =
               driver::internal::FileSpecList;
           spec; spec = spec->next) {
        (void)driver::MatchPattern(spec->pattern(), name.c_str());
      }
      at = end + 1;
    }
  }
  fuzz::ResetRun();
  os.ReleaseAll();
  return 0;
}
