// The FAT calendar arithmetic of the Win32 layer, held to the C library's:
// timegm carries fields out of range over exactly as mktime does for the
// Linux stub, so both stubs must give every pair of words the same moment.
#include "platform/fat_time.h"

#include <time.h>

#include <gtest/gtest.h>

namespace {

int64_t ByTheCLibrary(uint16_t fat_date, uint16_t fat_time) {
  struct tm fields = {};
  fields.tm_year = (fat_date >> 9) + 80;
  fields.tm_mon = ((fat_date >> 5) & 0x0F) - 1;
  fields.tm_mday = fat_date & 0x1F;
  fields.tm_hour = fat_time >> 11;
  fields.tm_min = (fat_time >> 5) & 0x3F;
  fields.tm_sec = (fat_time & 0x1F) * 2;
  return static_cast<int64_t>(timegm(&fields));
}

TEST(FatTimeTest, EveryDateWordAsTheCLibraryCarriesItsFields) {
  // Each field at zero, in range and past its range.
  const uint16_t kTimes[] = {0x0000, 0x6000 | (30 << 5) | 15, 0xBF7D, 0xFFFF};
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    for (uint16_t time : kTimes) {
      ASSERT_EQ(platform::FatWordsToSeconds(static_cast<uint16_t>(date), time),
                ByTheCLibrary(static_cast<uint16_t>(date), time))
          << std::hex << "date 0x" << date << " time 0x" << time;
    }
  }
}

TEST(FatTimeTest, FieldsClampedToTheYearsTheWordsHold) {
  struct Case {
    int year, month, day, hour, minute, second;
    uint16_t date, time;
  } cases[] = {
      {2001, 2, 3, 12, 34, 56, (21 << 9) | (2 << 5) | 3,
       (12 << 11) | (34 << 5) | 28},
      {2024, 2, 29, 23, 59, 59, (44 << 9) | (2 << 5) | 29,
       (23 << 11) | (59 << 5) | 29},
      {1980, 1, 1, 0, 0, 0, (1 << 5) | 1, 0},
      {1979, 12, 31, 23, 59, 59, (1 << 5) | 1, 0},
      {1601, 1, 1, 0, 0, 0, (1 << 5) | 1, 0},
      {2107, 12, 31, 23, 59, 58, (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},
      {2108, 1, 1, 0, 0, 0, (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    uint16_t date, time;
    platform::FatWordsFromFields(c.year, c.month, c.day, c.hour, c.minute,
                                 c.second, &date, &time);
    EXPECT_EQ(date, c.date) << c.year;
    EXPECT_EQ(time, c.time) << c.year;
  }
}

}  // namespace
