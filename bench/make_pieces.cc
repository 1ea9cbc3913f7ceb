// Makes the files of the benchmark's real-world corpora: small files of 1 to
// 20 KB, each different, so that every entry packed from them has trees of
// its own, as in the archives people keep.
//
//   make_pieces split OUTDIR SEED TOTAL SMALLEST LARGEST FILE...
//       the files one after the other, cut into pieces of random sizes from
//       SMALLEST to LARGEST bytes until TOTAL bytes are written
//   make_pieces images OUTDIR SEED COUNT
//       COUNT 8-bit palette bitmaps of the kinds the old archives hold:
//       photographs (smooth with grain), drawings (flat areas and edges) and
//       dithered pictures
//
// The same seed gives the same files on every run.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "little_endian.h"

namespace {

void WriteFile(const std::string& dir, size_t number, const std::string& ext,
               const std::string& bytes) {
  char name[32];
  snprintf(name, sizeof name, "/p%05zu.%s", number, ext.c_str());
  std::ofstream out(dir + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
    exit(1);
  }
}

int Split(const std::string& dir, std::mt19937& random, size_t total,
          size_t smallest, size_t largest, int count, char** files) {
  std::string all;
  for (int i = 0; i < count && all.size() < total; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  if (all.size() < largest || smallest == 0 || smallest > largest) {
    fprintf(stderr, "too little input\n");
    return 1;
  }
  if (all.size() > total) all.resize(total);
  std::uniform_int_distribution<size_t> size(smallest, largest);
  size_t at = 0;
  for (size_t number = 0; at < all.size(); ++number) {
    const size_t n = std::min(size(random), all.size() - at);
    WriteFile(dir, number, "bin", all.substr(at, n));
    at += n;
  }
  return 0;
}

// A bitmap file: header, a 256-colour palette, rows padded to 4 bytes.
std::string Bitmap(uint32_t width, uint32_t height, std::mt19937& random,
                   int kind) {
  const uint32_t row = (width + 3) & ~3u;
  const uint32_t pixels_at = 14 + 40 + 1024;
  std::string b = "BM";
  Put32(&b, pixels_at + row * height);
  Put32(&b, 0);
  Put32(&b, pixels_at);
  Put32(&b, 40);
  Put32(&b, width);
  Put32(&b, height);
  Put16(&b, 1);
  Put16(&b, 8);
  for (int i = 0; i < 6; ++i) Put32(&b, i == 4 ? 256 : 0);
  for (uint32_t c = 0; c < 256; ++c) {
    // A palette ramp per kind: what a picture's own palette would be.
    b.push_back(static_cast<char>(kind == 1 ? (c * 37) & 0xFF : c));
    b.push_back(static_cast<char>(kind == 1 ? (c * 91) & 0xFF : c * 3 / 4));
    b.push_back(static_cast<char>(kind == 1 ? (c * 13) & 0xFF : 255 - c / 2));
    b.push_back(0);
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double fx = 0.5 + 4 * unit(random), fy = 0.5 + 4 * unit(random);
  const double phase = 6.3 * unit(random);
  std::normal_distribution<double> grain(0.0, 3.0 + 6 * unit(random));
  struct Shape {
    double x, y, r;
    uint8_t colour;
  };
  std::vector<Shape> shapes(4 + random() % 12);
  for (auto& s : shapes) {
    s = {width * unit(random), height * unit(random),
         4 + width / 3.0 * unit(random), static_cast<uint8_t>(random())};
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < row; ++x) {
      double v;
      const double u = double(x) / width, w = double(y) / height;
      if (kind == 0) {  // photograph
        v = 128 + 70 * sin(fx * u * 6.3 + phase) * cos(fy * w * 6.3) + 40 * u -
            30 * w + grain(random);
      } else if (kind == 1) {  // drawing
        v = 0;
        for (const auto& s : shapes) {
          const double dx = x - s.x, dy = y - s.y;
          if (dx * dx + dy * dy < s.r * s.r) v = s.colour;
        }
      } else {  // dithered: two levels by an ordered threshold
        static const int kBayer[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        const double level = 8 * (0.5 + 0.5 * sin(fx * u * 6.3 + phase));
        v = (level > kBayer[y % 4][x % 4] / 2.0 ? 200 : 16) + (x / 16) % 4;
      }
      b.push_back(static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v));
    }
  }
  return b;
}

int Images(const std::string& dir, std::mt19937& random, int count) {
  for (int number = 0; number < count; ++number) {
    // About 0 to 19 KB of pixels after the 1 KB header and palette.
    const uint32_t width = 32 + random() % 160;
    const uint32_t height = 8 + random() % (19000 / width);
    WriteFile(dir, static_cast<size_t>(number), "bmp",
              Bitmap(width, height, random, number % 3));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 8 && std::string(argv[1]) == "split") {
    std::mt19937 random(static_cast<uint32_t>(atoi(argv[3])));
    return Split(argv[2], random, strtoull(argv[4], nullptr, 10),
                 strtoull(argv[5], nullptr, 10), strtoull(argv[6], nullptr, 10),
                 argc - 7, argv + 7);
  }
  if (argc == 5 && std::string(argv[1]) == "images") {
    std::mt19937 random(static_cast<uint32_t>(atoi(argv[3])));
    return Images(argv[2], random, atoi(argv[4]));
  }
  fprintf(stderr,
          "usage: %s split OUTDIR SEED TOTAL SMALLEST LARGEST FILE...\n"
          "       %s images OUTDIR SEED COUNT\n",
          argv[0], argv[0]);
  return 2;
}
