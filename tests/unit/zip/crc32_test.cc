// The CRC-32 register: the value the format's example gives, and the three
// ways of computing it (byte table, slicing, carry-less folding) agreeing with
// each other and with zlib on every short length, long blocks, unaligned
// starts and registers carried over from earlier blocks.
#include "zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace zip {
namespace {

class CrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zip::BuildCrcTable(); }
};

// zlib speaks the finished CRC, complemented on the way in and out; the
// register here is the raw one.
uint32_t ZlibRegister(uint32_t crc, const uint8_t* data, size_t length) {
  return ~static_cast<uint32_t>(
      crc32(~crc & 0xFFFFFFFFul, data, static_cast<uInt>(length)));
}

TEST_F(CrcTest, RegisterOfAbcAndOfNothing) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(zip::UpdateCrc(zip::kCrcPreset, abc, 3), 0xCADBBE3Du);
  // Its complement is the stored CRC-32 of "abc": the verdict's sum holds.
  EXPECT_EQ(0x352441C2u + zip::UpdateCrc(zip::kCrcPreset, abc, 3), 0xFFFFFFFFu);
  EXPECT_EQ(zip::UpdateCrc(zip::kCrcPreset, abc, 0), zip::kCrcPreset);
  EXPECT_EQ(zip::UpdateCrc(0x12345678u, nullptr, 0), 0x12345678u);
  // The classic check value: "123456789" gives 0xCBF43926.
  const char digits[] = "123456789";
  EXPECT_EQ(~zip::UpdateCrc(zip::kCrcPreset, digits, 9), 0xCBF43926u);
}

TEST_F(CrcTest, TableHoldsTheReflectedRemainders) {
  EXPECT_EQ(zip::CrcTable[0], 0u);
  EXPECT_EQ(zip::CrcTable[1], 0x77073096u);
  EXPECT_EQ(zip::CrcTable[128], zip::kCrcPolynomial);
  EXPECT_EQ(zip::CrcTable[255], 0x2D02EF8Du);
}

using Update = uint32_t (*)(uint32_t, const uint8_t*, size_t);

struct Path {
  const char* name;
  Update update;
};

std::vector<Path> Paths() {
  std::vector<Path> paths = {
      {"bytewise", internal::UpdateCrcBytewise},
      {"sliced", internal::UpdateCrcSliced},
      {"chosen", [](uint32_t crc, const uint8_t* block, size_t length) {
         return zip::UpdateCrc(crc, block, length);
       }}};
  if (internal::HasCarrylessMultiply()) {
    paths.push_back({"folded", internal::UpdateCrcFolded});
  } else {
    std::printf("[ SKIPPED  ] the folded path: no carry-less multiply here\n");
  }
  return paths;
}

TEST_F(CrcTest, EveryPathAgreesWithZlibOnEveryShortLength) {
  std::mt19937 random(20240601);
  // Room for the longest block at every start offset 0 to 15.
  std::vector<uint8_t> data(300 + 16);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  for (const Path& path : Paths()) {
    for (size_t length = 0; length <= 300; ++length) {
      size_t offset = length % 16;
      uint32_t start = length % 3 == 0 ? zip::kCrcPreset : random();
      const uint8_t* block = data.data() + offset;
      ASSERT_EQ(path.update(start, block, length),
                ZlibRegister(start, block, length))
          << path.name << " length " << length << " offset " << offset;
    }
  }
}

TEST_F(CrcTest, EveryPathAgreesWithZlibOnLongBlocks) {
  std::mt19937 random(7);
  std::vector<uint8_t> data((1u << 20) + 64);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  // The largest work buffer, the largest 16-bit block, sizes just off the
  // folding steps, and a megabyte.
  const size_t lengths[] = {63488, 65535, 1023, 1024, 1025, 4097, 1u << 20};
  for (const Path& path : Paths()) {
    for (size_t length : lengths) {
      for (size_t offset : {0, 1, 7}) {
        const uint8_t* block = data.data() + offset;
        EXPECT_EQ(path.update(zip::kCrcPreset, block, length),
                  ZlibRegister(zip::kCrcPreset, block, length))
            << path.name << " length " << length << " offset " << offset;
      }
    }
  }
}

// A file's blocks arrive one after another; the register carries over.
TEST_F(CrcTest, BlocksInPiecesGiveTheRegisterOfTheWhole) {
  std::mt19937 random(99);
  std::vector<uint8_t> data(20000);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  uint32_t whole =
      internal::UpdateCrcBytewise(zip::kCrcPreset, data.data(), data.size());
  for (const Path& path : Paths()) {
    uint32_t crc = zip::kCrcPreset;
    size_t at = 0;
    while (at < data.size()) {
      size_t piece = std::min<size_t>(random() % 700, data.size() - at);
      crc = path.update(crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, whole) << path.name;
  }
}

}  // namespace
}  // namespace zip
