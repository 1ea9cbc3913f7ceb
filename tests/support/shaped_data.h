// Inputs of the shapes on which an encoder's choices decide its size, made
// the same on every machine: bitmaps with long runs of one byte and rows that
// repeat at distances of 1 to 8 KB, a program image mixing code, text and
// tables, and a disk image whose free space is one long run. The builder's
// benchmark and the encoders' tests share them.
#ifndef VORDEX_TESTS_SUPPORT_SHAPED_DATA_H_
#define VORDEX_TESTS_SUPPORT_SHAPED_DATA_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace test_support {

// A 500 x 500 true-colour line drawing in black, white and greys as a
// bitmap file (750,054 bytes): a blank third of a page (one run of over
// 330,000 bytes), then shapes whose rows are runs of one byte, many of
// 300 bytes and more, some rows repeating.
std::vector<uint8_t> DrawingBitmap();

// A 500 x 500 true-colour screen capture of a painting program: the same
// blank start, then framed grey panels, a title bar, bitmap-font text, a
// colour box and a checked band, the fine detail that repeats row after
// row.
std::vector<uint8_t> ScreenBitmap();

// A 1,376-pixel-wide palette bitmap (about 550 KB) in bands whose rows
// repeat every 1, 2, 3 and 5 rows (1,376 to 6,880 bytes back: the 3- and
// 5-row bands only the 8 KB dictionary reaches), with solid runs inside the
// rows.
std::vector<uint8_t> TiledBitmap();

// A program image (about 400 KB): headers, machine code, message texts,
// tables of offsets and records, zero padding and small icons.
std::vector<uint8_t> ProgramImage();

// A 720 KB floppy image: boot sector, two FATs, a directory, a few files of
// text and binary, and free space of over 400 KB of one filler byte.
std::vector<uint8_t> DiskImage();

struct ShapedSample {
  std::string name;
  std::vector<uint8_t> bytes;
};

// All of the above, each under a file name that tells its kind.
std::vector<ShapedSample> ShapedSamples();

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_SHAPED_DATA_H_
