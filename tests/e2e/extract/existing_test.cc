// A file of the entry's name is already there: the overwrite question and its
// answers, -o, -n against older, equal and newer files, wildcard characters
// in the name, and things in the way that may not or cannot be replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

// Every case extracts this entry over an "old" file (default stamp
// 2001-02-03 12:34:56).
const ZipEntry kNew = Stored("A.TXT", "new\r\n");
// Mode 0644 and stamped = true come from the defaults of FileState, so a case that lists this also
// checks that the file carries the entry's date and time and not the moment of the run.
const FileState kReplaced = {"A.TXT", "new\r\n"};
// With stamped false the test skips the time check, because the setups give the old file many
// different times. The content "old" is what proves that the run left the file alone.
const FileState kKept = {"A.TXT", "old", 0644, false};
// The line ends right after the two spaces: the entry has no marker and its CRC matches, so
// nothing else is printed behind the name.
const std::string kExtracted = " Extracting: A.TXT  \r\n";

// There is no line end here because the answer is shown on the same line. Each case appends
// "y\r\n" or "n\r\n" itself, and also the leading "\r\n" that comes once before the first entry.
std::string Question(const std::string& path) {
  return WarningText(18, path) + " already exists.  Overwrite (y/n)?";
}
// Waits for the end of the question, which is the same for every path, and then for the program to
// read a key, so the answer is not typed too early. Listing a key step in a case also makes the
// test run it on a pseudo-terminal.
const KeyStep kYes = KeyAt("Overwrite (y/n)?", "y");
const KeyStep kNo = KeyAt("Overwrite (y/n)?", "n");

// An old A.TXT last written at this time (UTC, as the runs' TZ).
std::function<void(const TempDir&)> OldFileAt(int year, int month, int day,
                                              int hour, int minute,
                                              int second) {
  // The numbers are captured by value because the function is kept in the case table and called
  // only when the test runs, long after the parameters of OldFileAt are gone.
  return [=](const TempDir& dir) {
    std::string path = dir.WriteFile("A.TXT", "old");
    struct tm when = {};
    // struct tm counts years from 1900 and months from 0, so 2001-02-03 becomes 101, 1 and 3. The
    // fields not set here stay zero from the initializer.
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // This has to come after WriteFile, since writing the file sets its time to now. timegm reads
    // the fields as UTC; mktime would shift them by the time zone of the test process, and the
    // cases that differ by a few seconds would then compare wrongly.
    SetModificationTime(path, timegm(&when));
  };
}
// For the cases where the exact age does not matter: it lies two years before the entry's stamp,
// so -n replaces the file as well.
const auto kOldFile = OldFileAt(1999, 1, 1, 0, 0, 0);

// No write bit is set for anyone. The cases expect mode 0444 again afterwards, which shows that
// the run did not change the permissions to get its way.
void ReadOnlyFile(const TempDir& dir) { dir.WriteFile("A.TXT", "old", 0444); }
// A.TXT becomes a link to a file in the same folder. The target has content of its own, so writing
// through the link would show up as a changed TARGET.
void TargetAndLink(const TempDir& dir) {
  dir.WriteFile("TARGET", "target");
  // ASSERT_EQ leaves the function with a plain return, so a setup that uses it must return void.
  ASSERT_EQ(symlink("TARGET", dir.Join("A.TXT").c_str()), 0);
}
// Listed next to kReplaced in the link cases. HasFile uses lstat and wants a regular file, so
// together they check that A.TXT is no longer a link and that TARGET is untouched.
const FileState kTarget = {"TARGET", "target", 0644, false};

// Names the platform would take for patterns, had the check searched.
const std::vector<ZipEntry> kWildNames = {Stored("A*B.TXT", "new"),
                                          Stored("Q?.TXT", "new")};
// Gives every old file the same time: 0, the epoch, where only the question matters, and the
// entry's own stamp where -n must find the files equal.
void WildFilesAt(const TempDir& dir, time_t when) {
  for (const ZipEntry& entry : kWildNames) {
    SetModificationTime(dir.WriteFile(entry.name, "old"), when);
  }
}

