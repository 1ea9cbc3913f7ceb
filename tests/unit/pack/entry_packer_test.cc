// The effort an entry gets from its size, seen where it matters: in the
// bytes the packer produces.
#include "pack/pack_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/implode_levels.h"
#include "reference_decoders.h"
#include "support/sample_data.h"
#include "zip/crc32.h"

namespace pack {
namespace {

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

}  // namespace
}  // namespace pack
