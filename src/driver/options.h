// The command line's options: one letter per argument, after '-' or '/', set
// the run settings in the order given. Arguments that are not options are
// left for file selection.
#ifndef VORDEX_DRIVER_OPTIONS_H_
#define VORDEX_DRIVER_OPTIONS_H_

#include "driver/run_settings.h"

namespace driver {

enum class OptionOutcome { kRun, kShowUsage, kShowLicence };

// True for an argument that is an option (its first character is '-' or
// SwitchChar); the rest are file specifications and output paths.
inline bool IsOption(const char* argument) {
  return argument[0] == '-' || argument[0] == SwitchChar;
}

// Applies every option in `arguments` until one ends the run (an unknown
// letter or printer sub-option: usage; L: licence).
OptionOutcome ParseOptions(int count, char** arguments);

}  // namespace driver

#endif  // VORDEX_DRIVER_OPTIONS_H_
