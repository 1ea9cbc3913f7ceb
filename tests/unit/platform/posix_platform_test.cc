// The POSIX layer's contracts where real systems differ from the original
// one: replacing files safely, never blocking on odd files or devices,
// stamping only files the run created, and FAT time words in local time.
#include "platform/posix_platform.h"
#include "platform/system_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using platform::kNoHandle;
constexpr platform::NameEncoding kCodePage = platform::NameEncoding::kCodePage;
using test_support::ListTree;
using test_support::ReadFile;
using test_support::TempDir;

platform::SystemPlatform& Posix() {
  static platform::SystemPlatform posix;
  return posix;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Runs `body` in a child process and gives its exit code, or nothing when it
// did not finish within `ms`: a call that blocks cannot hang the test.
template <typename Body>
std::optional<int> FinishesWithin(int ms, Body body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  for (int waited = 0; waited < ms; waited += 5) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(5000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}

// CreateOutput of a path that is the user's alone, with the attribute word
// deciding the mode.
platform::Handle CreateAt(const std::string& path, uint16_t attributes) {
  return Posix().CreateOutput(path.c_str(), path.size(), kCodePage, attributes,
                              platform::kNoUnixPermissions);
}

// Writes through CreateOutput and closes; false when the open failed.
bool CreateWith(const std::string& path, uint16_t attributes,
                const std::string& bytes) {
  platform::Handle handle = CreateAt(path, attributes);
  if (handle == kNoHandle) return false;
  EXPECT_EQ(Posix().Write(handle, bytes.data(), bytes.size()), bytes.size());
  Posix().Close(handle);
  return true;
}

TEST(CreateOutputTest, ModeFollowsTheReadOnlyBitForNewAndReplacedFiles) {
  TempDir dir;
  const mode_t mask = CurrentUmask();
  struct {
    uint16_t attributes;
    mode_t mode;
  } cases[] = {{0x00, 0666}, {0x20, 0666}, {0x01, 0444}, {0x21, 0444}};
  for (const auto& c : cases) {
    std::string fresh = dir.Join("new" + std::to_string(c.attributes));
    ASSERT_TRUE(CreateWith(fresh, c.attributes, "data"));
    EXPECT_EQ(ModeOf(fresh) & 07777, c.mode & ~mask) << c.attributes;

    std::string old = dir.WriteFile("old" + std::to_string(c.attributes),
                                    "a longer old content", 0644);
    ASSERT_TRUE(CreateWith(old, c.attributes, "new"));
    EXPECT_EQ(ReadFile(old), "new");
    EXPECT_EQ(ModeOf(old) & 07777, c.mode & ~mask) << c.attributes;
  }
}

// Without any write bit the file is kept, as the original system refused to
// replace a read-only file. Root could open it anyway, so the check must not
// rest on the open's permission test alone.
TEST(CreateOutputTest, KeepsAFileWithoutAnyWritePermission) {
  TempDir dir;
  for (mode_t mode : {0444, 0400, 0555, 0000}) {
    std::string path = dir.WriteFile("locked", "precious", mode);
    EXPECT_EQ(CreateAt(path, 0), kNoHandle) << mode;
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadFile(path), "precious") << mode;
    unlink(path.c_str());
  }
}

// A link where the file goes is replaced by the new file: writing through it
// would let an archive (or whoever planted the link) overwrite any file.
TEST(CreateOutputTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  TempDir dir;
  std::string target = dir.WriteFile("target", "keep me");
  dir.MakeDir("folder");
  ASSERT_EQ(mkfifo(dir.Join("fifo").c_str(), 0644), 0);
  for (const char* points_to : {"target", "missing", "folder", "fifo"}) {
    std::string link = dir.Join(std::string("link-to-") + points_to);
    ASSERT_EQ(symlink(points_to, link.c_str()), 0);
    auto done = FinishesWithin(
        3000, [&] { return CreateWith(link, 0, "new") ? 0 : 1; });
    ASSERT_TRUE(done.has_value()) << "blocked on a link to " << points_to;
    EXPECT_EQ(*done, 0) << points_to;
    EXPECT_TRUE(S_ISREG(ModeOf(link))) << points_to;
    EXPECT_EQ(ReadFile(link), "new") << points_to;
  }
  EXPECT_EQ(ReadFile(target), "keep me");
}

TEST(CreateOutputTest, FailsAtOnceOnWhatIsNotARegularFile) {
  TempDir dir;
  std::string fifo = dir.Join("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string folder = dir.MakeDir("folder");
  std::string socket_path = dir.Join("socket");
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(
      bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  for (const std::string& path : {fifo, folder, socket_path}) {
    auto result = FinishesWithin(
        3000, [&] { return CreateAt(path, 0) == kNoHandle ? 0 : 1; });
    ASSERT_TRUE(result.has_value()) << "blocked on " << path;
    EXPECT_EQ(*result, 0) << path;
  }
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
  EXPECT_TRUE(S_ISSOCK(ModeOf(socket_path)));
  close(listening);
}

// The folders of a stored path are entered only when they are real folders:
// a link among them fails the create and the folder creation, while links in
// the user's own output path are followed.
TEST(CreateOutputTest, LinksAmongTheStoredFoldersAreNotFollowed) {
  TempDir dir;
  dir.MakeDir("outside");
  dir.MakeDir("out");
  dir.MakeDir("out/real");
  ASSERT_EQ(symlink("../outside", dir.Join("out/dirlink").c_str()), 0);
  ASSERT_EQ(symlink("out", dir.Join("outlink").c_str()), 0);
  const std::string out = dir.Join("out/");
  auto create = [&](const std::string& path, size_t stored_from) {
    platform::Handle handle = Posix().CreateOutput(
        path.c_str(), stored_from, kCodePage, 0, platform::kNoUnixPermissions);
    Posix().Close(handle);
    return handle != kNoHandle;
  };
  EXPECT_FALSE(create(out + "dirlink/x", out.size()));
  EXPECT_FALSE(create(out + "real/../dirlink/x", out.size()));
  EXPECT_FALSE(Posix().MakeDirectory((out + "dirlink/sub").c_str(), out.size(),
                                     kCodePage));
  EXPECT_TRUE(create(out + "real/x", out.size()));
  EXPECT_TRUE(create(out + "real//y", out.size()));
  // The same link as part of the user's output path is the user's choice.
  EXPECT_TRUE(create(out + "dirlink/z", (out + "dirlink/").size()));
  EXPECT_TRUE(create(dir.Join("outlink/real/w"), dir.Join("outlink/").size()));
  EXPECT_TRUE(Posix().MakeDirectory(dir.Join("outlink/real/sub").c_str(),
                                    dir.Join("outlink/").size(), kCodePage));
  EXPECT_EQ(
      ListTree(dir.path()),
      (std::vector<std::string>{
          "out/", "out/dirlink@", "out/real/", "out/real/sub/", "out/real/w",
          "out/real/x", "out/real/y", "outlink@", "outside/", "outside/z"}));
}

// The folders entered for one file stay open for the next: a path that goes
// elsewhere enters only the levels it does not share, and each of those is
// checked again, in any order of paths.
TEST(CreateOutputTest, FoldersEnteredBeforeAreSharedAndTheRestChecked) {
  TempDir dir;
  dir.MakeDir("outside");
  for (const char* folder : {"out", "out/a", "out/a/b", "out/a/c", "out/d"}) {
    dir.MakeDir(folder);
  }
  ASSERT_EQ(symlink("../../outside", dir.Join("out/a/link").c_str()), 0);
  const std::string out = dir.Join("out/");
  const struct {
    const char* stored;
    bool made;
  } steps[] = {
      {"a/b/1", true},        {"a/b/2", true},  {"a/c/3", true},
      {"a/link/4", false},    {"a/b/5", true},  {"d/6", true},
      {"a/link/b/7", false},  {"8", true},      {"a//c/9", true},
      {"a/c/link/10", false}, {"a/b/11", true},
  };
  for (const auto& step : steps) {
    const std::string path = out + step.stored;
    platform::Handle handle = Posix().CreateOutput(
        path.c_str(), out.size(), kCodePage, 0, platform::kNoUnixPermissions);
    EXPECT_EQ(handle != kNoHandle, step.made) << step.stored;
    Posix().Close(handle);
  }
  EXPECT_EQ(ListTree(dir.path()),
            (std::vector<std::string>{
                "out/", "out/8", "out/a/", "out/a/b/", "out/a/b/1",
                "out/a/b/11", "out/a/b/2", "out/a/b/5", "out/a/c/", "out/a/c/3",
                "out/a/c/9", "out/a/link@", "out/d/", "out/d/6", "outside/"}));
}

size_t OpenDescriptors() {
  size_t count = 0;
  DIR* listing = opendir("/proc/self/fd");
  while (listing != nullptr && readdir(listing) != nullptr) ++count;
  if (listing != nullptr) closedir(listing);
  return count;
}

// A stored path of many levels is made and written level by level, as deep
// as the system takes one path, with few descriptors kept open whatever its
// depth; a longer one is refused.
TEST(CreateOutputTest, DeepStoredPathsKeepFewDescriptorsOpen) {
  TempDir dir;
  const std::string out = dir.MakeDir("out") + "/";
  const size_t before = OpenDescriptors();
  std::string stored;
  for (int level = 0; level < 300; ++level) {
    ASSERT_TRUE(Posix().MakeDirectory((out + stored + "d").c_str(), out.size(),
                                      kCodePage))
        << level;
    stored += "d/";
    platform::Handle handle =
        Posix().CreateOutput((out + stored + "f").c_str(), out.size(),
                             kCodePage, 0, platform::kNoUnixPermissions);
    ASSERT_NE(handle, kNoHandle) << level;
    Posix().Close(handle);
  }
  EXPECT_LE(OpenDescriptors(), before + 20);
  const std::string too_long = out + std::string(PATH_MAX, 'd') + "/f";
  EXPECT_EQ(Posix().CreateOutput(too_long.c_str(), out.size(), kCodePage, 0,
                                 platform::kNoUnixPermissions),
            kNoHandle);
}

// Permission bits given from a Unix mode, execute bits included, under the
// umask, for a new file and for one that is replaced.
TEST(CreateOutputTest, UnixPermissionsUnderTheUmask) {
  TempDir dir;
  const mode_t mask = CurrentUmask();
  for (uint16_t permissions : {0755, 0700, 0644, 0444, 0}) {
    const std::string name = "mode" + std::to_string(permissions);
    for (bool existing : {false, true}) {
      const std::string path = existing
                                   ? dir.WriteFile(name + "-old", "old", 0600)
                                   : dir.Join(name + "-new");
      platform::Handle handle = Posix().CreateOutput(
          path.c_str(), path.size(), kCodePage, 0x01, permissions);
      ASSERT_NE(handle, kNoHandle) << path;
      Posix().Close(handle);
      EXPECT_EQ(ModeOf(path) & 07777, permissions & ~mask) << path;
    }
  }
}

struct Stamps {
  struct timespec access, modify;
};

Stamps StampsOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return {info.st_atim, info.st_mtim};
}

void SetStamps(const std::string& path, time_t when) {
  struct timespec both[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
}

class SetFileTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  TempDir dir_;
  const uint16_t date_ = (21 << 9) | (6 << 5) | 15;   // 2001-06-15
  const uint16_t time_ = (13 << 11) | (14 << 5) | 7;  // 13:14:14
  const time_t old_ = 1000000000;                     // 2001-09-09
};

TEST_F(SetFileTimeTest, StampsTheWriteTimeOfACreatedFileOnly) {
  std::string path = dir_.Join("out");
  platform::Handle handle = CreateAt(path, 0);
  ASSERT_NE(handle, kNoHandle);
  SetStamps(path, old_);
  Posix().SetFileTime(handle, date_, time_);
  Posix().Close(handle);
  Stamps after = StampsOf(path);
  EXPECT_EQ(after.modify.tv_sec, platform::FromFatDateTime(date_, time_));
  EXPECT_EQ(after.modify.tv_sec, 992610854);
  EXPECT_EQ(after.access.tv_sec, old_) << "the access time must be left alone";
}

// A redirected standard output or any handle the run did not create keeps
// its times, also when it reuses the number of a created file closed before.
TEST_F(SetFileTimeTest, LeavesOtherHandlesAlone) {
  std::string created = dir_.Join("created");
  platform::Handle handle = CreateAt(created, 0);
  ASSERT_NE(handle, kNoHandle);
  Posix().Close(handle);

  std::string other = dir_.WriteFile("redirected", "x");
  SetStamps(other, old_);
  int fd = open(other.c_str(), O_WRONLY);
  ASSERT_EQ(fd, handle) << "expected the freed handle number to be reused";
  Posix().SetFileTime(fd, date_, time_);
  close(fd);
  EXPECT_EQ(StampsOf(other).modify.tv_sec, old_);

  Posix().SetFileTime(kNoHandle, date_, time_);
  Posix().SetFileTime(0, date_, time_);
}

class FatTimeTest : public ::testing::Test {
 protected:
  void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  void TearDown() override { UseZone("UTC0"); }
};

constexpr uint16_t Date(int y, int m, int d) {
  return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr uint16_t Time(int h, int m, int s) {
  return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2));
}

TEST_F(FatTimeTest, RoundTripsEveryRepresentableStampInLocalTime) {
  struct {
    uint16_t date, time;
  } cases[] = {
      {Date(1980, 1, 1), Time(0, 0, 0)},
      {Date(1999, 12, 31), Time(23, 59, 58)},
      {Date(2000, 2, 29), Time(12, 34, 56)},
      {Date(2038, 1, 19), Time(3, 14, 8)},
      {Date(2107, 12, 31), Time(23, 59, 58)},
  };
  for (const char* zone : {"UTC0", "XST-2", "YST+9:30"}) {
    UseZone(zone);
    for (const auto& c : cases) {
      uint16_t date = 0, time = 0;
      platform::ToFatDateTime(platform::FromFatDateTime(c.date, c.time), &date,
                              &time);
      EXPECT_EQ(date, c.date) << zone;
      EXPECT_EQ(time, c.time) << zone;
    }
  }
  // The words are local time: the same words name different instants.
  UseZone("UTC0");
  int64_t utc = platform::FromFatDateTime(Date(1980, 1, 1), 0);
  EXPECT_EQ(utc, 315532800);
  UseZone("XST-2");
  EXPECT_EQ(platform::FromFatDateTime(Date(1980, 1, 1), 0), utc - 7200);
}

TEST_F(FatTimeTest, OddSecondsRoundDownAndTimesOutsideTheWordsAreClamped) {
  UseZone("UTC0");
  struct {
    int64_t seconds;
    uint16_t date, time;
  } cases[] = {
      {951827697, Date(2000, 2, 29), Time(12, 34, 56)},  // 12:34:57
      {315532799, Date(1980, 1, 1), Time(0, 0, 0)},      // a second too early
      {0, Date(1980, 1, 1), Time(0, 0, 0)},
      {-86400, Date(1980, 1, 1), Time(0, 0, 0)},
      {4354819200, Date(2107, 12, 31), Time(23, 59, 58)},   // 2108-01-01
      {32503680000, Date(2107, 12, 31), Time(23, 59, 58)},  // 3000-01-01
  };
  for (const auto& c : cases) {
    uint16_t date = 0, time = 0;
    platform::ToFatDateTime(c.seconds, &date, &time);
    EXPECT_EQ(date, c.date) << c.seconds;
    EXPECT_EQ(time, c.time) << c.seconds;
  }
}

TEST(DevicePathForTest, MapsTheOriginalDeviceNamesInAnyCase) {
  struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"NUL", "/dev/null"},   {"nul", "/dev/null"},   {"PRN", "/dev/lp0"},
      {"LPT1", "/dev/lp0"},   {"Lpt2", "/dev/lp1"},   {"lpt4", "/dev/lp3"},
      {"COM1", "/dev/ttyS0"}, {"com4", "/dev/ttyS3"}, {"LPT5", nullptr},
      {"LPT0", nullptr},      {"COM5", nullptr},      {"CON", nullptr},
      {"NUL.TXT", nullptr},   {"NU", nullptr},        {"", nullptr},
  };
  for (const auto& c : cases) {
    const char* got = platform::DevicePathFor(c.name);
    EXPECT_STREQ(got, c.path) << c.name;
  }
}

