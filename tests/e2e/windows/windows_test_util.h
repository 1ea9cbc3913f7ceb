// Pieces of the tests that only vordex.exe has: what Windows itself reports
// about a file, read through a small Windows program (file_report.exe) run
// under the same Wine, and the words that set files up the Windows way.
#ifndef VORDEX_TESTS_E2E_WINDOWS_WINDOWS_TEST_UTIL_H_
#define VORDEX_TESTS_E2E_WINDOWS_WINDOWS_TEST_UTIL_H_

#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {

// Runs file_report.exe with `args` in the folder `dir`; its standard output,
// or the failure in a form that no expectation matches.
std::string FileReport(const std::string& dir, std::vector<std::string> args);

// One line per path (relative to `dir`), as file_report prints it: the
// attribute word in hex, the last-write time in UTC, the size; or "missing".
std::vector<std::string> Reported(const std::string& dir,
                                  const std::vector<std::string>& paths);

// The attribute word alone.
std::string Attributes(const std::string& dir, const std::string& path);
// The last-write time in UTC alone, "YYYY-MM-DD HH:MM:SS".
std::string LastWrite(const std::string& dir, const std::string& path);

// Whether this file system keeps the hidden and system attributes (Wine
// stores them beside the file, where the file system lets it).
bool KeepsDosAttributes();

}  // namespace e2e

#endif  // VORDEX_TESTS_E2E_WINDOWS_WINDOWS_TEST_UTIL_H_
