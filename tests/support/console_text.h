// The console texts that end-to-end tests expect, built from the program's
// own fixed texts where it has them, so that a changed banner changes every
// expectation at once. Everything else is written out here byte for byte: a
// test that derived those from the program would agree with any mistake.
#ifndef VORDEX_TESTS_SUPPORT_CONSOLE_TEXT_H_
#define VORDEX_TESTS_SUPPORT_CONSOLE_TEXT_H_

#include <string>

#include "console/texts.h"
#include "support/self_extractor.h"

namespace test_support {

inline const std::string kBannerText = console::kBanner;
inline const std::string kUsageText =
    std::string(console::kBanner) + console::kUsage + console::kAddressBlock;
inline const std::string kLicenceText =
    std::string(console::kBanner) + console::kLicence + console::kAddressBlock;

inline const std::string kConfirmQuestion =
    "\r\nDo you want to extract these files now (y/n)? ";

// The banner and the line that names the archive, left open for the comment.
inline std::string Searching(const std::string& path) {
  return kBannerText + "\r\nSearching EXE: " + ShownPath(path);
}

// A fatal error: it always starts on a fresh line.
inline std::string Fatal(int number, const std::string& text) {
  std::string two =
      std::to_string(number / 10 % 10) + std::to_string(number % 10);
  return "\r\nVORDEX: (E" + two + ") " + text + "\r\n";
}

inline std::string WarningText(int number, const std::string& text) {
  std::string two =
      std::to_string(number / 10 % 10) + std::to_string(number % 10);
  return "VORDEX: (W" + two + ") Warning! " + text;
}

// The line of a stored entry that passes in Test mode: the name and two
// spaces, padded to `width` columns counted over the name alone (12, or 40
// with -d), then OK.
inline std::string TestingLine(const std::string& name, size_t width = 12) {
  std::string pad(name.size() < width ? width - name.size() : 0, ' ');
  return "Testing: " + name + "  " + pad + "OK\r\n";
}

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_CONSOLE_TEXT_H_
