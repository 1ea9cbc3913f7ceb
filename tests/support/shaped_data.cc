// Everything is drawn from one small generator seeded per file, so the bytes
// are the same on every machine and compiler (the standard distributions are
// not). The pictures are drawn the way simple painting programs and screen
// captures come out: flat areas, framed panels, bitmap-font text, so that
// their runs and repeated rows are the real thing and not a pattern tiled
// for the occasion.
#include "support/shaped_data.h"

#include <string.h>

#include <algorithm>

#include "support/sample_data.h"

namespace test_support {
namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Small values far more often than large ones, as symbol use goes.
  uint32_t Skewed(uint32_t n) {
    uint32_t a = Below(n), b = Below(n);
    return a < b ? a : b;
  }

 private:
  uint64_t state_;
};

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, value);
  Put16(out, at + 2, value >> 16);
}
void Append16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
void PadTo(std::vector<uint8_t>& out, size_t multiple, uint8_t filler = 0) {
  while (out.size() % multiple != 0) out.push_back(filler);
}

// Words of the tests' made-up text, one at a time.
class Words {
 public:
  explicit Words(uint32_t seed) : text_(Text(1 << 16, seed)) {}
  std::string Next() {
    std::string word;
    while (word.empty()) {
      if (at_ >= text_.size()) at_ = 0;
      while (at_ < text_.size() && IsLetter(text_[at_])) word += text_[at_++];
      while (at_ < text_.size() && !IsLetter(text_[at_])) ++at_;
    }
    return word;
  }

 private:
  static bool IsLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  std::vector<uint8_t> text_;
  size_t at_ = 0;
};

// A picture of 24-bit colours (0xRRGGBB) or palette indexes.
class Canvas {
 public:
  Canvas(int width, int height, uint32_t background)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height, background) {}
  void Set(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  }
  uint32_t At(int x, int y) const {
    return pixels_[static_cast<size_t>(y) * width_ + x];
  }
  // x0 <= x < x1, y0 <= y < y1.
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, colour);
  }
  // A raised panel: light edges on the top (high y) and left, dark ones on
  // the bottom and right.
  void Panel(int x0, int y0, int x1, int y1, uint32_t face, uint32_t light,
             uint32_t dark) {
    Fill(x0, y0, x1, y1, face);
    Fill(x0, y1 - 2, x1, y1, light);
    Fill(x0, y0, x0 + 2, y1, light);
    Fill(x0, y0, x1, y0 + 2, dark);
    Fill(x1 - 2, y0, x1, y1, dark);
  }
  void Disc(int cx, int cy, int r, uint32_t colour) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          Set(x, y, colour);
  }
  void Ring(int cx, int cy, int r, int thickness, uint32_t colour) {
    int inner = (r - thickness) * (r - thickness);
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d <= r * r && d > inner) Set(x, y, colour);
      }
  }
  void Line(int x0, int y0, int x1, int y1, uint32_t colour) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      int x = x0 + (x1 - x0) * i / std::max(steps, 1);
      int y = y0 + (y1 - y0) * i / std::max(steps, 1);
      Set(x, y, colour);
      Set(x + 1, y, colour);
    }
  }
  // A bitmap font of 5 x 7 cells, the same glyph for the same character.
  void Text(int x, int y, const std::string& text, uint32_t colour) {
    for (char c : text) {
      Random glyph(static_cast<uint8_t>(c) * 7919u + 13);
      for (int row = 0; row < 7; ++row) {
        uint32_t bits = c == ' ' ? 0 : glyph.Next();
        for (int col = 0; col < 5; ++col)
          if (bits >> col & 1) Set(x + col, y + 6 - row, colour);
      }
      x += 6;
    }
  }
  // The picture as a bitmap file: rows from the bottom up as stored, each
  // padded to four bytes; palette pictures carry `palette` (0xRRGGBB).
  std::vector<uint8_t> Bitmap(const std::vector<uint32_t>& palette) const {
    bool indexed = !palette.empty();
    size_t row = indexed ? width_ : 3 * static_cast<size_t>(width_);
    row = (row + 3) & ~size_t{3};
    size_t offset = 54 + 4 * palette.size();
    std::vector<uint8_t> out(offset + row * height_, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, static_cast<uint32_t>(offset));
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<uint32_t>(width_));
    Put32(out, 22, static_cast<uint32_t>(height_));
    Put16(out, 26, 1);
    Put16(out, 28, indexed ? 8 : 24);
    Put32(out, 34, static_cast<uint32_t>(row * height_));
    Put32(out, 38, 2835);  // 72 dots per inch
    Put32(out, 42, 2835);
    Put32(out, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
      Put32(out, 54 + 4 * i, palette[i]);
    for (int y = 0; y < height_; ++y) {
      uint8_t* p = &out[offset + row * y];
      for (int x = 0; x < width_; ++x) {
        uint32_t c = At(x, y);
        if (indexed) {
          *p++ = static_cast<uint8_t>(c);
        } else {
          *p++ = static_cast<uint8_t>(c);  // blue, green, red
          *p++ = static_cast<uint8_t>(c >> 8);
          *p++ = static_cast<uint8_t>(c >> 16);
        }
      }
    }
    return out;
  }

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0xC0C0C0,
                   kDarkGrey = 0x808080, kNavy = 0x000080;

