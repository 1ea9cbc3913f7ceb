/*
 * Exercises the path from command-line words and list files to a selection: an output path, a list
 * of upper-cased patterns, and finally a yes or no for an archive entry. The tests enter at
 * different depths, from reading one list line, through classifying one text, to collecting a
 * whole argument list and asking about an entry. The specification list and the output path are
 * global, so table-driven cases reset them before each run. Failures end the process and are
 * therefore observed in a death test's child, through its exit code and message.
 */
#include "driver/file_selection.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_settings.h"
#include "platform/system_platform.h"

namespace driver {
namespace {

using Lines = std::vector<std::string>;

// Gives out no memory at all, as a full small-object heap would.
class NoMemory : public platform::SystemPlatform {
 public:
  // Only the two allocation calls are refused. Files and console writes still go through the
  // system platform, so a list can be opened and the final message can be shown.
  void* Allocate(size_t, platform::MemoryKind) override { return nullptr; }
  void* Reallocate(void*, size_t) override { return nullptr; }
};

// Each test runs in a fresh scratch folder that is also the working folder,
// since a bare name such as "work" is looked up relative to it.
class FileSelection : public ::testing::Test {
 protected:
  // The working folder is process-wide, so the previous one is saved before the change for
  // TearDown to return to. The selection is cleared as well, because it would otherwise carry over
  // from an earlier test in the same process.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "vordex-selection-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, terminated buffer
    // rather than the string's constant text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    scratch_ = buffer.data();
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::filesystem::current_path(scratch_, error);
    ASSERT_FALSE(error) << error.message();
    internal::ResetSelection();
  }

  void TearDown() override {
    internal::ResetSelection();
    std::error_code error;
    // The working folder is left before it is deleted. The error_code overloads keep a failed
    // cleanup from throwing out of TearDown.
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(scratch_, error);
  }

  // Binary mode keeps CR, LF and Ctrl-Z exactly as given. An existing file is replaced, and the
  // stream closes on return, so a reader opened next sees all the bytes.
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  static void MakeDirectory(const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(name, error);
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // goes on.
    ASSERT_FALSE(error) << error.message();
  }

  // Builds writable, terminated arguments as main would get them, but without a program name:
  // element 0 is already the first argument. The buffers are freed on return, so whatever the
  // selection keeps must be its own copy.
  static void Collect(const Lines& arguments) {
    std::vector<std::vector<char>> copies;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      copies.emplace_back(argument.begin(), argument.end());
      copies.back().push_back('\0');
    }
    // Pointers are taken only after each copy has its terminator, since push_back may move the
    // bytes.
    for (std::vector<char>& copy : copies) argv.push_back(copy.data());
    CollectSpecifications(static_cast<int>(argv.size()), argv.data());
  }

  // Copies the patterns in list order into strings of their own, so comparing with the expected
  // lines checks order and duplicates as well as content.
  static Lines Specifications() {
    Lines patterns;
    for (const internal::FileSpec* spec = internal::FileSpecList; spec;
         spec = spec->next) {
      patterns.push_back(spec->pattern());
    }
    return patterns;
  }

  static Lines ReadAllLines(const std::string& bytes) {
    // Kept for the whole run, like the program's own texts.
    static platform::Text line;
    WriteFile("list", bytes);
    platform::Handle handle = platform::Os().OpenExisting("list");
    EXPECT_NE(handle, platform::kNoHandle);
    Lines lines;
    while (internal::ReadListLine(handle, &line)) {
      // The size is passed explicitly because the Text is reused: an "X" read after a line of 300
      // characters must come back as one byte, with nothing left from the longer line.
      lines.emplace_back(line.c_str(), line.size());
    }
    platform::Os().Close(handle);
    return lines;
  }

  std::filesystem::path scratch_;
  std::filesystem::path previous_;
};

