// FAT date and time words to and from calendar fields, without a time zone.
// Both layers take the words as local time; the Win32 one has no mktime to
// carry fields out of range over, so the calendar arithmetic is here, plain
// code that the tests hold to the C library's on any system.
#ifndef VORDEX_PLATFORM_FAT_TIME_H_
#define VORDEX_PLATFORM_FAT_TIME_H_

#include <stdint.h>

namespace platform {

// Seconds from 1970-01-01 00:00:00 to the moment the words name, both in
// the same zone. Fields out of range carry over as mktime carries them:
// month 13 is January of the next year, day 0 the last day of the month
// before, hour 25 one o'clock of the next day.
int64_t FatWordsToSeconds(uint16_t fat_date, uint16_t fat_time);

// The words for a date and time (year 1980 and on, month 1 to 12), clamped
// to the years 1980 to 2107 that they can hold; odd seconds go down to even.
void FatWordsFromFields(int year, int month, int day, int hour, int minute,
                        int second, uint16_t* fat_date, uint16_t* fat_time);

}  // namespace platform

#endif  // VORDEX_PLATFORM_FAT_TIME_H_
