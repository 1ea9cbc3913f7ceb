// Every shrunk and imploded entry of the real-world archives decodes to the
// CRC-32 and SHA-256 that the fixtures README lists. The table is read from
// the README itself, so a new row is tested without touching this file.
#include <gtest/gtest.h>

#include "test_support.h"

namespace decompress_test {
namespace {

TEST(Fixtures, EveryEntryDecodesToItsListedDigest) {
  SKIP_UNLESS_FIXTURES();
  const std::vector<FixtureRow> rows = ReadFixtureTable();
  ASSERT_GE(rows.size(), 7u) << "the fixtures README table was not found";
  int decoded = 0;
  for (uint32_t work_size : {63488u, 4096u, 6144u}) {
    for (const FixtureRow& row : rows) {
      SCOPED_TRACE(row.archive + " " + row.entry +
                   " S=" + std::to_string(work_size));
      const std::vector<ZipMember> members = ReadZip(FixturePath(row.archive));
      const ZipMember* member = nullptr;
      for (const ZipMember& m : members) {
        if (m.name == row.entry) member = &m;
      }
      ASSERT_NE(member, nullptr);
      Decoded d;
      if (member->method == 1) {
        d = RunUnshrink(member->data, work_size);
        EXPECT_EQ(d.result, 0);
      } else if (member->method == 6) {
        d = RunExplode(member->data, member->flags, member->uncompressed_size,
                       work_size);
        EXPECT_EQ(d.result, 0);
      } else {
        continue;  // stored entries are not the decoders' business
      }
      ++decoded;
      EXPECT_EQ(d.bytes.size(), row.size);
      EXPECT_EQ(Crc32(d.bytes), row.crc);
      EXPECT_EQ(Sha256Hex(d.bytes).substr(0, 16), row.sha_prefix);
      for (size_t i = 0; i + 1 < d.pieces.size(); ++i) {
        EXPECT_EQ(d.pieces[i], work_size);
      }
      ASSERT_FALSE(d.pieces.empty());
      EXPECT_LT(d.pieces.back(), work_size);
    }
  }
  EXPECT_EQ(decoded, 3 * 6);
}

// The step-by-step unshrink decoder alone gives the same bytes: the fast
// path and the literal algorithm agree on real data.
TEST(Fixtures, ShrunkEntriesDecodeTheSameStepByStep) {
  SKIP_UNLESS_FIXTURES();
  for (const FixtureRow& row : ReadFixtureTable()) {
    for (const ZipMember& m : ReadZip(FixturePath(row.archive))) {
      if (m.name != row.entry || m.method != 1) continue;
      SCOPED_TRACE(m.name);
      const Decoded fast = RunUnshrink(m.data);
      const Decoded careful = RunUnshrink(m.data, 63488, true);
      EXPECT_EQ(fast.bytes, careful.bytes);
      EXPECT_EQ(fast.pieces, careful.pieces);
      EXPECT_EQ(Crc32(careful.bytes), row.crc);
    }
  }
}

}  // namespace
}  // namespace decompress_test