// A printer or serial port that is absent, busy or without hardware must
// neither hang the run nor be created as a file.
TEST(OpenDeviceTest, NeverBlocksAndNeverCreatesTheDevice) {
  platform::Handle null = Posix().OpenDevice("nul");
  ASSERT_NE(null, kNoHandle);
  EXPECT_EQ(Posix().Write(null, "abc", 3), 3u);
  Posix().Close(null);
  EXPECT_EQ(Posix().OpenDevice("CON"), kNoHandle);

  for (const char* name : {"PRN", "LPT2", "LPT4", "COM1", "COM4"}) {
    const char* path = platform::DevicePathFor(name);
    const bool present = access(path, F_OK) == 0;
    auto result = FinishesWithin(
        3000, [&] { return Posix().OpenDevice(name) == kNoHandle ? 0 : 1; });
    ASSERT_TRUE(result.has_value()) << "blocked opening " << name;
    if (!present) {
      EXPECT_EQ(*result, 0) << name;
      EXPECT_NE(access(path, F_OK), 0) << name << " was created";
    }
  }
}

// The existing-file check looks at the exact path, wildcards and all, while
// file selection never asks the system about a text holding '*' or '?'.
TEST(AttributesTest, QueryAndFindSeeWhatIsThere) {
  TempDir dir;
  std::string folder = dir.MakeDir("folder");
  std::string plain = dir.WriteFile("plain", "x", 0644);
  std::string locked = dir.WriteFile("locked", "x", 0444);
  std::string starred = dir.WriteFile("st*r?", "x", 0644);
  uint16_t attributes = 0xFFFF;
  ASSERT_TRUE(Posix().QueryAttributes(folder.c_str(), &attributes));
  EXPECT_EQ(attributes & (platform::kAttrDirectory | platform::kAttrReadOnly),
            platform::kAttrDirectory);
  ASSERT_TRUE(Posix().QueryAttributes(locked.c_str(), &attributes));
  EXPECT_EQ(attributes, platform::kAttrReadOnly);
  ASSERT_TRUE(Posix().QueryAttributes(plain.c_str(), &attributes));
  EXPECT_EQ(attributes, 0);
  EXPECT_FALSE(Posix().QueryAttributes(starred.c_str(), &attributes));
  EXPECT_FALSE(
      Posix().QueryAttributes(dir.Join("absent").c_str(), &attributes));

  setenv("TZ", "UTC0", 1);
  tzset();
  SetStamps(starred, 951827697);  // 2000-02-29 12:34:57
  uint16_t date = 0, time = 0;
  ASSERT_TRUE(Posix().FindFile(starred.c_str(), 0, kCodePage, &date, &time));
  EXPECT_EQ(date, Date(2000, 2, 29));
  EXPECT_EQ(time, Time(12, 34, 56));
  EXPECT_FALSE(
      Posix().FindFile(dir.Join("st*").c_str(), 0, kCodePage, &date, &time));
  EXPECT_FALSE(Posix().FindFile(folder.c_str(), 0, kCodePage, &date, &time));
}

}  // namespace
