// Shared pieces of the end-to-end tests: a fixture with a scratch folder and
// the check that a run ended with exactly the expected console bytes.
#ifndef VORDEX_TESTS_E2E_E2E_TEST_UTIL_H_
#define VORDEX_TESTS_E2E_E2E_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "support/console_text.h"
#include "support/runner.h"
#include "support/self_extractor.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace e2e {

using namespace test_support;

// The run ended by exit with `code`, printed exactly `out` and nothing on
// standard error.
inline ::testing::AssertionResult Ended(const RunResult& run, int code,
                                        const std::string& out) {
  if (run.exited && run.exit_code == code && run.out == out &&
      run.err.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected exit code " << code << " and stdout\n"
         << Printable(out) << "\n+++ got: " << run.Describe();
}

// Why a case or test holds for the Linux stub alone.
inline constexpr char kWineFollowsLinks[] =
    "Wine shows a symbolic link as the file it leads to, so vordex.exe "
    "cannot tell one there";
inline constexpr char kNoWildcardNames[] =
    "Windows forbids '*' and '?' in names: vordex.exe skips them as unsafe";
inline constexpr char kBackslashSeparates[] =
    "a backslash separates folders on Windows: vordex.exe skips such names "
    "as unsafe";
inline constexpr char kWindowsNames[] =
    "vordex.exe refuses more names; its own table of these names holds what "
    "it does";
inline constexpr char kPosixOnly[] =
    "the subject is a Linux mapping (signals, permission bits, umask, "
    "devices, links)";

class SelfExtractorTest : public ::testing::Test {
 protected:
  // Writes the self-extracting file and runs it in the scratch folder,
  // without a keyboard unless the options say otherwise.
  RunResult RunArchive(const ZipArchive& archive, std::vector<std::string> args,
                       RunOptions options = NoKeyboard()) {
    path_ = WriteSelfExtractor(dir_, archive);
    return RunFile(path_, std::move(args), std::move(options));
  }
  RunResult RunBytes(const std::string& appended, std::vector<std::string> args,
                     RunOptions options = NoKeyboard()) {
    path_ = WriteSelfExtractor(dir_, appended);
    return RunFile(path_, std::move(args), std::move(options));
  }
  RunResult RunFile(const std::string& path, std::vector<std::string> args,
                    RunOptions options) {
    options.args = std::move(args);
    if (options.working_dir.empty()) options.working_dir = dir_.path();
    return test_support::Run(path, options);
  }
  static RunOptions NoKeyboard() {
    RunOptions options;
    options.keyboard = Keyboard::kNone;
    return options;
  }

  TempDir dir_;
  std::string path_;  // the self-extracting file of the last run
};

}  // namespace e2e

#endif  // VORDEX_TESTS_E2E_E2E_TEST_UTIL_H_
