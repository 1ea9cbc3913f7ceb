#include "driver/options.h"

#include "driver/run_settings.h"

namespace driver {
namespace {

// Starts as "LPT1"; -pc copies "COM1" over it and a digit replaces its fourth
// character, so -p3c ends on COM1 and -pc3 on COM3.
char g_device_buffer[5] = {'L', 'P', 'T', '1', '\0'};

bool ParsePrinterSubOptions(const char* letters) {
  for (; *letters; ++letters) {
    char c = static_cast<char>(*letters | 0x20);
    if (c == 'a') {
      PrinterMode = 1;
    } else if (c == 'b') {
      PrinterMode = 2;
    } else if (c == 'c') {
      g_device_buffer[0] = 'C';
      g_device_buffer[1] = 'O';
      g_device_buffer[2] = 'M';
      g_device_buffer[3] = '1';
      PrinterDevice = g_device_buffer;
    } else if (c >= '1' && c <= '4') {
      g_device_buffer[3] = c;
      PrinterDevice = g_device_buffer;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

OptionOutcome ParseOptions(int count, char** arguments) {
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!IsOption(argument)) continue;
    // Only the character after the switch counts; -ot sets only overwriting.
    switch (static_cast<char>(argument[1] & ~0x20)) {
      case 'C':
        RunMode = Mode::kConsole;
        if ((argument[2] | 0x20) == 'm') MorePaging = true;
        break;
      case 'D':
        CreateDirectories = true;
        break;
      case 'E':  // extracting is the default; it does not undo t, c or p
      case 'X':
        break;
      case 'L':
        return OptionOutcome::kShowLicence;
      case 'N':
        NewerOnly = true;
        break;
      case 'O':
        OverwriteExisting = true;
        break;
      case 'P':
        RunMode = Mode::kPrinter;
        if (!ParsePrinterSubOptions(argument + 2)) {
          return OptionOutcome::kShowUsage;
        }
        break;
      case 'Q':
        ShowCommentEscapes = true;
        break;
      case 'T':
        RunMode = Mode::kTest;
        break;
      default:
        return OptionOutcome::kShowUsage;
    }
  }
  return OptionOutcome::kRun;
}

}  // namespace driver
