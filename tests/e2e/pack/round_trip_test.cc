// Both programs together, as a user meets them: a folder packed on Linux and
// extracted by the self-extracting file comes back with its permission bits,
// execute bits included, under the umask of whoever extracts it.
#include <sys/stat.h>

#include <string>

#include "e2e/pack/pack_test_util.h"

namespace pack_e2e {
namespace {

TEST_F(PackTest, ExtractedFilesKeepTheirPermissionBits) {
  const struct {
    const char* name;
    mode_t mode;
  } files[] = {{"tools/run.sh", 0755},
               {"tools/private.sh", 0700},
               {"tools/notes.txt", 0644},
               {"tools/locked.txt", 0444}};
  for (const auto& file : files) Put(file.name, file.name, file.mode);
  ASSERT_TRUE(Quiet(Pack({"-q", "-o", "tools.run", "-r", "tools"})));
  for (mode_t umask : {022, 077}) {
    const std::string out = "out" + std::to_string(umask);
    dir_.MakeDir(out);
    RunResult run =
        RunProgram(dir_.Join("tools.run"), {"-d", out + "/"}, umask);
    ASSERT_TRUE(run.exited && run.exit_code == 0) << run.Describe();
    for (const auto& file : files) {
      struct stat info;
      ASSERT_EQ(stat(dir_.Join(out + "/" + file.name).c_str(), &info), 0)
          << file.name;
      EXPECT_EQ(info.st_mode & 07777, file.mode & ~umask)
          << file.name << " under umask 0" << std::oct << umask;
    }
  }
}

}  // namespace
}  // namespace pack_e2e
