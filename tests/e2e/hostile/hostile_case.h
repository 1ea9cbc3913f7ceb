// The table behind every hostile-archive test: a crafted self-extracting file,
// a command line, and afterwards the exact console bytes, the exit code and
// everything that exists in the scratch root. The program runs in the folder
// work/ below that root, so a write that climbs out of the output folder
// shows up in the root's listing; files planted beside work/ (link targets)
// must come through unchanged.
#ifndef VORDEX_TESTS_E2E_HOSTILE_HOSTILE_CASE_H_
#define VORDEX_TESTS_E2E_HOSTILE_HOSTILE_CASE_H_

#include <stdint.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {

// One thing in the scratch root after the run, relative to it. Folders end
// in '/', symbolic links in '@', FIFOs in '|'; anything else is a regular
// file whose content is compared when given, or else its size (for output
// decoded from noise, where only the amount is known).
struct Node {
  std::string path;
  std::optional<std::string> content = std::nullopt;
  std::optional<size_t> size = std::nullopt;
};

enum class Answering {
  // No question is asked: the case runs once without any keyboard and once
  // on a pseudo-terminal where nobody types, with the same outcome both times
  // and the terminal's mode unchanged.
  kEither,
  // Only without a keyboard: a question is asked and answered "n".
  kNoKeyboard,
  // Only on the pseudo-terminal, with `keys` typed at the questions.
  kTerminal,
};

struct HostileCase {
  const char* name;
  // The bytes that follow the stub, for an archive whose stored positions
  // start counting at `base` (the stub's size).
  std::function<std::string(uint32_t base)> archive;
  std::vector<std::string> args;
  // Everything after "Searching EXE: " and the program's path. "@ARCHIVE@"
  // stands for that path, "@ROOT@" for the scratch root.
  std::string shown;
  int exit_code;
  // Everything the root holds afterwards besides the program and work/.
  std::vector<Node> after = {};
  // Prepares the root (it already holds work/) before the run.
  std::function<void(const TempDir& root)> setup = nullptr;
  Answering answering = Answering::kEither;
  std::vector<KeyStep> keys = {};
  // Absolute paths outside the root that must not come into being.
  std::vector<std::string> never = {};
  // Set in the program's environment; "@ROOT@" in a value stands for the
  // scratch root.
  std::vector<std::pair<std::string, std::string>> env = {};
  // Why vordex.exe behaves otherwise, for a case that holds on Linux alone.
  const char* linux_only = nullptr;
};
void PrintTo(const HostileCase& c, std::ostream* os);

inline HostileCase LinuxOnly(const char* reason, HostileCase c) {
  c.linux_only = reason;
  return c;
}

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

// The archive `zip`, built for wherever it lands.
std::function<std::string(uint32_t)> Zip(ZipArchive zip);

// Overwrites the little-endian field at `at` in `bytes`.
void PatchU16(std::string* bytes, size_t at, uint16_t value);
void PatchU32(std::string* bytes, size_t at, uint32_t value);

// Texts the cases are written in.
inline std::string Extracting(const std::string& path) {
  return " Extracting: " + path + "  ";
}
inline std::string CannotOpen(const std::string& path) {
  return WarningText(10, "can't open: ") + path + "\r\n";
}
inline std::string Unsafe(const std::string& name) {
  return WarningText(14, "Skipping unsafe path: ") + name + "\r\n";
}
inline std::string Inconsistent(const std::string& name) {
  return WarningText(13, "inconsistent local header for file: ") + name +
         "\r\n";
}
inline std::string Overlapping(const std::string& name) {
  return WarningText(16, "Skipping overlapping entry: ") + name + "\r\n";
}
inline const std::string kCrcFails =
    "VORDEX: (W15) Warning! file fails CRC check";
inline std::string HasErrors() { return "\r\n@ARCHIVE@ has errors!\r\n\r\n"; }
inline std::string DamagedArchive(int number) {
  return Fatal(number, "@ARCHIVE@ - error in ZIP");
}

}  // namespace e2e

#endif  // VORDEX_TESTS_E2E_HOSTILE_HOSTILE_CASE_H_
