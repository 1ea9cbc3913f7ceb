// Option parsing: one letter per argument, in order, last mode wins, and the
// printer sub-options with their device buffer.
#include "driver/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "console/run_settings.h"

namespace driver {
namespace {

struct Parsed {
  OptionOutcome outcome;
  console::Mode mode;
  bool overwrite, newer, directories, paging, escapes;
  std::string device;
  uint16_t printer_mode;
};

// Resets the settings for each case; the printer device buffer is left as an
// earlier -p made it, as within one run, so the printer cases run in order.
Parsed Parse(std::vector<std::string> words) {
  console::RunMode = console::Mode::kExtract;
  console::OverwriteExisting = console::NewerOnly = console::CreateDirectories =
      console::MorePaging = console::ShowCommentEscapes = false;
  console::PrinterDevice = "PRN";
  console::PrinterMode = 0;
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(&word[0]);
  OptionOutcome outcome =
      ParseOptions(static_cast<int>(arguments.size()), arguments.data());
  return {outcome,
          console::RunMode,
          console::OverwriteExisting,
          console::NewerOnly,
          console::CreateDirectories,
          console::MorePaging,
          console::ShowCommentEscapes,
          console::PrinterDevice,
          console::PrinterMode};
}

TEST(OptionsTest, SettingsFollowTheLettersInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    console::Mode mode;
    bool overwrite, newer, directories, paging;
  };
  const Case cases[] = {
      {{}, console::Mode::kExtract, false, false, false, false},
      {{"-t", "-c"}, console::Mode::kConsole, false, false, false, false},
      {{"-c", "-t"}, console::Mode::kTest, false, false, false, false},
      {{"-t", "-e"}, console::Mode::kTest, false, false, false, false},
      {{"/t"}, console::Mode::kTest, false, false, false, false},
      {{"/T"}, console::Mode::kTest, false, false, false, false},
      {{"-ct"}, console::Mode::kConsole, false, false, false, false},
      {{"-cM"}, console::Mode::kConsole, false, false, false, true},
      {{"-cm", "-t"}, console::Mode::kTest, false, false, false, true},
      {{"-cx"}, console::Mode::kConsole, false, false, false, false},
      {{"-ot"}, console::Mode::kExtract, true, false, false, false},
      {{"-N", "-d", "file", "-x"},
       console::Mode::kExtract,
       false,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.outcome, OptionOutcome::kRun);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.overwrite, c.overwrite);
    EXPECT_EQ(p.newer, c.newer);
    EXPECT_EQ(p.directories, c.directories);
    EXPECT_EQ(p.paging, c.paging);
  }
}

TEST(OptionsTest, PrinterSubOptionsChooseTheDevice) {
  struct Case {
    const char* argument;
    const char* device;
    uint16_t printer_mode;
  };
  const Case cases[] = {
      {"-p", "PRN", 0},
      {"-p2", "LPT2", 0},
      {"-p4", "LPT4", 0},
      {"-pc", "COM1", 0},
      {"-pc3", "COM3", 0},
      {"-p3c", "COM1", 0},  // the c comes last and copies COM1 over LPT3
      {"-pa", "PRN", 1},
      // The buffer keeps COM from -p3c: a digit changes only its last letter.
      {"-PB1", "COM1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Parsed p = Parse({c.argument});
    EXPECT_EQ(p.outcome, OptionOutcome::kRun);
    EXPECT_EQ(p.mode, console::Mode::kPrinter);
    EXPECT_EQ(p.printer_mode, c.printer_mode);
    EXPECT_EQ(p.device, c.device);
  }
}

// After '-' only the first letter counts; after '/' the whole argument must
// be an option's spelling, and anything else is a path.
TEST(OptionsTest, SlashStartsAnOptionOnlyWhenSpelledAsOne) {
  const struct {
    const char* argument;
    bool option;
  } cases[] = {
      {"/d", true},      {"/O", true},           {"/cm", true},
      {"/CM", true},     {"/c", true},           {"/p", true},
      {"/p2c", true},    {"/PA4", true},         {"/x", true},
      {"/l", true},      {"/opt/target", false}, {"/opt", false},
      {"/tmp/x", false}, {"/cx", false},         {"/dir", false},
      {"/p5", false},    {"/pz", false},         {"/", false},
      {"/z", false},     {"/#", false},          {"-opt/target", true},
      {"-", true},       {"-z", true},           {"opt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOption(c.argument), c.option) << c.argument;
  }
  // "/opt/target" is left for file selection: no -o, no -t.
  Parsed p = Parse({"-d", "/opt/target", "/tmp/x"});
  EXPECT_EQ(p.outcome, OptionOutcome::kRun);
  EXPECT_EQ(p.mode, console::Mode::kExtract);
  EXPECT_FALSE(p.overwrite);
  EXPECT_TRUE(p.directories);
}

TEST(OptionsTest, UnknownLettersAndLicenceEndTheParse) {
  EXPECT_EQ(Parse({"-"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-z"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-t", "-#"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-p5"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-p0"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-l", "-z"}).outcome, OptionOutcome::kShowLicence);
  EXPECT_EQ(Parse({"-L", "file"}).outcome, OptionOutcome::kShowLicence);
  EXPECT_EQ(Parse({"-z", "-l"}).outcome, OptionOutcome::kShowUsage);
  // Arguments that are not options are left alone.
  EXPECT_EQ(Parse({"file", "dir/"}).outcome, OptionOutcome::kRun);
}

}  // namespace
}  // namespace driver
