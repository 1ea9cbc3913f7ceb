// Stored names on Windows. The names of the hostile table that climb out of
// the output folder, and the ones Windows would not store as given: device
// names at any level of the path (with any extension, in any case), a ':'
// that makes a stream or names a drive, the characters Windows forbids, and
// a trailing dot or blank that it would silently drop. Each is skipped with
// the unsafe-path warning, with and without -d; names near them that are
// ordinary are extracted. Nothing is shown, printed or written elsewhere.
#include <string>
#include <vector>

#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

using namespace std::string_literals;

// The hostile table's names, in its order.
const std::vector<std::string> kClimbing = {
    "",     "/etc/x",      "/x",          "../x",      "a/../../x",
    "a/..", "a\0../../x"s, "../../y\0a"s, "..\\..\\x", "\\etc\\x",
    ".",    "dir/",        "sub/ok.txt"};

ZipArchive WithNames(const std::vector<std::string>& names) {
  ZipArchive zip;
  for (size_t i = 0; i < names.size(); ++i) {
    zip.entries.push_back(Stored(names[i], "entry " + std::to_string(i)));
  }
  return zip;
}

// The file `path` holding entry `index` of its archive.
Node FileOf(const std::string& path, size_t index) {
  return {path, "entry " + std::to_string(index)};
}

std::string Extracted(const std::string& path) {
  return Extracting(path) + "\r\n";
}

// A name Windows would take for something else, the part it is kept for
// without -d, and whether that part is refused too.
struct Refused {
  std::string stored;
  std::string shown;  // as the warning shows it
  std::string last;   // the part kept without -d
  bool last_refused;
};

// '\xFD' is '²' in the OEM code page: COM² is a device too.
const std::vector<Refused> kRefused = {
    {"CON", "CON", "CON", true},
    {"nul.txt", "nul.txt", "nul.txt", true},
    {"Com1.log", "Com1.log", "Com1.log", true},
    {"lpt9", "lpt9", "lpt9", true},
    {"AUX .txt", "AUX .txt", "AUX .txt", true},
    {"CONIN$", "CONIN$", "CONIN$", true},
    {"COM\xFD", "COM\xFD", "COM\xFD", true},
    {"dev/PRN/p.txt", "dev/PRN/p.txt", "p.txt", false},
    {"a.txt:stream", "a.txt:stream", "a.txt:stream", true},
    {"C:c.txt", "C:c.txt", "C:c.txt", true},
    {"D:/d.txt", "D:/d.txt", "d.txt", false},
    {"lt<.txt", "lt<.txt", "lt<.txt", true},
    {"gt>.txt", "gt>.txt", "gt>.txt", true},
    {"quote\".txt", "quote\".txt", "quote\".txt", true},
    {"bar|.txt", "bar|.txt", "bar|.txt", true},
    {"ask?.txt", "ask?.txt", "ask?.txt", true},
    {"star*.txt", "star*.txt", "star*.txt", true},
    {"back\\slash.txt", "back\\slash.txt", "back\\slash.txt", true},
    {"ctl\x01.txt", "ctl^A.txt", "ctl\x01.txt", true},
    {"esc\x1b[8m", "esc^[[8m", "esc\x1b[8m", true},
    {"dot.", "dot.", "dot.", true},
    {"blank ", "blank ", "blank ", true},
    {"folder./f.txt", "folder./f.txt", "f.txt", false},
    {"folder /g.txt", "folder /g.txt", "g.txt", false},
};
// Ordinary names beside the refused ones.
const std::vector<std::string> kOrdinary = {
    "CONFIG.SYS",    "COM10",  "LPT",   "NULL.TXT", "x.CON",
    "a..b",          "..dots", "CON_X", ".hidden",  "in/CONSOLE/h.txt",
    "in/COM0X/i.txt"};

ZipArchive RefusedAndOrdinary() {
  std::vector<std::string> names;
  for (const Refused& r : kRefused) names.push_back(r.stored);
  for (const std::string& name : kOrdinary) names.push_back(name);
  return WithNames(names);
}

std::string Kept(const std::string& name, bool folders) {
  return folders ? name : name.substr(name.rfind('/') + 1);
}

HostileCase RefusedCase(const char* case_name, bool folders) {
  std::string shown = "\r\n";
  std::vector<Node> after;
  size_t index = 0;
  for (const Refused& r : kRefused) {
    if (folders || r.last_refused) {
      shown += Unsafe(r.shown);
    } else {
      shown += Extracted(r.last);
      after.push_back({"work/" + r.last, "entry " + std::to_string(index)});
    }
    ++index;
  }
  for (const std::string& name : kOrdinary) {
    std::string path = Kept(name, folders);
    shown += Extracted(path);
    after.push_back({"work/" + path, "entry " + std::to_string(index)});
    ++index;
  }
  if (folders) {
    for (const char* folder :
         {"work/in/", "work/in/CONSOLE/", "work/in/COM0X/"})
      after.push_back({folder});
  }
  return HostileCase{
      case_name,
      Zip(RefusedAndOrdinary()),
      folders ? std::vector<std::string>{"-d"} : std::vector<std::string>{},
      shown,
      1,
      after};
}

INSTANTIATE_TEST_SUITE_P(
    WindowsNames, HostileTest,
    ::testing::Values(
        // Without -d the part after the last '/' is all there is, and only
        // what it holds can be refused: "..", "." and the backslash names.
        HostileCase{"ClimbingWithoutFolders",
                    Zip(WithNames(kClimbing)),
                    {"-o"},
                    "\r\n" + CannotOpen("") + Extracted("x") + Extracted("x") +
                        Extracted("x") + Extracted("x") + Unsafe("a/..") +
                        Extracted("a") + Extracted("y") + Unsafe("..\\..\\x") +
                        Unsafe("\\etc\\x") + Unsafe(".") + CannotOpen("") +
                        Extracted("ok.txt"),
                    1,
                    {FileOf("work/x", 4), FileOf("work/a", 6),
                     FileOf("work/y", 7), FileOf("work/ok.txt", 12)},
                    nullptr,
                    Answering::kEither,
                    {},
                    {"/x", "/etc/x", "/y"}},
        HostileCase{"ClimbingWithFolders",
                    Zip(WithNames(kClimbing)),
                    {"-d"},
                    "\r\n" + CannotOpen("") + Unsafe("/etc/x") + Unsafe("/x") +
                        Unsafe("../x") + Unsafe("a/../../x") + Unsafe("a/..") +
                        Extracted("a") + Unsafe("../../y^@a") +
                        Unsafe("..\\..\\x") + Unsafe("\\etc\\x") + Unsafe(".") +
                        CannotOpen("dir/") + Extracted("sub/ok.txt"),
                    1,
                    {FileOf("work/a", 6),
                     {"work/dir/"},
                     {"work/sub/"},
                     FileOf("work/sub/ok.txt", 12)},
                    nullptr,
                    Answering::kEither,
                    {},
                    {"/x", "/etc/x", "/y"}},
        RefusedCase("DevicesStreamsAndAlteredNames", false),
        RefusedCase("DevicesStreamsAndAlteredNamesWithFolders", true),
        // Tested, the names are only shown: nothing is refused.
        HostileCase{"TestedAsStored",
                    Zip(WithNames({"CON", "a.txt:stream", "dot."})),
                    {"-t"},
                    "\r\n" + TestingLine("CON") + TestingLine("a.txt:stream") +
                        TestingLine("dot."),
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
