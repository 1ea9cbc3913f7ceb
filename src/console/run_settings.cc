/*
 * Holds the run's settings and counters with their start-up values, and one reset that repeats
 * those values for the next run in the same process, so a changed default must change in both
 * places.
 */
#include "console/run_settings.h"

#include "console/console.h"

namespace console {

Mode RunMode = Mode::kExtract;
bool OverwriteExisting = false;
bool NewerOnly = false;
bool CreateDirectories = false;
bool MorePaging = false;
bool ShowCommentEscapes = false;
const char* PrinterDevice = "PRN";
uint16_t PrinterMode = 0;
char SwitchChar = '/';
platform::Text OutputPath;
uint16_t CrcErrorCount = 0;

namespace internal {

void ResetSettings() {
  RunMode = Mode::kExtract;
  OverwriteExisting = NewerOnly = CreateDirectories = MorePaging =
      ShowCommentEscapes = false;
  PrinterDevice = "PRN";
  PrinterMode = 0;
  SwitchChar = '/';
  OutputPath.Discard();
  CrcErrorCount = 0;
  WarningIssued = false;
  ConsoleHandle = platform::kStandardOutput;
  // Output still gathered is dropped, not written.
  DiscardGathered();
}

}  // namespace internal

}  // namespace console
