/*
 * Makes input files, runs the builder and outside tools on them, and checks the archives that come
 * out. A small ZIP reader, ListEntries, is the base: the expected progress lines, the expected
 * summary and Verify all take names and sizes from what it finds in the finished file. A test
 * normally calls Put for its inputs, then Pack, then Verify, all working in the same folder dir_.
 * The reader reports a malformed archive as a test failure and returns the entries read so far, so
 * its callers carry on with a shorter list.
 */
#include "e2e/pack/pack_test_util.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "support/console_text.h"
#include "support/sample_data.h"

namespace pack_e2e {
namespace {

// Starts at the highest byte and shifts downwards: the bytes 34 12 with width 2 give 0x12, then
// 0x1234. The caller must make sure that `width` bytes, at most four, exist from `at` on.
uint32_t Little(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The lines of `text`, each without its "\n" or "\r\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts, while a newline at the very end adds no empty
    // line: "a\r\nb" and "a\r\nb\n" both give "a" and "b".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every regular file below `root`, relative, sorted.
std::vector<std::string> Files(const std::string& root) {
  std::vector<std::string> files;
  for (const std::string& path : ListTree(root)) {
    if (path.back() != '/') files.push_back(path);
  }
  return files;
}

}  // namespace

std::string Random(size_t size, uint32_t seed, int alphabet) {
  const std::vector<uint8_t> bytes =
      test_support::RandomBytes(size, seed, static_cast<uint32_t>(alphabet));
  return std::string(bytes.begin(), bytes.end());
}

std::string Text(size_t size, uint32_t seed) {
  const std::vector<uint8_t> text = test_support::Text(size, seed);
  return std::string(text.begin(), text.end());
}

std::vector<ListedEntry> ListEntries(const std::string& bytes,
                                     std::string* comment) {
  std::vector<ListedEntry> entries;
  // Searched from the back, since the stub and the packed data lie ahead of the end record and may
  // hold the same four bytes. A comment holding them would be found first. The fixed part of the
  // record is 22 bytes.
  size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > bytes.size()) {
    ADD_FAILURE() << "no end record";
    return entries;
  }
  size_t count = Little(bytes, end + 10, 2);
  // This offset and the local header offsets below index `bytes` directly, so they must count from
  // the start of the whole file, stub included.
  size_t at = Little(bytes, end + 16, 4);
  if (comment != nullptr) *comment = bytes.substr(end + 22);
  for (size_t i = 0; i < count; ++i) {
    // A central header has 46 fixed bytes and must lie wholly before the end record.
    if (at + 46 > end || bytes.compare(at, 4, "PK\x01\x02") != 0) {
      ADD_FAILURE() << "central header " << i << " missing";
      return entries;
    }
    ListedEntry entry;
    entry.version_made_by = static_cast<uint16_t>(Little(bytes, at + 4, 2));
    entry.version_needed = static_cast<uint16_t>(Little(bytes, at + 6, 2));
    entry.flags = static_cast<uint16_t>(Little(bytes, at + 8, 2));
    entry.method = static_cast<uint16_t>(Little(bytes, at + 10, 2));
    entry.mod_time = static_cast<uint16_t>(Little(bytes, at + 12, 2));
    entry.mod_date = static_cast<uint16_t>(Little(bytes, at + 14, 2));
    entry.crc32 = Little(bytes, at + 16, 4);
    entry.compressed_size = Little(bytes, at + 20, 4);
    entry.uncompressed_size = Little(bytes, at + 24, 4);
    size_t name_length = Little(bytes, at + 28, 2);
    // The name, extra field and entry comment follow the fixed part; all three have to be skipped
    // to reach the next header.
    size_t variable =
        name_length + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    entry.external_attributes = Little(bytes, at + 38, 4);
    size_t local = Little(bytes, at + 42, 4);
    entry.name = bytes.substr(at + 46, name_length);
    if (local + 30 > bytes.size() ||
        bytes.compare(local, 4, "PK\x03\x04") != 0) {
      ADD_FAILURE() << entry.name << ": no local header";
      return entries;
    }
    // Uses the lengths in the local header, because its extra field may differ in length from the
    // central one. The packed size still comes from the central header.
    size_t data = local + 30 + Little(bytes, local + 26, 2) +
                  Little(bytes, local + 28, 2);
    entry.data = bytes.substr(data, entry.compressed_size);
    entries.push_back(entry);
    at += 46 + variable;
  }
  return entries;
}

std::string FindTool(const std::string& name) {
  const char* path = getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "<=", an empty part after a final colon is visited too. For "/a:/b" the starts are 0 and
  // 3, then 6, which is past the length 5 and ends the loop. The first executable match wins.
  while (start <= folders.size()) {
    size_t colon = folders.find(':', start);
    if (colon == std::string::npos) colon = folders.size();
    std::string candidate = folders.substr(start, colon - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::string();
}

bool HasLine(const std::string& text, const std::string& line) {
  std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Works out the stub's size from what is left over and checks it, then builds the line expected
// from the builder.
std::string Summary(const std::string& output_name, const std::string& bytes,
                    uint64_t uncompressed, size_t comment_size) {
  std::vector<ListedEntry> entries = ListEntries(bytes);
  uint64_t packed = 0;
  for (const ListedEntry& entry : entries) packed += entry.compressed_size;
  // The stub is what lies before the first local header.
  uint64_t headers = 22 + comment_size;
  for (const ListedEntry& entry : entries)
    headers += 76 + 2 * entry.name.size();
  uint64_t stub = bytes.size() - headers - packed;
  EXPECT_EQ(
      bytes.compare(stub, 4, entries.empty() ? "PK\x05\x06" : "PK\x03\x04"), 0)
      << "the stub's size does not add up";
  char percent[32];
  // With nothing to pack there is no ratio, and the division below would be by zero. Otherwise 250
  // bytes packed from 1000 print as "25.0%".
  if (uncompressed == 0) {
    snprintf(percent, sizeof(percent), "-");
  } else {
    snprintf(percent, sizeof(percent), "%.1f%%",
             100.0 * static_cast<double>(packed) /
                 static_cast<double>(uncompressed));
  }
  return "vordex-pack: " + output_name + ": " + std::to_string(entries.size()) +
         (entries.size() == 1 ? " entry, " : " entries, ") +
         std::to_string(uncompressed) + " bytes packed into " +
         std::to_string(packed) + " (" + percent + "), " +
         std::to_string(bytes.size()) + " bytes with the stub\n";
}

// A skip in SetUp keeps the test body from running, so tests may use both tools without asking.
void PackTest::SetUp() {
  for (const char* tool : {"unzip", "7zz"}) {
    if (!HaveTool(tool)) {
      GTEST_SKIP() << tool
                   << " is not installed (scripts/install-deps test): it "
                      "checks every archive the builder writes";
    }
  }
}

std::string PackTest::Put(const std::string& relative, const std::string& bytes,
                          mode_t mode) {
  // Creates the parents from the outside in: "a/b/c.txt" makes "a", then "a/b". Folders left by an
  // earlier Put are kept.
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    std::string folder = relative.substr(0, slash);
    if (!Exists(dir_.Join(folder))) dir_.MakeDir(folder);
  }
  return dir_.WriteFile(relative, bytes, mode);
}

::testing::AssertionResult Quiet(const RunResult& run) {
  if (run.exited && run.exit_code == 0 && run.out.empty() && run.err.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << run.Describe();
}

std::string AddingLines(const std::string& bytes) {
  std::string lines;
  for (const ListedEntry& entry : ListEntries(bytes)) {
    const char* method = entry.method == 1   ? "shrunk"
                         : entry.method == 6 ? "imploded"
                                             : "stored";
    long saved = 0;
    // An entry that did not shrink shows 0%. The test also keeps the unsigned subtraction from
    // wrapping and rules out a division by zero for an empty file.
    if (entry.compressed_size < entry.uncompressed_size) {
      // Adding 0.5 before the cast rounds to the nearest percent: 1000 bytes packed to 333 save
      // 66.7, shown as 67.
      saved = static_cast<long>(
          100.0 * (entry.uncompressed_size - entry.compressed_size) /
              entry.uncompressed_size +
          0.5);
    }
    lines += "  adding: " + entry.name + " (" + method + " " +
             std::to_string(saved) + "%)\n";
  }
  return lines;
}

RunResult PackTest::RunProgram(const std::string& path,
                               std::vector<std::string> args, mode_t umask) {
  RunOptions options;
  options.umask = umask;
  options.args = std::move(args);
  options.working_dir = dir_.path();
  // Without a keyboard no program can sit waiting for an answer; the time limit of two minutes
  // leaves room for the largest archives.
  options.keyboard = Keyboard::kNone;
  options.timeout_ms = 120000;
  return test_support::Run(path, options);
}

RunResult PackTest::Pack(std::vector<std::string> args) {
  return RunProgram(VORDEX_PACK_PATH, std::move(args));
}

RunResult PackTest::Tool(const std::string& name,
                         std::vector<std::string> args) {
  std::string path = FindTool(name);
  if (path.empty()) {
    ADD_FAILURE() << name << " is not installed (scripts/install-deps)";
    return RunResult();
  }
  return RunProgram(path, std::move(args));
}

// `expected` is a folder in dir_ and `prefix` what the stored names have in front of the paths
// inside it. `comment` is the text the stub shows, without a confirmation byte.
void PackTest::Verify(const std::string& archive, const std::string& expected,
                      const std::string& prefix, const std::string& comment) {
  SCOPED_TRACE(archive);
  std::string path = dir_.Join(archive);
  std::string bytes = ReadFile(path);
  std::vector<ListedEntry> entries = ListEntries(bytes);

  // The stored names are the expected files, each once.
  std::vector<std::string> names;
  for (const ListedEntry& entry : entries) names.push_back(entry.name);
  // Sorted to compare as sets, but repeats stay, so a name stored twice fails. `entries` keeps the
  // archive's order, which the "Testing:" lines below depend on.
  std::sort(names.begin(), names.end());
  std::vector<std::string> wanted;
  for (const std::string& file : Files(dir_.Join(expected)))
    wanted.push_back(prefix + file);
  EXPECT_EQ(names, wanted);

  std::string tested =
      Searching(path) + (comment.empty() ? "" : " - " + comment) + "\r\n";
  for (const ListedEntry& entry : entries) tested += TestingLine(entry.name);
  RunResult own = RunProgram(path, {"-t"});
  EXPECT_TRUE(own.exited && own.exit_code == 0 && own.out == tested &&
              own.err.empty())
      << "expected\n"
      << Printable(tested) << "\n+++ got: " << own.Describe();

  RunResult unzip_test = Tool("unzip", {"-tq", archive});
  EXPECT_EQ(unzip_test.exit_code, 0) << unzip_test.Describe();
  EXPECT_EQ(unzip_test.out,
            "No errors detected in compressed data of " + archive + ".\n");
  RunResult seven = Tool("7zz", {"t", archive});
  EXPECT_EQ(seven.exit_code, 0) << seven.Describe();
  EXPECT_TRUE(HasLine(seven.out, "Everything is Ok")) << seven.Describe();
  EXPECT_EQ(seven.err, "");

  // Named after the archive, so that several calls in one test do not extract over each other.
  std::string out = "unzipped-" + archive;
  RunResult extract = Tool("unzip", {"-qo", archive, "-d", out});
  EXPECT_EQ(extract.exit_code, 0) << extract.Describe();
  EXPECT_EQ(extract.out + extract.err, "");
  std::string root = dir_.Join(out) + (prefix.empty() ? "" : "/" + prefix);
  // The loop below visits just the expected files; comparing the lists is what catches an extra
  // one.
  EXPECT_EQ(Files(root), Files(dir_.Join(expected)));
  for (const std::string& file : Files(dir_.Join(expected))) {
    EXPECT_TRUE(ReadFile(root + "/" + file) ==
                ReadFile(dir_.Join(expected) + "/" + file))
        << file << " extracted differently";
  }
}

}  // namespace pack_e2e
