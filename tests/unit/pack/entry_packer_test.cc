// The effort an entry gets from its size, seen where it matters: in the
// bytes the packer produces; and a large entry packed with a second thread,
// which must come out as with one, failures included.
#include "pack/pack_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compress/implode_levels.h"
#include "pack/output_file.h"
#include "reference_decoders.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"
#include "zip/crc32.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

using test_support::RandomBytes;
using test_support::Text;

PackedEntry PackAt(int level, const std::vector<uint8_t>& bytes) {
  PackSettings settings;
  settings.method = Method::kImplode;
  settings.level = level;
  EntryPacker packer(settings);
  PackItem item;
  item.header.name = "entry";
  item.source = MemorySource(bytes);
  item.size_hint = bytes.size();
  PackedEntry packed;
  std::string error;
  EXPECT_EQ(packer.PackToMemory(item, bytes.size(), &packed, &error),
            EntryPacker::MemoryResult::kPacked)
      << error;
  const auto decoded = decompress_test::ReferenceExplode(
      packed.data, packed.header.flags, static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.bytes, bytes);
  return packed;
}

TEST(EntryPackerTest, SmallEntriesGetAtLeastTheEffortOfLevelEight) {
  zip::BuildCrcTable();
  const struct {
    size_t size;
    int level;
    bool as_level_eight;
  } cases[] = {
      {20000, 6, true},  // the default level
      {20000, 7, true},
      {compress::kSmallEntry, 6, true},       // the largest small entry
      {compress::kSmallEntry + 1, 6, false},  // past it the level's own effort
      {20000, 5, false},  // below the default the level is taken as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes at level " +
                 std::to_string(c.level));
    std::vector<uint8_t> bytes = Text(c.size, static_cast<uint32_t>(c.size));
    PackedEntry at_level = PackAt(c.level, bytes);
    PackedEntry at_eight = PackAt(8, bytes);
    EXPECT_EQ(at_level.data == at_eight.data, c.as_level_eight);
  }
}

// Memory handed out 300,000 bytes a read, so that even a test-sized entry
// passes through the packer in many pieces; the read that would pass
// `fail_at` bytes fails, on every run over it.
class PiecedSource final : public ByteSource {
 public:
  PiecedSource(std::vector<uint8_t> bytes, size_t fail_at)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  bool Open() override {
    at_ = 0;
    return true;
  }
  bool Read(uint8_t* buffer, size_t size, size_t* got) override {
    *got = std::min({size, size_t{300000}, bytes_.size() - at_});
    if (at_ + *got > fail_at_) return Fail("entry: the disk went away");
    std::copy_n(bytes_.begin() + static_cast<long>(at_), *got, buffer);
    at_ += *got;
    return true;
  }
  void Close() override {}

 private:
  std::vector<uint8_t> bytes_;
  size_t fail_at_;
  size_t at_ = 0;
};

struct Packed {
  bool ok = false;
  std::string error;
  PackResult result;
  std::string file;      // the archive, with no stub in front
  uint64_t updates = 0;  // calls of the progress function
};

Packed PackWithThreads(int threads, const std::vector<uint8_t>& bytes,
                       uint64_t size_hint, size_t fail_at = SIZE_MAX) {
  test_support::TempDir dir;
  const std::string path = dir.Join("out.zip");
  Packed packed;
  {
    OutputFile file;
    EXPECT_TRUE(file.Create(path, 0644)) << file.error();
    ArchiveWriter writer(&file);
    EntryPacker packer(PackSettings{}, threads);
    PackItem item;
    item.header.name = "entry";
    item.source = std::make_unique<PiecedSource>(bytes, fail_at);
    item.size_hint = size_hint;
    packed.ok = packer.Pack(
        item, writer,
        [&](uint64_t, uint64_t, uint64_t, uint64_t) { ++packed.updates; },
        &packed.result, &packed.error);
    if (!packed.ok) return packed;
    EXPECT_TRUE(writer.Finish({}) && file.Commit());
  }
  packed.file = test_support::ReadFile(path);
  return packed;
}

TEST(EntryPackerTest, ASecondThreadLeavesEveryByteAsItWas) {
  zip::BuildCrcTable();
  std::vector<uint8_t> mixed = Text(900000, 7);
  const std::vector<uint8_t> noise = RandomBytes(400000, 8);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t size_hint;
    uint16_t method;
  } cases[] = {
      {"text and noise", mixed, mixed.size(), zip::kMethodImploded},
      // Of few words: shrinking wins, after its quick policy came close
      // enough to imploding for every policy to race.
      {"text", Text(1300000, 5), 1300000, zip::kMethodShrunk},
      // Listed far larger or smaller than it turned out to be.
      {"shrank", Text(90000, 9), 8000000, zip::kMethodImploded},
      {"grew", Text(1100000, 10), 70000, zip::kMethodShrunk},
      {"empty", {}, 5000000, zip::kMethodStored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Packed one = PackWithThreads(1, c.bytes, c.size_hint);
    const Packed two = PackWithThreads(2, c.bytes, c.size_hint);
    ASSERT_TRUE(one.ok && two.ok) << one.error << two.error;
    EXPECT_EQ(one.result.method, c.method);
    EXPECT_EQ(two.result.method, one.result.method);
    EXPECT_EQ(two.result.compressed_size, one.result.compressed_size);
    EXPECT_TRUE(two.file == one.file);
    EXPECT_EQ(two.updates, one.updates);
  }
}

TEST(EntryPackerTest, AReadErrorEndsTheSameWithASecondThread) {
  zip::BuildCrcTable();
  const std::vector<uint8_t> bytes = Text(4000000, 11);
  // At the first read, in the middle of the first run's pieces, and near
  // the end, while the thread may still be on an earlier piece.
  for (size_t fail_at : {size_t{0}, size_t{2500000}, size_t{3900000}}) {
    SCOPED_TRACE(fail_at);
    const Packed one = PackWithThreads(1, bytes, bytes.size(), fail_at);
    const Packed two = PackWithThreads(2, bytes, bytes.size(), fail_at);
    EXPECT_FALSE(one.ok);
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(one.error, "entry: the disk went away");
    EXPECT_EQ(two.error, one.error);
    EXPECT_EQ(two.updates, one.updates);
  }
}

}  // namespace
}  // namespace pack
