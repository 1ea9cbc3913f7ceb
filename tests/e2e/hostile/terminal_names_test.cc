// Stored names written to drive the terminal: retitle the window, move the
// cursor up and erase the line above, hide what follows, a C1 control sequence
// in UTF-8, DEL and a bare carriage return. Wherever such a name is shown
// (progress and "Testing:" lines, every warning that names an entry or a
// path, the overwrite question) its control bytes come out visible; the
// files on disk keep the names as stored.
#include <functional>
#include <string>
#include <vector>

#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

struct Name {
  std::string stored;
  std::string shown;
};

const std::vector<Name> kNames = {
    {"\x1b]2;owned\x07T1", "^[]2;owned^GT1"},
    {"\x1b[1A\x1b[2KT2", "^[[1A^[[2KT2"},
    {"T3\x1b[8m", "T3^[[8m"},
    {"T4\xc2\x9b"
     "31m",
     "T4<U+009B>31m"},
    {"T5\x7f\r", "T5^?^M"},
};

ZipArchive AllNames(const std::string& folder = "") {
  ZipArchive zip;
  for (const Name& name : kNames) {
    zip.entries.push_back(Stored(folder + name.stored, "x"));
  }
  return zip;
}

std::vector<Node> EachFile(const std::string& folder = "work/") {
  std::vector<Node> files;
  for (const Name& name : kNames) files.push_back({folder + name.stored, "x"});
  return files;
}

// One entry of each refusal that names the entry, all with the same name.
ZipArchive Refused(const std::string& name) {
  ZipArchive zip;
  ZipEntry unknown = Stored(name, "x");
  unknown.method = 3;
  ZipEntry encrypted = Stored(name, "x");
  encrypted.flags = 1;
  ZipEntry inconsistent = Stored(name, "x");
  inconsistent.local_crc32 = 0;
  zip.entries = {unknown, encrypted, inconsistent};
  return zip;
}

const Name& Hiding() { return kNames[2]; }
const Name& Erasing() { return kNames[1]; }

// What the console shows for each name in turn, after the line end that
// ends the "Searching EXE:" line.
std::string EachShown(const std::function<std::string(const Name&)>& line) {
  std::string shown = "\r\n";
  for (const Name& name : kNames) shown += line(name);
  return shown;
}

std::string Extracted(const std::string& shown) {
  return Extracting(shown) + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    TerminalNames, HostileTest,
    ::testing::Values(
        HostileCase{
            "Tested",
            Zip(AllNames()),
            {"-t"},
            EachShown([](const Name& n) { return TestingLine(n.shown); }),
            0},
        LinuxOnly(kWindowsNames, HostileCase{"ExtractedUnderTheirStoredNames",
                                             Zip(AllNames()),
                                             {},
                                             EachShown([](const Name& n) {
                                               return Extracted(n.shown);
                                             }),
                                             0,
                                             EachFile()}),
        // The path shown is the output folder and the name, both escaped.
        LinuxOnly(kWindowsNames,
                  HostileCase{"ExtractedWithFoldersIntoAnOutputFolder",
                              Zip(AllNames("\x1b[2J/")),
                              {"-d", "out/"},
                              EachShown([](const Name& n) {
                                return Extracted("out/^[[2J/" + n.shown);
                              }),
                              0,
                              [] {
                                std::vector<Node> files =
                                    EachFile("work/out/\x1b[2J/");
                                files.push_back({"work/out/"});
                                files.push_back({"work/out/\x1b[2J/"});
                                return files;
                              }()}),
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "RefusedEntries",
                      Zip(Refused(Erasing().stored)),
                      {},
                      "\r\n" + WarningText(11, "I don't know how to handle: ") +
                          Erasing().shown + "\r\n" +
                          WarningText(12, "Skipping encrypted file: ") +
                          Erasing().shown + "\r\n" +
                          Inconsistent(Erasing().shown) +
                          Extracted(Erasing().shown),
                      1,
                      {{"work/" + Erasing().stored, "x"}}}),
        HostileCase{"UnsafePath",
                    Zip(AllNames("../\x1b[8m")),
                    {"-d"},
                    EachShown([](const Name& n) {
                      return Unsafe("../^[[8m" + n.shown);
                    }),
                    1},
        // The question stays readable: the name cannot hide it.
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "OverwriteQuestion",
                      Zip(AllNames()),
                      {},
                      EachShown([](const Name& n) {
                        if (&n != &Hiding()) return Extracted(n.shown);
                        return WarningText(18, n.shown) +
                               " already exists.  Overwrite (y/n)?n\r\n";
                      }),
                      1,
                      [] {
                        std::vector<Node> files = EachFile();
                        files[2].content = "kept";
                        return files;
                      }(),
                      [](const TempDir& root) {
                        root.WriteFile("work/" + Hiding().stored, "kept");
                      },
                      Answering::kNoKeyboard}),
        // A folder stands where one of the files goes.
        LinuxOnly(kWindowsNames,
                  HostileCase{"CannotOpen",
                              Zip(AllNames()),
                              {"-o"},
                              EachShown([](const Name& n) {
                                if (&n != &Erasing()) return Extracted(n.shown);
                                return CannotOpen(n.shown);
                              }),
                              1,
                              [] {
                                std::vector<Node> files = EachFile();
                                files[1] = {"work/" + Erasing().stored + "/"};
                                return files;
                              }(),
                              [](const TempDir& root) {
                                root.MakeDir("work/" + Erasing().stored);
                              }})),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
