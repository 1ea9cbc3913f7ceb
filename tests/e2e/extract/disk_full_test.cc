// A disk that fills up while a file is written: the run ends with error 50,
// the partial file is gone and no later entry is touched. The small disk is a
// size-limited tmpfs in a mount namespace of the run's own, which needs root.
// Console output that cannot be written, on the other hand, is let go.
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

using DiskFullTest = SelfExtractorTest;

// Mounts the small disk on "full", runs the program given as $1 with the
// arguments after it, and lists what the disk holds afterwards into
// "listing", outside the disk, before the namespace and its mount go away.
constexpr char kScript[] =
    "mount -t tmpfs -o size=64k vordex-full full || exit 97\n"
    "program=$1; shift\n"
    "\"$program\" \"$@\"\n"
    "code=$?\n"
    "ls -A full > listing\n"
    "exit $code\n";

std::string Unshare() {
  for (const char* path : {"/usr/bin/unshare", "/bin/unshare"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

TEST_F(DiskFullTest, EndsTheRunAndRemovesThePartialFile) {
  if (WindowsStubUnderTest()) {
    GTEST_SKIP() << "the Wine server, which opens the files, is outside the "
                    "run's mount namespace";
  }
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  std::string unshare = Unshare();
  if (unshare.empty()) GTEST_SKIP() << "unshare is not installed";

  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ZipArchive archive;
  archive.entries = {Stored("BIG.DAT", big), Stored("NEXT.TXT", "never\r\n")};
  path_ = WriteSelfExtractor(dir_, archive);
  dir_.MakeDir("full");
  RunResult run = RunFile(unshare,
                          {"--mount", "--propagation", "private", "/bin/sh",
                           "-c", kScript, "sh", path_, "full/"},
                          NoKeyboard());
  if (run.exited && run.exit_code == 97) {
    GTEST_SKIP() << "no tmpfs could be mounted here: " << run.err;
  }
  if (run.exited && run.exit_code == 1 && run.out.empty()) {
    GTEST_SKIP() << "no mount namespace could be made here: " << run.err;
  }
  EXPECT_TRUE(Ended(run, 50,
                    Searching(path_) + "\r\n Extracting: full/BIG.DAT  " +
                        Fatal(50, "Disk Full, file: full/BIG.DAT")));
  EXPECT_EQ(ReadFile(dir_.Join("listing")), "");
}

// On the console a failed write is not a full disk: with standard output on a
// device that refuses every byte, the run still reaches its last entry (whose
// CRC failure makes the exit code 1).
TEST_F(DiskFullTest, ConsoleThatRefusesWritesDoesNotEndTheRun) {
  ZipArchive archive;
  archive.entries = {Stored("A.TXT", std::string(100000, 'a')),
                     WithBadCrc(Stored("B.TXT", "b"))};
  path_ = WriteSelfExtractor(dir_, archive);
  for (const char* mode : {"-c", "-cm"}) {
    std::vector<std::string> args = {"-c", "exec \"$@\" > /dev/full", "sh"};
    for (const std::string& word : StubCommand(path_)) args.push_back(word);
    args.push_back(mode);
    RunResult run = RunFile("/bin/sh", args, NoKeyboard());
    EXPECT_TRUE(Ended(run, 1, "")) << mode;
  }
}

}  // namespace
}  // namespace e2e
