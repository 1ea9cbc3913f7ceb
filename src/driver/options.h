// The command line's options: one letter per argument, after '-' or '/', set
// the run settings in the order given. Arguments that are not options are
// left for file selection.
#ifndef VORDEX_DRIVER_OPTIONS_H_
#define VORDEX_DRIVER_OPTIONS_H_

#include "console/run_settings.h"

namespace driver {

enum class OptionOutcome { kRun, kShowUsage, kShowLicence };

// Whether `letters` (what follows the switch character) spell an option
// exactly: a letter of the option table and only what the table allows after
// it ("d", "cm", "p2c").
bool IsOptionSpelling(const char* letters);

// True for an argument that is an option; the rest are file specifications
// and output paths. Every argument that starts with '-' is one. One that
// starts with SwitchChar is one only when it is spelled as an option, since
// on this system '/' also starts every absolute path: "/opt/target" is a
// folder, not -o.
inline bool IsOption(const char* argument) {
  return argument[0] == '-' ||
         (argument[0] == console::SwitchChar && IsOptionSpelling(argument + 1));
}

// Applies every option in `arguments` until one ends the run (an unknown
// letter or printer sub-option: usage; L: licence).
OptionOutcome ParseOptions(int count, char** arguments);

}  // namespace driver

#endif  // VORDEX_DRIVER_OPTIONS_H_
