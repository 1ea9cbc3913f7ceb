// The builder end to end: every archive it writes must pass unzip -t, 7zz t
// and the stub's own -t, and extract to the input bytes.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string output;
};

Result Shell(const std::string& command) {
  Result result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), pipe)) > 0) result.output.append(block, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool Have(const char* tool) {
  return Shell(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Random(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % alphabet);
  return bytes;
}

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* words[] = {"self-", "extracting ", "archive ", "with ", "shrunk ", "and ",
                                "imploded ", "entries; ", "every ", "position ", "absolute.\n"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 11];
  text.resize(size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("vordex-pack-e2e-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  Result Pack(const std::string& arguments) {
    return Shell("cd " + Quote(dir_) + " && " + VORDEX_PACK_PATH + " " + arguments);
  }

  // Checks `archive` with every decoder at hand and compares what unzip
  // extracts with the files under `expected`, stored below `prefix`.
  void Verify(const fs::path& archive, const fs::path& expected, const fs::path& prefix = {}) {
    SCOPED_TRACE(archive.string());
    Result own = Shell(Quote(archive) + " -t");
    EXPECT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(own.output.find("fails CRC"), std::string::npos) << own.output;
    if (!Have("unzip") || !Have("7zz")) {
      missing_tools_ = true;
      return;
    }
    Result test = Shell("unzip -tq " + Quote(archive));
    EXPECT_EQ(test.status, 0) << test.output;
    Result seven = Shell("7zz t " + Quote(archive));
    EXPECT_EQ(seven.status, 0) << seven.output;
    EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;
    fs::path out = dir_ / ("unzipped-" + archive.filename().string());
    fs::remove_all(out);
    Result extract = Shell("unzip -qo " + Quote(archive) + " -d " + Quote(out));
    EXPECT_EQ(extract.status, 0) << extract.output;
    size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(expected)) {
      if (!entry.is_regular_file()) continue;
      fs::path relative = fs::relative(entry.path(), expected);
      EXPECT_EQ(ReadFile(out / prefix / relative), ReadFile(entry.path())) << relative;
      ++compared;
    }
    EXPECT_GT(compared, 0u);
  }

  void SkipIfToolsMissing() {
    if (missing_tools_) GTEST_SKIP() << "unzip or 7zz is not installed: only the stub checked the archives";
  }

  fs::path dir_;
  bool missing_tools_ = false;
};

TEST_F(PackTest, EdgeSizesWithEveryMethod) {
  fs::path in = dir_ / "in";
  WriteFile(in / "empty", {});
  WriteFile(in / "one", {0x5A});
  WriteFile(in / "random", Random(100000, 1));
  WriteFile(in / "repetitive", std::vector<uint8_t>(1 << 20, 'x'));
  WriteFile(in / "text", Text(300000, 2));
  for (size_t size : {4096, 8192, 12288, 16384, 16385}) {
    WriteFile(in / ("window-" + std::to_string(size)), Text(size, static_cast<uint32_t>(size)));
  }
  WriteFile(in / "zeros-then-text", [] {
    std::vector<uint8_t> bytes(5000, 0);
    std::vector<uint8_t> text = Text(5000, 3);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  }());
  for (const char* method : {"best", "implode", "shrink", "store"}) {
    std::string name = std::string(method) + ".exe";
    Result packed = Pack("-q -m " + std::string(method) + " -o " + name + " -r -j in");
    ASSERT_EQ(packed.status, 0) << packed.output;
    Verify(dir_ / name, in);
  }
  SkipIfToolsMissing();
}

TEST_F(PackTest, FixtureContentsRoundTrip) {
  if (!fs::is_directory(VORDEX_FIXTURES_DIR)) GTEST_SKIP() << "no shared fixtures here";
  if (!Have("unzip")) GTEST_SKIP() << "unzip is not installed: it extracts the fixtures";
  fs::path in = dir_ / "in";
  for (const auto& entry : fs::directory_iterator(VORDEX_FIXTURES_DIR)) {
    if (entry.path().extension() == ".md") continue;
    fs::create_directories(in / entry.path().stem());
    Result r = Shell("unzip -qo " + Quote(entry.path()) + " -d " + Quote(in / entry.path().stem()));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  for (const char* method : {"best", "implode", "shrink"}) {
    std::string name = std::string(method) + ".exe";
    Result packed = Pack("-q -m " + std::string(method) + " -o " + name + " -r in");
    ASSERT_EQ(packed.status, 0) << packed.output;
    Verify(dir_ / name, in, "in");
  }
  SkipIfToolsMissing();
}

TEST_F(PackTest, NestedFoldersKeepTheirPaths) {
  fs::path in = dir_ / "tree";
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    fs::path file = in / ("level" + std::to_string(i % 3)) / ("sub" + std::to_string(i % 7)) /
                    ("file" + std::to_string(i) + ".txt");
    WriteFile(file, Text(random() % 3000, static_cast<uint32_t>(i)));
  }
  Result packed = Pack("-o tree.exe -r tree");
  ASSERT_EQ(packed.status, 0) << packed.output;
  EXPECT_NE(packed.output.find("300 entries"), std::string::npos) << packed.output;
  Verify(dir_ / "tree.exe", in, "tree");
  if (Have("unzip")) {
    Result list = Shell("unzip -l " + Quote(dir_ / "tree.exe"));
    EXPECT_NE(list.output.find("tree/level2/sub5/file5.txt"), std::string::npos) << list.output;
  }
  SkipIfToolsMissing();
}

TEST_F(PackTest, ThreadsChangeNothingButTheTime) {
  // Small entries are packed ahead on other threads, into memory; large
  // ones here, straight into the file. Either way every entry must come out
  // the same, so the file does not depend on the thread count.
  fs::path in = dir_ / "in";
  WriteFile(in / "a-empty", {});
  WriteFile(in / "b-tiny", {'a', 'b', 'a', 'b', 'a', 'b', 'a'});
  for (int i = 0; i < 40; ++i) WriteFile(in / ("c-text" + std::to_string(i)), Text(100 + 997 * i, 20 + i));
  WriteFile(in / "d-large", Text(1300000, 60));
  WriteFile(in / "e-noise", Random(70000, 61));
  WriteFile(in / "f-few", Random(200000, 62, 3));
  for (const char* method : {"best", "shrink"}) {
    SCOPED_TRACE(method);
    std::vector<std::vector<uint8_t>> files;
    for (const char* threads : {"1", "4"}) {
      std::string name = std::string(method) + "-" + threads + ".exe";
      Result packed = Pack("-q -T " + std::string(threads) + " -m " + method + " -o " + name + " -r -j in");
      ASSERT_EQ(packed.status, 0) << packed.output;
      files.push_back(ReadFile(dir_ / name));
    }
    EXPECT_TRUE(files[0] == files[1]);
    Verify(dir_ / (std::string(method) + "-4.exe"), in);
  }
  SkipIfToolsMissing();
}

TEST_F(PackTest, FiftyMegabytes) {
  std::vector<uint8_t> big = Text(30 << 20, 8);
  std::vector<uint8_t> noise = Random(20 << 20, 9);
  big.insert(big.end(), noise.begin(), noise.end());
  fs::path in = dir_ / "in";
  WriteFile(in / "big.bin", big);
  big.clear();
  Result packed = Pack("-q -o big.exe in/big.bin");
  ASSERT_EQ(packed.status, 0) << packed.output;
  Verify(dir_ / "big.exe", in, "in");
  SkipIfToolsMissing();
}

TEST_F(PackTest, FromArchiveCopiesOldMethodsAndRepacksDeflated) {
  if (!Have("zip") || !Have("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  fs::path in = dir_ / "in";
  WriteFile(in / "a.txt", Text(50000, 11));
  WriteFile(in / "b.bin", Random(3000, 12, 4));
  ASSERT_EQ(Shell("cd " + Quote(dir_) + " && zip -q -9 -r deflated.zip in").status, 0);
  Result packed = Pack("-q --from deflated.zip -o from.exe");
  ASSERT_EQ(packed.status, 0) << packed.output;
  Verify(dir_ / "from.exe", in, "in");
  Result list = Shell("unzip -v " + Quote(dir_ / "from.exe"));
  EXPECT_EQ(list.output.find("Defl:"), std::string::npos) << list.output;

  // A shrunk and imploded archive passes through byte for byte.
  fs::path fixture = fs::path(VORDEX_FIXTURES_DIR) / "imploding-8Kdict-3trees.zip";
  if (fs::exists(fixture)) {
    Result copied = Pack("-q --from " + Quote(fixture) + " -o copy.exe");
    ASSERT_EQ(copied.status, 0) << copied.output;
    Result verbose = Shell("unzip -v " + Quote(dir_ / "copy.exe"));
    EXPECT_NE(verbose.output.find("4131"), std::string::npos) << verbose.output;
    EXPECT_EQ(Shell(Quote(dir_ / "copy.exe") + " -t").status, 0);
  }
  SkipIfToolsMissing();
}

TEST_F(PackTest, RefusalsLeaveNoOutput) {
  fs::path in = dir_ / "in";
  WriteFile(in / "a.txt", Text(1000, 13));
  WriteFile(dir_ / "kept.exe", {1, 2, 3});
  struct Case {
    const char* name;
    std::string setup;
    std::string arguments;
    const char* message;
  } cases[] = {
      {"missing input", "", "-o kept.exe nothing-here", "nothing-here"},
      {"folder without -r", "", "-o kept.exe in", "-r"},
      {"unwritable folder", "", "-o no/such/folder/out.exe in/a.txt", "cannot create"},
      {"comment with an end record", "", "-c \"$(printf 'PK\\005\\006')\" -o kept.exe in/a.txt", "end record"},
      {"bzip2 entry", "zip -q -Z bzip2 bz.zip in/a.txt", "--from bz.zip -o kept.exe", "in/a.txt"},
      {"encrypted entry", "zip -q -P secret enc.zip in/a.txt", "--from enc.zip -o kept.exe", "encrypted"},
      {"bad option", "", "-o kept.exe --bogus in/a.txt", "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.setup.empty()) {
      if (!Have("zip")) continue;
      ASSERT_EQ(Shell("cd " + Quote(dir_) + " && " + c.setup).status, 0);
    }
    Result r = Pack(c.arguments);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(dir_ / "kept.exe"), (std::vector<uint8_t>{1, 2, 3}));
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".kept.exe", 0), 0u) << "temporary file left";
    }
  }
}