// Machine code of a made-up 16-bit processor with the habits of a real
// one: functions with the same entry and exit sequences, built of idioms that
// recur (a compiler emits the same few sequences again and again), a few
// opcodes and registers used far more than others, and calls and data
// references to a limited set of addresses.
void AppendInstruction(std::vector<uint8_t>& out, Random& random,
                       const std::vector<uint16_t>& data_addresses,
                       const std::vector<uint16_t>& functions) {
  static const uint8_t kOpcodes[] = {0x8B, 0x89, 0x8D, 0xFF, 0x83, 0x3B, 0x74,
                                     0x75, 0xE8, 0x50, 0x56, 0x57, 0x33, 0x03,
                                     0x2B, 0xC7, 0xEB, 0x0B, 0x23, 0xA1, 0xA3,
                                     0xB8, 0x80, 0x3C, 0xD1, 0xF7, 0x52, 0x5A};
  uint8_t op = kOpcodes[random.Skewed(sizeof kOpcodes)];
  out.push_back(op);
  switch (op) {
    case 0xE8:  // call
      Append16(
          out,
          functions[random.Skewed(static_cast<uint32_t>(functions.size()))]);
      break;
    case 0x74:
    case 0x75:
    case 0xEB:
      out.push_back(static_cast<uint8_t>(2 + random.Skewed(40)));
      break;
    case 0xA1:
    case 0xA3:
    case 0xB8:
      Append16(out, data_addresses[random.Skewed(
                        static_cast<uint32_t>(data_addresses.size()))]);
      break;
    case 0x50:
    case 0x52:
    case 0x56:
    case 0x57:
    case 0x5A:
      break;
    default: {
      // A register pair or a stack slot, then perhaps a displacement.
      uint8_t modrm = static_cast<uint8_t>(random.Below(3) == 0
                                               ? 0x46 + 8 * random.Skewed(8)
                                               : 0xC0 + random.Skewed(64));
      out.push_back(modrm);
      if ((modrm & 0xC0) == 0x40)
        out.push_back(
            static_cast<uint8_t>(0x100 - 2 * (1 + random.Skewed(20))));
      if (op == 0x83 || op == 0x80)
        out.push_back(static_cast<uint8_t>(random.Skewed(32)));
    }
  }
}

void AppendCode(std::vector<uint8_t>& out, size_t size, Random& random) {
  std::vector<uint16_t> data_addresses(400), functions(300);
  for (uint16_t& a : data_addresses) a = static_cast<uint16_t>(random.Next());
  for (uint16_t& a : functions) a = static_cast<uint16_t>(random.Next());
  std::vector<std::vector<uint8_t>> idioms(700);
  for (auto& idiom : idioms) {
    int count = 1 + static_cast<int>(random.Below(5));
    for (int i = 0; i < count; ++i)
      AppendInstruction(idiom, random, data_addresses, functions);
  }
  static const uint8_t kPrologue[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC};
  static const uint8_t kEpilogue[] = {0x5F, 0x5E, 0x8B, 0xE5, 0x5D, 0xC3};
  size_t end = out.size() + size;
  while (out.size() < end) {
    out.insert(out.end(), kPrologue, kPrologue + sizeof kPrologue);
    out.push_back(static_cast<uint8_t>(2 * (1 + random.Skewed(16))));
    out.push_back(0x56);
    out.push_back(0x57);
    int count = 3 + static_cast<int>(random.Below(25));
    for (int i = 0; i < count; ++i) {
      if (random.Below(4) == 0) {
        AppendInstruction(out, random, data_addresses, functions);
      } else {
        const auto& idiom = idioms[random.Skewed(700)];
        out.insert(out.end(), idiom.begin(), idiom.end());
      }
    }
    out.insert(out.end(), kEpilogue, kEpilogue + sizeof kEpilogue);
  }
  out.resize(end);
}

