// Stored names that try to leave the output folder or that the system cannot
// take as they are: empty, absolute, climbing with "..", cut by a zero byte,
// with backslashes, "." and names of folders. One archive holds them all; it
// is tested, extracted without folders and extracted with them (-d), into
// the working folder and into an output folder below it.
#include <string>
#include <vector>

#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

using namespace std::string_literals;

// In archive order. A zero byte ends what the system is given.
const std::vector<std::string> kNames = {
    "",     "/etc/x",      "/x",          "../x",      "a/../../x",
    "a/..", "a\0../../x"s, "../../y\0a"s, "..\\..\\x", "\\etc\\x",
    ".",    "dir/",        "sub/ok.txt"};

std::string ContentOf(size_t index) { return "entry " + std::to_string(index); }
size_t IndexOf(const std::string& name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return i;
  }
  ADD_FAILURE() << "no such name " << Printable(name);
  return 0;
}
Node FileFrom(const std::string& path, const std::string& name) {
  return {path, ContentOf(IndexOf(name))};
}

ZipArchive Names() {
  ZipArchive zip;
  for (size_t i = 0; i < kNames.size(); ++i) {
    zip.entries.push_back(Stored(kNames[i], ContentOf(i)));
  }
  return zip;
}

const std::vector<std::string> kOutsideRoot = {"/x", "/etc/x", "/y"};

// What Test mode shows: each name up to its zero byte.
std::string AllTested() {
  std::string shown = "\r\n";
  for (const std::string& name : kNames) shown += TestingLine(name.c_str());
  return shown;
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileTest,
    ::testing::Values(
        HostileCase{"Tested", Zip(Names()), {"-t"}, AllTested(), 0},
        HostileCase{"TestedWithFolders",
                    Zip(Names()),
                    {"-t", "-d"},
                    [] {
                      std::string shown = "\r\n";
                      for (const std::string& name : kNames) {
                        shown += TestingLine(name.c_str(), 40);
                      }
                      return shown;
                    }(),
                    0},
        // Without -d only the part after the last '/' counts: everything
        // lands in the working folder, and "..", "." and "" cannot be
        // opened as files. -o because four names end in the same "x".
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "ExtractedWithoutFolders",
                      Zip(Names()),
                      {"-o"},
                      "\r\n" + CannotOpen("") + Extracting("x") + "\r\n" +
                          Extracting("x") + "\r\n" + Extracting("x") + "\r\n" +
                          Extracting("x") + "\r\n" + CannotOpen("..") +
                          Extracting("a") + "\r\n" + Extracting("y") + "\r\n" +
                          Extracting("..\\..\\x") + "\r\n" +
                          Extracting("\\etc\\x") + "\r\n" + CannotOpen(".") +
                          CannotOpen("") + Extracting("ok.txt") + "\r\n",
                      1,
                      {FileFrom("work/x", "a/../../x"),
                       FileFrom("work/a", "a\0../../x"s),
                       FileFrom("work/y", "../../y\0a"s),
                       FileFrom("work/..\\..\\x", "..\\..\\x"),
                       FileFrom("work/\\etc\\x", "\\etc\\x"),
                       FileFrom("work/ok.txt", "sub/ok.txt")},
                      nullptr,
                      Answering::kEither,
                      {},
                      kOutsideRoot}),
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "ExtractedWithoutFoldersIntoAnOutputFolder",
                      Zip(Names()),
                      {"-o", "out/"},
                      "\r\n" + CannotOpen("out/") + Extracting("out/x") +
                          "\r\n" + Extracting("out/x") + "\r\n" +
                          Extracting("out/x") + "\r\n" + Extracting("out/x") +
                          "\r\n" + CannotOpen("out/..") + Extracting("out/a") +
                          "\r\n" + Extracting("out/y") + "\r\n" +
                          Extracting("out/..\\..\\x") + "\r\n" +
                          Extracting("out/\\etc\\x") + "\r\n" +
                          CannotOpen("out/.") + CannotOpen("out/") +
                          Extracting("out/ok.txt") + "\r\n",
                      1,
                      {{"work/out/"},
                       FileFrom("work/out/x", "a/../../x"),
                       FileFrom("work/out/a", "a\0../../x"s),
                       FileFrom("work/out/y", "../../y\0a"s),
                       FileFrom("work/out/..\\..\\x", "..\\..\\x"),
                       FileFrom("work/out/\\etc\\x", "\\etc\\x"),
                       FileFrom("work/out/ok.txt", "sub/ok.txt")},
                      [](const TempDir& root) { root.MakeDir("work/out"); },
                      Answering::kEither,
                      {},
                      kOutsideRoot}),
        // With -d, absolute names and names with a ".." part are refused,
        // shown whole (the zero byte as ^@). A backslash is no separator here,
        // so "..\..\x" is one ordinary name.
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "ExtractedWithFolders",
                      Zip(Names()),
                      {"-d"},
                      "\r\n" + CannotOpen("") + Unsafe("/etc/x") +
                          Unsafe("/x") + Unsafe("../x") + Unsafe("a/../../x") +
                          Unsafe("a/..") + Extracting("a") + "\r\n" +
                          Unsafe("../../y^@a") + Extracting("..\\..\\x") +
                          "\r\n" + Extracting("\\etc\\x") + "\r\n" +
                          CannotOpen(".") + CannotOpen("dir/") +
                          Extracting("sub/ok.txt") + "\r\n",
                      1,
                      {FileFrom("work/a", "a\0../../x"s),
                       FileFrom("work/..\\..\\x", "..\\..\\x"),
                       FileFrom("work/\\etc\\x", "\\etc\\x"),
                       {"work/dir/"},
                       {"work/sub/"},
                       FileFrom("work/sub/ok.txt", "sub/ok.txt")},
                      nullptr,
                      Answering::kEither,
                      {},
                      kOutsideRoot}),
        LinuxOnly(kWindowsNames,
                  HostileCase{
                      "ExtractedWithFoldersIntoAnOutputFolder",
                      Zip(Names()),
                      {"-d", "out/"},
                      "\r\n" + CannotOpen("out/") + Unsafe("/etc/x") +
                          Unsafe("/x") + Unsafe("../x") + Unsafe("a/../../x") +
                          Unsafe("a/..") + Extracting("out/a") + "\r\n" +
                          Unsafe("../../y^@a") + Extracting("out/..\\..\\x") +
                          "\r\n" + Extracting("out/\\etc\\x") + "\r\n" +
                          CannotOpen("out/.") + CannotOpen("out/dir/") +
                          Extracting("out/sub/ok.txt") + "\r\n",
                      1,
                      {{"work/out/"},
                       FileFrom("work/out/a", "a\0../../x"s),
                       FileFrom("work/out/..\\..\\x", "..\\..\\x"),
                       FileFrom("work/out/\\etc\\x", "\\etc\\x"),
                       {"work/out/dir/"},
                       {"work/out/sub/"},
                       FileFrom("work/out/sub/ok.txt", "sub/ok.txt")},
                      nullptr,
                      Answering::kEither,
                      {},
                      kOutsideRoot})),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