TEST_F(PackTest, CommentAndConfirmationByte) {
  WriteFile(dir_ / "a.txt", Text(2000, 14));
  Result packed = Pack("-q -c 'Hello from the archive' --confirm -o c.exe a.txt");
  ASSERT_EQ(packed.status, 0) << packed.output;
  std::vector<uint8_t> bytes = ReadFile(dir_ / "c.exe");
  std::string tail(bytes.end() - 23, bytes.end());
  EXPECT_EQ(tail, "Hello from the archive\x13");
  // Testing shows the comment and asks nothing.
  Result test = Shell(Quote(dir_ / "c.exe") + " -t </dev/null");
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("Hello from the archive"), std::string::npos) << test.output;
  // Extracting asks; without a keyboard the answer is no.
  Result extract = Shell("cd " + Quote(dir_) + " && mkdir -p x && cd x && setsid " + Quote(dir_ / "c.exe") +
                       " </dev/null");
  EXPECT_EQ(extract.status, 12) << extract.output;
  EXPECT_FALSE(fs::exists(dir_ / "x" / "a.txt"));
}

TEST_F(PackTest, EntriesKeepTimeAndReadOnlyAttribute) {
  WriteFile(dir_ / "ro.txt", Text(100, 15));
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(Shell("touch -d '2001-02-03 04:05:06' " + Quote(dir_ / "ro.txt")).status, 0);
  Result packed = Pack("-q -o t.exe ro.txt");
  ASSERT_EQ(packed.status, 0) << packed.output;
  if (!Have("unzip")) GTEST_SKIP() << "unzip is not installed";
  Result list = Shell("unzip -Z -l " + Quote(dir_ / "t.exe"));
  EXPECT_NE(list.output.find("-r--"), std::string::npos) << list.output;
  Result verbose = Shell("unzip -v " + Quote(dir_ / "t.exe"));
  EXPECT_NE(verbose.output.find("2001-02-03 04:05"), std::string::npos) << verbose.output;
  EXPECT_NE(Shell("unzip -Z -v " + Quote(dir_ / "t.exe")).output.find("minimum software version required to extract:   1.0"),
            std::string::npos);
}

}  // namespace
