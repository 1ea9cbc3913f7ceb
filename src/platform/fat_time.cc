/*
 * Turns FAT words into seconds by counting days in years that begin in March, and packs calendar
 * fields into FAT words, clamping years out of range.
 */
#include "platform/fat_time.h"

namespace platform {
namespace {

int64_t FloorDivide(int64_t a, int64_t b) {
  // Division in C++ rounds toward zero, so -1 / 12 is 0; the correction makes it -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, month
// 1 to 12 and any day (day 0 is the day before the first).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count to the year before, which puts the leap day at the year's end.
  year -= month <= 2;
  int64_t era = FloorDivide(year, 400);
  int64_t year_of_era = year - era * 400;
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

int64_t FatWordsToSeconds(uint16_t fat_date, uint16_t fat_time) {
  int64_t month = ((fat_date >> 5) & 0x0F) - 1;  // from 0, may be -1 or 14
  // A stored month of 0 becomes -1, which the next two lines turn into December of the year
  // before.
  int64_t year = 1980 + (fat_date >> 9) + FloorDivide(month, 12);
  month -= FloorDivide(month, 12) * 12;
  int64_t days = DaysFromCivil(year, month + 1, fat_date & 0x1F);
  return days * 86400 + (fat_time >> 11) * 3600 +
         ((fat_time >> 5) & 0x3F) * 60 + (fat_time & 0x1F) * 2;
}

void FatWordsFromFields(int year, int month, int day, int hour, int minute,
                        int second, uint16_t* fat_date, uint16_t* fat_time) {
  if (year < 1980) {
    *fat_date = (1 << 5) | 1;  // 1980-01-01
    *fat_time = 0;
    return;
  }
  if (year > 2107) {
    *fat_date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *fat_time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *fat_date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  *fat_time =
      static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace platform
