// What the POSIX platform offers beyond the platform interface: the device
// names' files and the FAT time words, for the builder and the tests.
#ifndef VORDEX_PLATFORM_POSIX_PLATFORM_H_
#define VORDEX_PLATFORM_POSIX_PLATFORM_H_

#include <stdint.h>

namespace platform {

// The device file a device name of the original system stands for, or
// nullptr when the name is not one of them. Case does not matter.
const char* DevicePathFor(const char* name);

// FAT date and time words for a time in seconds since 1970, in local time,
// clamped to the years 1980 to 2107 that the words can hold.
void ToFatDateTime(int64_t seconds, uint16_t* fat_date, uint16_t* fat_time);
// Seconds since 1970 for FAT words taken as local time. Fields out of range
// are normalised the way the C library normalises them.
int64_t FromFatDateTime(uint16_t fat_date, uint16_t fat_time);

}  // namespace platform

#endif  // VORDEX_PLATFORM_POSIX_PLATFORM_H_
