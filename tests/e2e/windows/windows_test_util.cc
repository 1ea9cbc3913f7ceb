/*
 * Runs the helper program and cuts its printed report into the pieces that tests compare.
 * Attributes and LastWrite both go through Reported, which splits what FileReport returns. A
 * failed run comes back as text too, so callers see a mismatch and no exception.
 */
#include "e2e/windows/windows_test_util.h"

#ifndef VORDEX_WINDOWS_HELPER_PATH
#error "VORDEX_WINDOWS_HELPER_PATH must name file_report.exe"
#endif

namespace e2e {

std::string FileReport(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.keyboard = Keyboard::kNone;
  options.working_dir = dir;
  options.args = std::move(args);
  RunResult run = test_support::Run(VORDEX_WINDOWS_HELPER_PATH, options);
  if (!run.exited || run.exit_code != 0) {
    return "file_report failed: " + run.Describe();
  }
  return run.out;
}

std::vector<std::string> Reported(const std::string& dir,
                                  const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"show"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::string out = FileReport(dir, args);
  std::vector<std::string> lines;
  // A last line without a newline still counts: end becomes out.size(), start passes it and the
  // loop stops.
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Attributes(const std::string& dir, const std::string& path) {
  std::vector<std::string> lines = Reported(dir, {path});
  return lines.size() == 1 ? lines[0].substr(0, lines[0].find(' ')) : "?";
}

std::string LastWrite(const std::string& dir, const std::string& path) {
  std::vector<std::string> lines = Reported(dir, {path});
  // Four hex digits and a blank fill columns 0 to 4, the time columns 5 to 23, hence at least 24
  // characters.
  if (lines.size() != 1 || lines[0].size() < 24) return "?";
  return lines[0].substr(5, 19);
}

bool KeepsDosAttributes() {
  // Probed once per process; 6 is hidden (2) plus system (4).
  static const bool kept = [] {
    TempDir dir;
    dir.WriteFile("probe", "");
    FileReport(dir.path(), {"set", "6", "probe"});
    return Attributes(dir.path(), "probe") == "0006";
  }();
  return kept;
}

}  // namespace e2e