// Messages cut from the made-up text, some with a format in them, each
// ending in a zero byte.
void AppendMessages(std::vector<uint8_t>& out, size_t size, uint32_t seed,
                    Random& random) {
  static const char* const kFormats[] = {"%s ", "%d ", "%ld ", "%04X ", "%c "};
  std::vector<uint8_t> text = Text(size, seed);
  size_t end = out.size() + size;
  for (size_t at = 0; out.size() < end && at < text.size();) {
    size_t length = std::min<size_t>(12 + random.Below(70), text.size() - at);
    if (random.Below(3) == 0) Append(out, kFormats[random.Skewed(5)]);
    out.insert(out.end(), text.begin() + at, text.begin() + at + length);
    out.push_back(0);
    at += length;
  }
  out.resize(end);
}

// 16-colour icons with a transparency mask, as program resources hold them.
void AppendIcon(std::vector<uint8_t>& out, Random& random) {
  Canvas icon(32, 32, 0);
  icon.Disc(16, 16, 8 + static_cast<int>(random.Below(7)),
            1 + random.Below(15));
  icon.Fill(4 + static_cast<int>(random.Below(8)), 4, 28, 10,
            1 + random.Below(15));
  icon.Ring(16, 16, 15, 2, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; x += 2)
      out.push_back(
          static_cast<uint8_t>(icon.At(x, y) << 4 | icon.At(x + 1, y)));
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; x += 8) {
      uint8_t mask = 0;
      for (int b = 0; b < 8; ++b) mask |= (icon.At(x + b, y) == 0) << (7 - b);
      out.push_back(mask);
    }
  }
}

}  // namespace

std::vector<uint8_t> DrawingBitmap() {
  // A drawing in black, white and greys, so that every run of pixels is a
  // run of one byte; the shapes' edges move from row to row, so most rows
  // are new arrangements of the same few runs rather than copies.
  Canvas c(500, 500, kWhite);
  constexpr uint32_t kLight = 0xE0E0E0, kMid = 0xA0A0A0, kDark = 0x404040;
  // The lower part of the page stays blank: the file begins with one run.
  c.Fill(30, 226, 470, 232, kBlack);
  c.Ring(130, 340, 90, 14, kBlack);
  c.Disc(130, 340, 50, kMid);
  c.Disc(130, 340, 20, kWhite);
  c.Fill(250, 250, 460, 430, kLight);
  c.Fill(250, 250, 460, 256, kBlack);
  c.Fill(250, 424, 460, 430, kBlack);
  c.Fill(250, 250, 256, 430, kBlack);
  c.Fill(454, 250, 460, 430, kBlack);
  for (int y = 270; y < 410; ++y) {
    int half = (y - 270) * 80 / 140;  // a triangle, wider at the top
    c.Fill(355 - half, y, 355 + half, y + 1, kDark);
  }
  c.Disc(300, 300, 30, kWhite);
  c.Ring(300, 300, 30, 4, kBlack);
  for (int i = 0; i < 5; ++i) c.Fill(40 + 90 * i, 450, 110 + 90 * i, 480, kMid);
  c.Fill(30, 490, 470, 494, kBlack);
  return c.Bitmap({});
}