// For -n the old file's time is set around the entry's 12:34:56. FAT times count seconds in steps
// of two, so 56 and 57 both become step 28 and are equal, while 54 is step 27 and is older. The
// file of 2001-02-02 23:59:58 has a later time of day than the entry and is still replaced,
// because its date is earlier. Fields left out at the end of a case keep their defaults: no other
// files or folders, no setup, no keys.
INSTANTIATE_TEST_SUITE_P(
    Existing, ExtractionCaseTest,
    ::testing::Values(
        // The question counts as a warning whatever the answer.
        ExtractionCase{"QuestionAnsweredYes",
                       {kNew},
                       {},
                       "\r\n" + Question("A.TXT") + "y\r\n" + kExtracted,
                       1,
                       {kReplaced},
                       {},
                       kOldFile,
                       {kYes}},
        ExtractionCase{"QuestionAnsweredNo",
                       {kNew},
                       {},
                       "\r\n" + Question("A.TXT") + "n\r\n",
                       1,
                       {kKept},
                       {},
                       kOldFile,
                       {kNo}},
        ExtractionCase{"QuestionWithoutKeyboardIsAnsweredNo",
                       {kNew},
                       {},
                       "\r\n" + Question("A.TXT") + "n\r\n",
                       1,
                       {kKept},
                       {},
                       kOldFile},
        ExtractionCase{"QuestionNamesTheOutputPath",
                       {Stored("DOCS/A.TXT", "new\r\n")},
                       {"-d", "out/"},
                       "\r\n" + Question("out/DOCS/A.TXT") + "n\r\n",
                       1,
                       {{"out/DOCS/A.TXT", "old", 0644, false}},
                       {"out/", "out/DOCS/"},
                       [](const TempDir& dir) {
                         // The old file is put where "-d" with "out/" will place the entry, so the
                         // question has to show the whole path and not just the stored name. Both
                         // folders also appear in the expected list, with a slash at the end.
                         dir.MakeDir("out");
                         dir.MakeDir("out/DOCS");
                         dir.WriteFile("out/DOCS/A.TXT", "old");
                       }},
        ExtractionCase{"OverwriteReplacesWithoutAsking",
                       {kNew},
                       {"-o"},
                       "\r\n" + kExtracted,
                       0,
                       {kReplaced},
                       {},
                       kOldFile},
        // -n: only a later entry date, or the same date and a later time,
        // replaces the file; nothing is said either way.
        ExtractionCase{"NewerOnlyReplacesAFileOfAnEarlierDate",
                       {kNew},
                       {"-n"},
                       "\r\n" + kExtracted,
                       0,
                       {kReplaced},
                       {},
                       OldFileAt(2001, 2, 2, 23, 59, 58)},
        ExtractionCase{"NewerOnlyReplacesAnEarlierTimeOfTheSameDate",
                       {kNew},
                       {"-n"},
                       "\r\n" + kExtracted,
                       0,
                       {kReplaced},
                       {},
                       OldFileAt(2001, 2, 3, 12, 34, 54)},
        ExtractionCase{"NewerOnlySkipsAnEqualFile",
                       {kNew},
                       {"-n"},
                       "\r\n",
                       0,
                       {kKept},
                       {},
                       OldFileAt(2001, 2, 3, 12, 34, 56)},
        // Times are compared in the two-second steps that entries have.
        ExtractionCase{"NewerOnlySkipsAFileInTheSameTwoSeconds",
                       {kNew},
                       {"-n"},
                       "\r\n",
                       0,
                       {kKept},
                       {},
                       OldFileAt(2001, 2, 3, 12, 34, 57)},
        ExtractionCase{"NewerOnlySkipsALaterTimeOfTheSameDate",
                       {kNew},
                       {"-n"},
                       "\r\n",
                       0,
                       {kKept},
                       {},
                       OldFileAt(2001, 2, 3, 12, 35, 0)},
        // The date decides before the time.
        ExtractionCase{"NewerOnlySkipsALaterDateWithAnEarlierTime",
                       {kNew},
                       {"-n"},
                       "\r\n",
                       0,
                       {kKept},
                       {},
                       OldFileAt(2001, 2, 4, 0, 0, 0)},
        ExtractionCase{"NewerOnlyExtractsAMissingFile",
                       {kNew},
                       {"-n"},
                       "\r\n" + kExtracted,
                       0,
                       {kReplaced}},
        // -n makes the check even together with -o.
        ExtractionCase{"NewerOnlyWithOverwriteStillSkipsAnEqualFile",
                       {kNew},
                       {"-o", "-n"},
                       "\r\n",
                       0,
                       {kKept},
                       {},
                       OldFileAt(2001, 2, 3, 12, 34, 56)},
        ExtractionCase{"NewerOnlyWithOverwriteReplacesAnOlderFile",
                       {kNew},
                       {"-n", "-o"},
                       "\r\n" + kExtracted,
                       0,
                       {kReplaced},
                       {},
                       kOldFile},
        // '*' and '?' are ordinary characters in the check: such a file is
        // asked about and compared like any other.
        LinuxOnly(kNoWildcardNames,
                  ExtractionCase{
                      "WildcardNamesAreAskedAbout",
                      kWildNames,
                      {},
                      "\r\n" + Question("A*B.TXT") + "n\r\n" +
                          Question("Q?.TXT") + "n\r\n",
                      1,
                      {{"A*B.TXT", "old", 0644, false},
                       {"Q?.TXT", "old", 0644, false}},
                      {},
                      [](const TempDir& dir) { WildFilesAt(dir, 0); }}),
        LinuxOnly(kNoWildcardNames,
                  ExtractionCase{"WildcardNamesAreComparedWithNewerOnly",
                                 kWildNames,
                                 {"-n"},
                                 "\r\n",
                                 0,
                                 {{"A*B.TXT", "old", 0644, false},
                                  {"Q?.TXT", "old", 0644, false}},
                                 {},
                                 [](const TempDir& dir) {
                                   // The same stamp as the entries, so -n must skip both files. If
                                   // the check failed to find them, they would count as missing
                                   // and be extracted, as in NewerOnlyExtractsAMissingFile.
                                   WildFilesAt(dir, DefaultStamp());
                                 }}),
        // The replaced file takes the entry's attributes, not the old ones.
        ExtractionCase{"ReadOnlyEntryReplacesAWritableFile",
                       {[] {
                         // kNew is const and shared by nearly all cases, so the changed attributes
                         // go into a copy, made by a lambda that is called on the spot.
                         ZipEntry entry = kNew;
                         // With these attributes the extracted file is expected as 0444, although
                         // the old file was writable. Keeping the old permissions would leave 0644
                         // and fail the mode check.
                         entry.external_attributes = 0x21;
                         return entry;
                       }()},
                       {"-o"},
                       "\r\n" + kExtracted,
                       0,
                       {{"A.TXT", "new\r\n", 0444}},
                       {},
                       kOldFile},
        // A file nobody may write is not replaced, not even by root.
        ExtractionCase{"ReadOnlyFileIsNotReplacedWithOverwrite",
                       {kNew},
                       {"-o"},
                       "\r\n" + WarningText(10, "can't open: ") + "A.TXT\r\n",
                       1,
                       {{"A.TXT", "old", 0444, false}},
                       {},
                       ReadOnlyFile},
        ExtractionCase{"ReadOnlyFileIsNotReplacedAfterYes",
                       {kNew},
                       {},
                       "\r\n" + Question("A.TXT") + "y\r\n" +
                           WarningText(10, "can't open: ") + "A.TXT\r\n",
                       1,
                       {{"A.TXT", "old", 0444, false}},
                       {},
                       ReadOnlyFile,
                       {kYes}},
        // Only a regular file counts as existing; anything else in the way
        // fails the open at once.
        ExtractionCase{"FolderInTheWay",
                       {kNew},
                       {},
                       "\r\n" + WarningText(10, "can't open: ") + "A.TXT\r\n",
                       1,
                       {},
                       {"A.TXT/"},
                       [](const TempDir& dir) { dir.MakeDir("A.TXT"); }},
        ExtractionCase{"FifoInTheWayNeverBlocks",
                       {kNew},
                       {"-o"},
                       "\r\n" + WarningText(10, "can't open: ") + "A.TXT\r\n",
                       1,
                       {},
                       {"A.TXT|"},
                       [](const TempDir& dir) {
                         // Opening a FIFO for writing normally waits until somebody opens it for
                         // reading, and nobody does here. The run has to end with the warning
                         // instead, and the FIFO must still be there, listed as "A.TXT|".
                         ASSERT_EQ(mkfifo(dir.Join("A.TXT").c_str(), 0644), 0);
                       }},
        // A symbolic link is replaced by the file, never written through.
        LinuxOnly(kWineFollowsLinks,
                  ExtractionCase{"LinkIsReplacedWithOverwrite",
                                 {kNew},
                                 {"-o"},
                                 "\r\n" + kExtracted,
                                 0,
                                 {kReplaced, kTarget},
                                 {},
                                 TargetAndLink}),
        LinuxOnly(kWineFollowsLinks,
                  ExtractionCase{
                      "LinkToAFileIsAskedAboutThenReplaced",
                      {kNew},
                      {},
                      "\r\n" + Question("A.TXT") + "y\r\n" + kExtracted,
                      1,
                      {kReplaced, kTarget},
                      {},
                      TargetAndLink,
                      {kYes}}),
        LinuxOnly(kWineFollowsLinks,
                  ExtractionCase{"DanglingLinkIsReplacedAndItsTargetNotMade",
                                 {kNew},
                                 {},
                                 "\r\n" + kExtracted,
                                 0,
                                 {kReplaced},
                                 {},
                                 [](const TempDir& dir) {
                                   // MISSING is never created, so the link leads nowhere and no
                                   // question is expected. The case does not list MISSING either:
                                   // a run that wrote through the link would create it and fail
                                   // the comparison of the folder.
                                   ASSERT_EQ(symlink("MISSING",
                                                     dir.Join("A.TXT").c_str()),
                                             0);
                                 }})),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
