/*
 * Locates the fixtures folder set at build time, so that tests can check for it and give a reason
 * when it is absent.
 */
#include "support/fixtures.h"

#include <sys/stat.h>

namespace test_support {

const std::string& FixturesDir() {
  static const std::string dir = VORDEX_FIXTURES_DIR;
  return dir;
}

bool HaveFixtures() {
  struct stat info;
  // The order matters: info is filled in only if stat succeeds, so S_ISDIR must come last.
  return !FixturesDir().empty() && stat(FixturesDir().c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

std::string FixturePath(const std::string& name) {
  return FixturesDir() + "/" + name;
}

std::string NoFixturesReason() {
  std::string where = FixturesDir().empty()
                          ? "VORDEX_FIXTURES_DIR is empty"
                          : "VORDEX_FIXTURES_DIR names " + FixturesDir() +
                                ", which is not a folder";
  return "needs the real-world fixtures, and " + where +
         ": configure with -DVORDEX_FIXTURES_DIR=<folder of the fixtures>";
}

}  // namespace test_support