std::vector<uint8_t> ScreenBitmap() {
  Canvas c(500, 500, kWhite);
  // The lower third of the page stays blank: the file begins with one run.
  c.Panel(16, 224, 484, 494, kGrey, kWhite, kDarkGrey);
  c.Fill(22, 470, 478, 488, kNavy);
  c.Text(28, 476, "Drawing - PICTURE1.BMP", kWhite);
  c.Fill(440, 472, 474, 486, kGrey);
  c.Text(448, 476, "X", kBlack);
  c.Text(26, 452, "File   Edit   View   Image   Options   Help", kBlack);
  c.Fill(22, 446, 478, 448, kDarkGrey);
  // A tool box of small framed buttons down the left side.
  for (int i = 0; i < 8; ++i) {
    int y = 250 + 24 * i;
    c.Panel(24, y, 46, y + 22, kGrey, kWhite, kDarkGrey);
    c.Fill(30, y + 6, 40, y + 16, 0x000000 + 0x202020 * i);
  }
  // The drawing area: white, with shapes in it.
  c.Fill(56, 250, 472, 440, kWhite);
  c.Fill(56, 250, 472, 251, kBlack);
  c.Fill(56, 439, 472, 440, kBlack);
  c.Ring(140, 360, 50, 3, kBlack);
  c.Disc(260, 370, 40, 0x00A000);
  c.Fill(320, 320, 420, 420, 0xFF0000);
  c.Fill(340, 340, 400, 400, kGrey);
  // A checked band: rows that repeat two rows apart.
  for (int y = 264; y < 288; ++y)
    for (int x = 300; x < 460; ++x)
      c.Set(x, y, ((x / 2 + y / 2) & 1) ? 0xFFFF00 : 0x0080FF);
  c.Text(80, 424, "Hello from the painting program, line one.", kBlack);
  // The colour box under the drawing area.
  for (int i = 0; i < 14; ++i) {
    int x = 60 + 28 * i;
    c.Fill(x, 230, x + 24, 244, 0x3F1F0F * (i + 1) & 0xFFFFFF);
    c.Fill(x, 230, x + 24, 231, kBlack);
  }
  return c.Bitmap({});
}

std::vector<uint8_t> TiledBitmap() {
  constexpr int kWidth = 1376, kBand = 80;
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i)
    palette.push_back((i * 0x2F) << 16 | (i * 0x59 & 0xFF) << 8 |
                      (i * 0x13 & 0xFF));
  Canvas c(kWidth, 5 * kBand, 7);
  Random random(5);
  const int periods[] = {1, 2, 3, 5, 4};
  for (int band = 0; band < 5; ++band) {
    int period = periods[band];
    // `period` different rows, each solid runs between short stretches of
    // detail, repeated down the band.
    std::vector<std::vector<uint8_t>> rows(period,
                                           std::vector<uint8_t>(kWidth));
    for (auto& row : rows) {
      for (int x = 0; x < kWidth;) {
        int run = 20 + static_cast<int>(random.Below(600));
        uint8_t colour = static_cast<uint8_t>(random.Skewed(16));
        for (int k = 0; k < run && x < kWidth; ++k) row[x++] = colour;
        int detail = 2 + static_cast<int>(random.Below(40));
        for (int k = 0; k < detail && x < kWidth; ++k)
          row[x++] = static_cast<uint8_t>(16 + random.Skewed(32));
      }
    }
    for (int y = 0; y < kBand; ++y) {
      const auto& row = rows[y % period];
      for (int x = 0; x < kWidth; ++x) c.Set(x, band * kBand + y, row[x]);
    }
    // A frame line now and then, as grids and window edges give.
    c.Fill(0, band * kBand, kWidth, band * kBand + 1, 0);
  }
  c.Text(40, 30, "TILES.BMP  1376 x 400  256 colours", 15);
  return c.Bitmap(palette);
}

std::vector<uint8_t> ProgramImage() {
  Random random(11);
  Words words(12);
  std::vector<uint8_t> out(64, 0);
  out[0] = 'M';
  out[1] = 'Z';
  Put16(out, 6, 180);  // relocations
  Put16(out, 8, 64);   // header paragraphs
  Put16(out, 24, 64);  // relocation table offset
  for (int i = 0; i < 180; ++i) {
    Append16(out, 0x10 + 7 * i + random.Below(5));
    Append16(out, static_cast<uint32_t>(i / 40));
  }
  PadTo(out, 1024);
  AppendCode(out, 150000, random);
  PadTo(out, 512);
  out.insert(out.end(), 6000, 0);
  AppendMessages(out, 50000, 12, random);
  PadTo(out, 16);
  // Offset tables, then records of an identifier, flags and an offset.
  uint32_t offset = 0x1200;
  for (int i = 0; i < 8000; ++i) {
    offset += 2 + random.Skewed(60);
    Append16(out, offset);
  }
  for (int i = 0; i < 1500; ++i) {
    Append16(out, static_cast<uint32_t>(i));
    Append16(out, 1u << random.Skewed(8));
    out.insert(out.end(), 8, 0);
    Append16(out, 0x4000 + 16 * static_cast<uint32_t>(i));
    Append16(out, 0);
  }
  PadTo(out, 512);
  AppendCode(out, 90000, random);
  PadTo(out, 512);
  for (int i = 0; i < 12; ++i) AppendIcon(out, random);
  out.insert(out.end(), 3000, 0);
  // Symbol names with their addresses, as a debugger reads them.
  for (int i = 0; i < 2500; ++i) {
    std::string name = "_" + words.Next();
    if (random.Below(2)) name += "_" + words.Next();
    out.push_back(static_cast<uint8_t>(name.size()));
    Append(out, name);
    Append16(out, random.Next());
    Append16(out, random.Below(4));
  }
  return out;
}

