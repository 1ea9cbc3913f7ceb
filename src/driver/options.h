// The command line's options: one letter per argument, after '-' or '/', set
// the run settings in the order given. Arguments that are not options are
// left for file selection.
#ifndef VORDEX_DRIVER_OPTIONS_H_
#define VORDEX_DRIVER_OPTIONS_H_

namespace driver {

enum class OptionOutcome { kRun, kShowUsage, kShowLicence };

// True for an argument that is an option (its first character is '-' or
// SwitchChar).
bool IsOption(const char* argument);

// Applies every option in `arguments` until one ends the run (an unknown
// letter or printer sub-option: usage; L: licence).
OptionOutcome ParseOptions(int count, char** arguments);

}  // namespace driver

#endif  // VORDEX_DRIVER_OPTIONS_H_
