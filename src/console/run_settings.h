// The run settings: single values fixed from the command line before the
// first entry and only read afterwards, plus the counters that make up the
// run's outcome. Every subsystem reads them; only the driver sets them.
#ifndef VORDEX_CONSOLE_RUN_SETTINGS_H_
#define VORDEX_CONSOLE_RUN_SETTINGS_H_

#include <stdint.h>

#include "platform/text.h"

namespace console {

enum class Mode : uint16_t {
  kExtract = 0,
  kTest = 1,
  kConsole = 2,
  kPrinter = 3
};

extern Mode RunMode;
extern bool OverwriteExisting;   // -o
extern bool NewerOnly;           // -n
extern bool CreateDirectories;   // -d
extern bool MorePaging;          // -cm
extern bool ShowCommentEscapes;  // -q
// "PRN", or the LPTn / COMn name chosen by the letters of -p.
extern const char* PrinterDevice;
// 0 plain -p, 1 after -pa, 2 after -pb: only -pb drops the page feed.
extern uint16_t PrinterMode;
extern char SwitchChar;
// Empty, or a directory prefix ending in '/' or ':'.
extern platform::Text OutputPath;
// Entries that failed their CRC check in this run.
extern uint16_t CrcErrorCount;

namespace internal {
// Every setting and counter back to its value at start-up, the console
// included (fuzzing and tests run many times in one process).
void ResetSettings();
}  // namespace internal

}  // namespace console

#endif  // VORDEX_CONSOLE_RUN_SETTINGS_H_