std::vector<uint8_t> DiskImage() {
  constexpr size_t kSector = 512, kSectors = 1440, kCluster = 2 * kSector;
  constexpr size_t kFatStart = 1, kFatSectors = 3, kRootStart = 7,
                   kDataStart = 14;
  std::vector<uint8_t> disk(kSector * kSectors, 0xF6);
  Random random(21);
  // The boot sector: a jump, the parameter block, some code, the signature.
  std::vector<uint8_t> boot = {0xEB, 0x3C, 0x90};
  Append(boot, "VORDEX10");
  boot.resize(62, 0);
  Put16(boot, 11, 512);
  boot[13] = 2;
  Put16(boot, 14, 1);
  boot[16] = 2;
  Put16(boot, 17, 112);
  Put16(boot, 19, 1440);
  boot[21] = 0xF9;
  Put16(boot, 22, 3);
  Put16(boot, 24, 9);
  Put16(boot, 26, 2);
  AppendCode(boot, 360, random);
  Append(boot,
         "Non-System disk or disk error\r\nReplace and strike any key\r\n");
  boot.resize(510, 0);
  boot.push_back(0x55);
  boot.push_back(0xAA);
  std::copy(boot.begin(), boot.end(), disk.begin());
  std::fill(disk.begin() + kFatStart * kSector,
            disk.begin() + kDataStart * kSector, 0);

  struct File {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<File> files;
  files.push_back({"README  TXT", Text(40000, 22)});
  std::vector<uint8_t> program;
  AppendCode(program, 70000, random);
  AppendMessages(program, 12000, 23, random);
  files.push_back({"TOOL    EXE", program});
  std::vector<uint8_t> records;
  Words words(24);
  for (int i = 0; i < 2000; ++i) {
    std::string name = words.Next();
    name.resize(12, ' ');
    Append(records, name);
    Append16(records, random.Skewed(1000));
    Append16(records, 1990 + random.Below(6));
    records.insert(records.end(), 4, 0);
  }
  files.push_back({"NAMES   DAT", records});
  files.push_back({"NOTES   TXT", Text(25000, 25)});

  size_t cluster = 2;
  uint8_t* fat = &disk[kFatStart * kSector];
  auto set_fat = [fat](size_t n, uint32_t value) {
    size_t at = n * 3 / 2;
    if (n & 1) {
      fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value << 4));
      fat[at + 1] = static_cast<uint8_t>(value >> 4);
    } else {
      fat[at] = static_cast<uint8_t>(value);
      fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | (value >> 8));
    }
  };
  set_fat(0, 0xFF9);
  set_fat(1, 0xFFF);
  for (size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    size_t clusters = (file.bytes.size() + kCluster - 1) / kCluster;
    uint8_t* entry = &disk[kRootStart * kSector + 32 * i];
    memcpy(entry, file.name.data(), 11);
    entry[11] = 0x20;
    entry[22] = static_cast<uint8_t>(random.Next());
    entry[23] = static_cast<uint8_t>(0x60 + random.Below(32));
    entry[24] = 0x21;
    entry[25] = 0x1B;
    entry[26] = static_cast<uint8_t>(cluster);
    entry[27] = static_cast<uint8_t>(cluster >> 8);
    Put32(disk, kRootStart * kSector + 32 * i + 28,
          static_cast<uint32_t>(file.bytes.size()));
    std::copy(file.bytes.begin(), file.bytes.end(),
              disk.begin() + (kDataStart + 2 * (cluster - 2)) * kSector);
    for (size_t k = 0; k < clusters; ++k, ++cluster)
      set_fat(cluster, k + 1 == clusters ? 0xFFF : cluster + 1);
  }
  std::copy(fat, fat + kFatSectors * kSector, fat + kFatSectors * kSector);
  return disk;
}

std::vector<ShapedSample> ShapedSamples() {
  return {{"drawing.bmp", DrawingBitmap()},
          {"screen.bmp", ScreenBitmap()},
          {"tiles.bmp", TiledBitmap()},
          {"program.exe", ProgramImage()},
          {"floppy.img", DiskImage()}};
}

}  // namespace test_support
