/*
 * Turns option arguments into run settings in one pass from left to right, where a later option
 * can replace the run mode set by an earlier one. Spelling is judged strictly only to tell a '/'
 * option from a path; once an argument counts as an option, its first letter decides and most
 * trailing characters are ignored. So "-dx" creates directories, while "/dx" is left for file
 * selection.
 */
#include "driver/options.h"

#include "console/run_settings.h"

namespace driver {
namespace {

// Starts as "LPT1"; -pc copies "COM1" over it and a digit replaces its fourth
// character, so -p3c ends on COM1 and -pc3 on COM3.
char g_device_buffer[5] = {'L', 'P', 'T', '1', '\0'};

// Must accept the same characters as ParsePrinterSubOptions, or a '/' argument could pass as an
// option and then end in the usage text.
bool IsPrinterSubOption(char letter) {
  char c = static_cast<char>(letter | 0x20);
  return c == 'a' || c == 'b' || c == 'c' || (c >= '1' && c <= '4');
}

// Letters take effect one by one, so those before a bad one stay applied. An empty string is valid
// and keeps the current mode and device.
bool ParsePrinterSubOptions(const char* letters) {
  for (; *letters; ++letters) {
    char c = static_cast<char>(*letters | 0x20);
    if (c == 'a') {
      console::PrinterMode = 1;
    } else if (c == 'b') {
      console::PrinterMode = 2;
    } else if (c == 'c') {
      g_device_buffer[0] = 'C';
      g_device_buffer[1] = 'O';
      g_device_buffer[2] = 'M';
      g_device_buffer[3] = '1';
      console::PrinterDevice = g_device_buffer;
    } else if (c >= '1' && c <= '4') {
      // The buffer outlives the call: "-pc" followed by "-p2" selects COM2.
      g_device_buffer[3] = c;
      console::PrinterDevice = g_device_buffer;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsOptionSpelling(const char* letters) {
  // An empty string gives 0 here and falls to the default, so a lone "/" is not an option.
  switch (static_cast<char>(letters[0] & ~0x20)) {
    case 'C':
      return letters[1] == '\0' ||
             ((letters[1] | 0x20) == 'm' && letters[2] == '\0');
    case 'D':
    case 'E':
    case 'L':
    case 'N':
    case 'O':
    case 'Q':
    case 'T':
    case 'X':
      return letters[1] == '\0';
    case 'P':
      // "/p2c" passes, but "/path" fails at its 't' and stays a path.
      for (const char* c = letters + 1; *c; ++c) {
        if (!IsPrinterSubOption(*c)) return false;
      }
      return true;
    default:
      return false;
  }
}

OptionOutcome ParseOptions(int count, char** arguments) {
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!IsOption(argument)) continue;
    // Only the character after the switch counts; -ot sets only overwriting.
    switch (static_cast<char>(argument[1] & ~0x20)) {
      case 'C':
        console::RunMode = console::Mode::kConsole;
        if ((argument[2] | 0x20) == 'm') console::MorePaging = true;
        break;
      case 'D':
        console::CreateDirectories = true;
        break;
      case 'E':  // extracting is the default; it does not undo t, c or p
      case 'X':
        break;
      case 'L':
        return OptionOutcome::kShowLicence;
      case 'N':
        console::NewerOnly = true;
        break;
      case 'O':
        console::OverwriteExisting = true;
        break;
      case 'P':
        console::RunMode = console::Mode::kPrinter;
        if (!ParsePrinterSubOptions(argument + 2)) {
          return OptionOutcome::kShowUsage;
        }
        break;
      case 'Q':
        console::ShowCommentEscapes = true;
        break;
      case 'T':
        console::RunMode = console::Mode::kTest;
        break;
      // A lone "-" also ends here, since its second character is the terminator.
      default:
        return OptionOutcome::kShowUsage;
    }
  }
  return OptionOutcome::kRun;
}

}  // namespace driver