// Ctrl-Z and byte 255 have two meanings. Where a line would begin, even after blanks, they end the
// list: "A\r\n", Ctrl-Z, "B" gives only A. After text they merely end that line: "A", Ctrl-Z, "B"
// gives A and B. The byte literals are split before B because a hex escape would otherwise take
// the B as another digit.
TEST_F(FileSelection, ListLinesAreTrimmedAndEndOnlyWhereALineWouldBegin) {
  const std::string long_line(300, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } const kCases[] = {
      {"empty file", "", {}},
      {"only blanks and line ends", " \t\r\n\r\n\t ", {}},
      {"blank lines and TABs",
       "\r\n\r\n  A.TXT\r\n\t\tB.TXT \t\r\n",
       {"A.TXT", "B.TXT"}},
      {"blanks inside remain", "  MY FILE.TXT  \r\n", {"MY FILE.TXT"}},
      {"LF and CR alone end lines", "A\nB\rC\r\n", {"A", "B", "C"}},
      {"missing final line end", "A\r\nB", {"A", "B"}},
      {"Ctrl-Z where a line begins",
       "A\r\n\x1a"
       "B\r\n",
       {"A"}},
      {"Ctrl-Z after leading blanks",
       "A\r\n  \x1a"
       "B",
       {"A"}},
      {"Ctrl-Z ending a line",
       "A\x1a"
       "B\r\n",
       {"A", "B"}},
      {"Ctrl-Z ending a line, then blanks", "A  \x1a  B", {"A", "B"}},
      {"255 where a line begins",
       "A\n\xff"
       "B\n",
       {"A"}},
      {"255 ending a line",
       "A\xff"
       "B",
       {"A", "B"}},
      {"line longer than any field", long_line + "\r\nX", {long_line, "X"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << c.what;
  }
}

// Backslashes become '/' first. A text is then an output path if it starts or ends with '/', holds
// ':', or names an existing folder without wildcards. Such a path keeps its case and gains a '/'
// unless it ends in '/' or ':': "C:" stays, "C:FILE.TXT" becomes "C:FILE.TXT/". Everything else is
// a specification with a to z upper-cased.
TEST_F(FileSelection, ClassifiesOutputPathsAndSpecifications) {
  MakeDirectory("work");
  MakeDirectory("wo?k");
  WriteFile("readme.txt", "x");
  struct Case {
    const char* text;
    bool is_specification;
    std::string output_path;
    Lines specifications;
  } const kCases[] = {
      {"Out/", false, "Out/", {}},      // ends in '/'
      {"/T", false, "/T/", {}},         // starts with '/'
      {"\\TEMP", false, "/TEMP/", {}},  // '\' is '/' first
      {"work\\Sub\\", false, "work/Sub/", {}},
      {"C:", false, "C:", {}},  // holds ':', left unchanged
      {"C:FILE.TXT", false, "C:FILE.TXT/", {}},
      {"c:out", false, "c:out/", {}},            // case as typed
      {"work", false, "work/", {}},              // an existing folder
      {"wo?k", true, "", {"WO?K"}},              // wildcards are never folders
      {"readme.txt", true, "", {"README.TXT"}},  // an existing file
      {"missing", true, "", {"MISSING"}},
      {"dir\\*.doc", true, "", {"DIR/*.DOC"}},
      {"my file.txt", true, "", {"MY FILE.TXT"}},
      {"\xe9t\xe9.txt", true, "", {"\xe9T\xe9.TXT"}},  // only a to z fold
      {"", true, "", {""}},
  };
  for (const Case& c : kCases) {
    // Without the reset, "work/" from one case would still be the output path in the next, where a
    // specification is expected to leave it empty.
    internal::ResetSelection();
    EXPECT_EQ(internal::ClassifyText(c.text), c.is_specification) << c.text;
    EXPECT_EQ(console::OutputPath.c_str(), c.output_path) << c.text;
    EXPECT_EQ(Specifications(), c.specifications) << c.text;
  }
}

// The default "*.*" appears only when no specification was collected, so an output path or an
// empty list still gets it, while an empty argument counts as a specification and suppresses it.
// In plain.lst, "@other.lst" and "-d" become patterns, "out\" sets the path, and the closing
// Ctrl-Z stands where a line begins and adds nothing.
TEST_F(FileSelection, CollectsArgumentsAndListFiles) {
  MakeDirectory("work");
  MakeDirectory("sub");
  // 151 bytes with the slash; the whole path must arrive uncut.
  const std::string deep_path = std::string(150, 'd') + "/";
  WriteFile("only_path.lst", "/T\r\n");
  WriteFile("empty.lst", "");
  WriteFile("example.lst", "  DIR\\*.DOC  \r\n");
  WriteFile("sub/names.lst", "one.txt\r\ntwo.txt");
  WriteFile("deep.lst", deep_path + "\r\n");
  // Lines are never options and list files do not nest.
  WriteFile("plain.lst", "@other.lst\r\n-d\r\nout\\\r\n*.txt\r\n\x1a");
  struct Case {
    const char* what;
    Lines arguments;
    Lines specifications;
    std::string output_path;
  } const kCases[] = {
      {"nothing given", {}, {"*.*"}, ""},
      {"only an output path", {"C:/OUT"}, {"*.*"}, "C:/OUT/"},
      {"only an existing folder", {"work"}, {"*.*"}, "work/"},
      {"options are skipped",
       {"-d", "/t", "-TEMP", "/cm", "-o", "a.txt"},
       {"A.TXT"},
       ""},
      // '/' starts an option only when spelled as one: else it is a path.
      {"an absolute folder",
       {"-d", "/opt/target", "a.txt"},
       {"A.TXT"},
       "/opt/target/"},
      {"the root", {"/"}, {"*.*"}, "/"},
      {"backslash is not an option", {"\\TEMP", "a.txt"}, {"A.TXT"}, "/TEMP/"},
      {"last output path wins",
       {"A:", "out/", "b.txt", "work"},
       {"B.TXT"},
       "work/"},
      {"empty argument", {""}, {""}, ""},
      {"list of one output path", {"@only_path.lst"}, {"*.*"}, "/T/"},
      {"list path and a name", {"@only_path.lst", "x.txt"}, {"X.TXT"}, "/T/"},
      {"empty list", {"@empty.lst"}, {"*.*"}, ""},
      {"empty list and a name", {"@empty.lst", "x.txt"}, {"X.TXT"}, ""},
      {"blanks and backslash in a line", {"@example.lst"}, {"DIR/*.DOC"}, ""},
      {"list name with backslash",
       {"@sub\\names.lst"},
       {"ONE.TXT", "TWO.TXT"},
       ""},
      {"long output path", {"@deep.lst"}, {"*.*"}, deep_path},
      {"lines classified as they stand",
       {"@plain.lst"},
       {"@OTHER.LST", "-D", "*.TXT"},
       "out/"},
      {"order kept",
       {"a.txt", "@example.lst", "b.txt"},
       {"A.TXT", "DIR/*.DOC", "B.TXT"},
       ""},
  };
  for (const Case& c : kCases) {
    internal::ResetSelection();
    Collect(c.arguments);
    EXPECT_EQ(Specifications(), c.specifications) << c.what;
    EXPECT_EQ(console::OutputPath.c_str(), c.output_path) << c.what;
  }
}

// Exit code 9 and the E09 text are both checked. The name is shown after backslashes have become
// '/', and an earlier good argument does not prevent the failure.
TEST_F(FileSelection, ListFileThatCannotBeReadEndsTheRun) {
  MakeDirectory("work");
  // The message goes where the death test can see it.
  console::ConsoleHandle = 2;
  EXPECT_EXIT(Collect({"@missing.lst"}), ::testing::ExitedWithCode(9),
              "\\(E09\\) can't open: missing\\.lst");
  EXPECT_EXIT(Collect({"a.txt", "@dir\\missing.lst"}),
              ::testing::ExitedWithCode(9),
              "\\(E09\\) can't open: dir/missing\\.lst");
  // A lone "@" asks for a list with an empty name. The expression needs to match only part of the
  // output, so it stops after the colon.
  EXPECT_EXIT(Collect({"@"}), ::testing::ExitedWithCode(9),
              "\\(E09\\) can't open: ");
  // A folder opens for reading on this system but is no list.
  EXPECT_EXIT(Collect({"@work"}), ::testing::ExitedWithCode(9),
              "\\(E09\\) can't open: work");
  console::ConsoleHandle = platform::kStandardOutput;
}

TEST_F(FileSelection, RefusedMemoryEndsTheRun) {
  WriteFile("long.lst", std::string(5000, 'x') + "\r\n");
  // Handle 2 is standard error, the stream whose text EXPECT_EXIT compares.
  console::ConsoleHandle = 2;
  // The platform is swapped inside the death test's child, so this process keeps its working
  // allocator for the tests that follow.
  EXPECT_EXIT(
      {
        // The working text is grown first, so that the refusal meets the new
        // pattern's own block.
        internal::ClassifyText("a-name-longer-than-the-next-one.txt");
        static NoMemory no_memory;
        platform::internal::SetPlatform(&no_memory);
        internal::ClassifyText("b.txt");
      },
      ::testing::ExitedWithCode(4), "\\(E04\\) Insufficient Memory");
  // Here the refusal comes on the list-file path, with a line of 5000 bytes to be held.
  EXPECT_EXIT(
      {
        static NoMemory no_memory;
        platform::internal::SetPlatform(&no_memory);
        Collect({"@long.lst"});
      },
      ::testing::ExitedWithCode(4), "\\(E04\\) Insufficient Memory");
  console::ConsoleHandle = platform::kStandardOutput;
}

// An entry record with its stored name and, behind it, an extra field that
// must not be taken as part of the name.
class Entry {
 public:
  // The two bytes beyond the name stay 'Z' and form the extra field, with no terminator between.
  // Reading past nameLength would turn "README.TXT" into "README.TXTZZ" and the match would fail.
  explicit Entry(const std::string& name)
      : bytes_(sizeof(zip::EntryRecord) + name.size() + 2, 'Z') {
    zip::EntryRecord record{};
    record.nameLength = static_cast<uint16_t>(name.size());
    record.extraLength = 2;
    memcpy(bytes_.data(), &record, sizeof(record));
    memcpy(bytes_.data() + sizeof(record), name.data(), name.size());
  }
  // The reference points into bytes_ and is valid only while the Entry lives. A temporary Entry
  // lasts until the end of the full expression, long enough for one IsSelected call.
  const zip::EntryRecord& record() const {
    return *reinterpret_cast<const zip::EntryRecord*>(bytes_.data());
  }

 private:
  std::vector<char> bytes_;
};

// Folder names take part in the comparison: "readme.txt" does not select "DIR/README.TXT", but
// "*.doc" selects "dir/notes.doc" because '*' crosses '/'. Folding covers a to z only, so byte E9
// never equals C9. The output path plays no part: with "out/" given, "OUT/A.TXT" is still not
// "A.TXT".
TEST_F(FileSelection, SelectsEntriesByTheirWholeUpperCasedName) {
  const std::string long_base(200, 'a');
  struct Case {
    Lines arguments;
    std::string name;
    bool selected;
  } const kCases[] = {
      {{}, "DIR/SUB/ANY.THING", true},
      {{}, "", true},
      {{}, "dir/a.*b", true},
      {{"*.*", "x"}, "dir/a.*b", true},
      {{"readme.txt", "*.doc"}, "README.TXT", true},
      {{"readme.txt", "*.doc"}, "readme.txt", true},
      {{"readme.txt", "*.doc"}, "ReadMe.Txt", true},
      {{"readme.txt", "*.doc"}, "README.TX", false},
      {{"readme.txt", "*.doc"}, "DIR/README.TXT", false},
      {{"readme.txt", "*.doc"}, "dir/notes.doc", true},
      {{"\xe9t\xe9.txt"}, "\xe9t\xe9.TXT", true},
      {{"\xe9t\xe9.txt"}, "\xc9t\xc9.TXT", false},
      {{"out/", "a.txt"}, "A.TXT", true},
      {{"out/", "a.txt"}, "OUT/A.TXT", false},
      // Long names are compared whole, never cut to a field.
      {{"*.txt"}, long_base + ".txt", true},
      {{"*.txt"}, long_base + ".TXT.BAK", false},
      {{long_base}, long_base, true},
      {{long_base}, long_base + "b", false},
  };
  for (const Case& c : kCases) {
    internal::ResetSelection();
    Collect(c.arguments);
    EXPECT_EQ(IsSelected(Entry(c.name).record()), c.selected) << c.name;
  }
}

}  // namespace
}  // namespace driver
