// The real-world fixture archives live outside the repository, in the folder
// the build setting VORDEX_FIXTURES_DIR names. A test that reads them steps
// aside with one message when they are not there, so that a clone of the
// repository alone builds and tests cleanly.
#ifndef VORDEX_TESTS_SUPPORT_FIXTURES_H_
#define VORDEX_TESTS_SUPPORT_FIXTURES_H_

#include <string>

namespace test_support {

// The folder, or "" when the build was given none.
const std::string& FixturesDir();
bool HaveFixtures();
std::string FixturePath(const std::string& name);
// Why a test that needs the fixtures did not run, and how to make it run.
std::string NoFixturesReason();

}  // namespace test_support

// The first statement of a test that reads the fixtures.
#define SKIP_UNLESS_FIXTURES()         \
  if (!::test_support::HaveFixtures()) \
  GTEST_SKIP() << ::test_support::NoFixturesReason()

#endif  // VORDEX_TESTS_SUPPORT_FIXTURES_H_
