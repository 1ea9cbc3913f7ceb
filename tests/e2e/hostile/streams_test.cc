// Shrunk and imploded data that no compressor would write: runs that expand
// far past the stated size, sizes that lie either way, escapes and trees that
// are invalid, and noise. Each ends in time with its exact messages, writes
// no more than the stream decodes to and no more than the stated size, and
// leaves the decoders fit for the good entry after it.
#include <stdio.h>

#include <string>
#include <vector>

#include "e2e/hostile/crafted_streams.h"
#include "e2e/hostile/hostile_case.h"

namespace e2e {
namespace {

ZipEntry Shrunk(const std::string& name, const std::string& data,
                const std::string& content) {
  ZipEntry entry;
  entry.name = name;
  entry.method = 1;
  entry.data = data;
  entry.content = content;
  return entry;
}

ZipEntry Imploded(const std::string& name, const std::string& data,
                  uint16_t flags, const std::string& content) {
  ZipEntry entry;
  entry.name = name;
  entry.method = 6;
  entry.flags = flags;
  entry.data = data;
  entry.content = content;
  return entry;
}

const std::string kHello = "hello hello";

ZipEntry GoodShrunk() {
  ShrunkWriter writer;
  for (char c : kHello) writer.Code(static_cast<unsigned char>(c));
  return Shrunk("GOOD.TXT", writer.Bytes(), kHello);
}

std::string ImplodedHello(bool literal_tree) {
  ImplodedWriter writer(literal_tree);
  for (char c : kHello.substr(0, 6)) writer.Literal(static_cast<uint8_t>(c));
  writer.Match(6, 5);
  return writer.Bytes();
}

ZipEntry GoodImploded(bool literal_tree = false) {
  return Imploded("GOOD.TXT", ImplodedHello(literal_tree), literal_tree ? 4 : 0,
                  kHello);
}

ZipArchive Archive(std::vector<ZipEntry> entries) {
  ZipArchive zip;
  zip.entries = std::move(entries);
  return zip;
}

// A run of 766 codes: 294,528 bytes from 900 or so.
ZipEntry ShrunkRunStating(uint32_t stated_size) {
  std::string content;
  ZipEntry entry = Shrunk("RUN.TXT", ShrunkRun('a', 766, &content), content);
  entry.uncompressed_size = stated_size;
  return entry;
}

// One literal and ten thousand matches of the longest length at distance 1:
// 3,200,001 bytes decoded from 34K.
ZipEntry ImplodedRunStating(uint32_t stated_size, bool literal_tree) {
  ImplodedWriter writer(literal_tree);
  writer.Literal('a');
  for (int i = 0; i < 10000; ++i) writer.Match(1, literal_tree ? 321 : 320);
  ZipEntry entry = Imploded("RUN.TXT", writer.Bytes(), writer.flags(),
                            std::string(stated_size, 'a'));
  entry.uncompressed_size = stated_size;
  return entry;
}

ZipEntry WithSizes(ZipEntry entry, std::optional<uint32_t> compressed,
                   std::optional<uint32_t> uncompressed) {
  entry.compressed_size = compressed;
  entry.uncompressed_size = uncompressed;
  return entry;
}

// The last entry's compressed size runs past its data, into bytes that go on
// with its codes: "hello", then "XY" and an escape with sub-code 7 in the
// bytes after it. Read honestly, the data ends inside the code of 'X'.
std::string ShrunkReadingOnPastItsData(uint32_t base) {
  ShrunkWriter writer;
  for (char c : std::string("helloXY"))
    writer.Code(static_cast<unsigned char>(c));
  writer.Escape(7);
  const std::string all = writer.Bytes();
  const size_t honest = (5 * 9 + 7) / 8;
  ZipArchive zip = Archive(
      {GoodShrunk(), Shrunk("OVER.TXT", all.substr(0, honest), "hello")});
  zip.entries[1].compressed_size = 0xFFFFFFFFu;
  zip.entries[1].uncompressed_size = 100;
  zip.stray_before_central_directory = all.substr(honest);
  return zip.Build(base);
}

// One shrunk run of 294,528 bytes, its local header and data named by
// `names` central headers: the bomb by overlap.
std::string OneStreamManyNames(uint32_t base, int names) {
  std::string content;
  const std::string data = ShrunkRun('a', 766, &content);
  ZipArchive zip;
  zip.entries.reserve(static_cast<size_t>(names));
  zip.entries.push_back(Shrunk("B00000", data, content));
  const uint32_t crc = Crc32(content);
  for (int i = 1; i < names; ++i) {
    char name[16];
    snprintf(name, sizeof name, "B%05d", i);
    ZipEntry entry = Shrunk(name, "", "");
    entry.local_header_offset = base;
    entry.compressed_size = static_cast<uint32_t>(data.size());
    entry.uncompressed_size = static_cast<uint32_t>(content.size());
    entry.crc32 = crc;
    zip.entries.push_back(entry);
  }
  return zip.Build(base);
}

std::string AllButTheFirstOverlap(int names) {
  std::string shown;
  for (int i = 1; i < names; ++i) {
    char name[16];
    snprintf(name, sizeof name, "B%05d", i);
    shown += Overlapping(name);
  }
  return shown;
}

std::string Escaped(uint32_t sub_code, int widenings) {
  ShrunkWriter writer;
  writer.Code('a');
  for (int i = 0; i < widenings; ++i) writer.Widen();
  writer.Escape(sub_code);
  return writer.Bytes();
}

std::string UnShrinking(const std::string& name) {
  return "UnShrinking: " + name + "  ";
}
std::string Exploding(const std::string& name) {
  return "  Exploding: " + name + "  ";
}
std::string Testing(const std::string& name) {
  return "Testing: " + name + "  " +
         std::string(name.size() < 12 ? 12 - name.size() : 0, ' ');
}
const std::string kInvalidShrunk =
    WarningText(19, "Invalid Shrunk file") + "\r\n";
std::string BadTable(int number) {
  return WarningText(number, "file has bad table") + "\r\n";
}
const std::string kGoodTested = TestingLine("GOOD.TXT");
const Node kGoodFile = {"work/GOOD.TXT", kHello};

// Noise as shrunk data: 300 bytes each, stated as 100,000 so that all of it
// is decoded, a good entry after each.
ZipArchive ShrunkNoise(std::vector<uint32_t> seeds) {
  ZipArchive zip;
  for (uint32_t seed : seeds) {
    zip.entries.push_back(WithSizes(
        Shrunk("NOISE" + std::to_string(seed) + ".BIN", Noise(seed, 300), "?"),
        std::nullopt, 100000));
    zip.entries.push_back(GoodShrunk());
  }
  return zip;
}

// Noise as imploded data, once whole (its first bytes are read as trees) and
// once after good trees, for every combination of dictionary and literal
// tree. The stated size is 1,000 bytes.
ZipArchive ImplodedNoise(std::vector<uint16_t> flag_words) {
  ZipArchive zip;
  for (uint16_t flags : flag_words) {
    const bool literal_tree = flags & 4;
    const std::string tag = std::to_string(flags) + ".BIN";
    zip.entries.push_back(
        WithSizes(Imploded("NOISE" + tag, Noise(100 + flags, 300), flags, "?"),
                  std::nullopt, 1000));
    zip.entries.push_back(GoodImploded(literal_tree));
    zip.entries.push_back(WithSizes(
        Imploded("TREES" + tag,
                 ImplodedWriter(literal_tree).Bytes() + Noise(200 + flags, 300),
                 flags, "?"),
        std::nullopt, 1000));
    zip.entries.push_back(GoodImploded(literal_tree));
  }
  return zip;
}

// What Test mode shows for noise with the given warnings before the CRC
// verdict, and the good entry after it.
std::string NoiseTested(const std::string& name, const std::string& warnings) {
  return Testing(name) + warnings + kCrcFails + "\r\n" + kGoodTested;
}

INSTANTIATE_TEST_SUITE_P(
    Expansion, HostileTest,
    ::testing::Values(
        // Shrunk output, like imploded, stops at the stated size however
        // far the codes go; the CRC check judges what was written.
        HostileCase{"ShrunkRunStatingZero",
                    Zip(Archive({ShrunkRunStating(0), GoodShrunk()})),
                    {},
                    "\r\n" + UnShrinking("RUN.TXT") + kCrcFails + "\r\n" +
                        UnShrinking("GOOD.TXT") + "\r\n" + HasErrors(),
                    1,
                    {{"work/RUN.TXT", ""}, kGoodFile}},
        HostileCase{"ShrunkRunCutToTenBytes",
                    [](uint32_t base) {
                      ZipEntry entry = ShrunkRunStating(10);
                      entry.content = std::string(10, 'a');
                      return Archive({entry, GoodShrunk()}).Build(base);
                    },
                    {},
                    "\r\n" + UnShrinking("RUN.TXT") + "\r\n" +
                        UnShrinking("GOOD.TXT") + "\r\n",
                    0,
                    {{"work/RUN.TXT", std::string(10, 'a')}, kGoodFile}},
        // 65,535 names for one stream: it is decoded once, for the first;
        // the others are refused, in time linear in their number.
        HostileCase{
            "OneStreamUnder65535Names",
            [](uint32_t base) { return OneStreamManyNames(base, 65535); },
            {"-t"},
            "\r\n" + TestingLine("B00000") + AllButTheFirstOverlap(65535),
            1},
        HostileCase{"OneStreamUnderManyNamesExtracted",
                    [](uint32_t base) { return OneStreamManyNames(base, 300); },
                    {},
                    "\r\n" + UnShrinking("B00000") + "\r\n" +
                        AllButTheFirstOverlap(300),
                    1,
                    {{"work/B00000", std::nullopt, 294528}}},
        HostileCase{
            "ShrunkSmallStatingTheLargestSize",
            Zip(Archive({WithSizes(GoodShrunk(), std::nullopt, 0xFFFFFFFFu)})),
            {"-t"},
            "\r\n" + kGoodTested,
            0},
        // Imploded output stops at the stated size however far the data goes.
        HostileCase{
            "ImplodedRunCutToTenBytes",
            Zip(Archive({ImplodedRunStating(10, false), GoodImploded()})),
            {},
            "\r\n" + Exploding("RUN.TXT") + "\r\n" + Exploding("GOOD.TXT") +
                "\r\n",
            0,
            {{"work/RUN.TXT", std::string(10, 'a')}, kGoodFile}},
        HostileCase{
            "ImplodedRunWithLiteralTreeCutToTenBytes",
            Zip(Archive({ImplodedRunStating(10, true), GoodImploded(true)})),
            {"-t"},
            "\r\n" + TestingLine("RUN.TXT") + kGoodTested,
            0},
        HostileCase{"ImplodedRunStatingZero",
                    [](uint32_t base) {
                      ZipEntry entry = ImplodedRunStating(0, false);
                      entry.crc32 = Crc32("a");
                      return Archive({entry, GoodImploded()}).Build(base);
                    },
                    {},
                    "\r\n" + Exploding("RUN.TXT") + kCrcFails + "\r\n" +
                        Exploding("GOOD.TXT") + "\r\n" + HasErrors(),
                    1,
                    {{"work/RUN.TXT", ""}, kGoodFile}},
        HostileCase{"ImplodedSmallStatingTheLargestSize",
                    Zip(Archive({WithSizes(GoodImploded(true), std::nullopt,
                                           0xFFFFFFFFu)})),
                    {},
                    "\r\n" + Exploding("GOOD.TXT") + "\r\n",
                    0,
                    {kGoodFile}},
        // The compressed size runs past the end of the file. Imploded: the
        // bytes after the data decode as more steps, past the stated size.
        HostileCase{
            "ImplodedCompressedSizePastTheEnd",
            Zip(Archive({GoodShrunk(),
                         WithSizes(Imploded("OVER.TXT", ImplodedHello(false), 0,
                                            kHello),
                                   0xFFFFFFFFu, std::nullopt)})),
            {},
            "\r\n" + UnShrinking("GOOD.TXT") + "\r\n" + Exploding("OVER.TXT") +
                "\r\n",
            0,
            {kGoodFile, {"work/OVER.TXT", kHello}}},
        HostileCase{"ShrunkCompressedSizePastTheEnd",
                    ShrunkReadingOnPastItsData,
                    {},
                    "\r\n" + UnShrinking("GOOD.TXT") + "\r\n" +
                        UnShrinking("OVER.TXT") + kInvalidShrunk + kCrcFails +
                        "\r\n" + HasErrors(),
                    1,
                    {kGoodFile, {"work/OVER.TXT", "helloXY"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stated larger than the output, so that decoding reaches the fault.
ZipArchive BadShrunk(const std::string& data, const std::string& content) {
  return Archive(
      {WithSizes(Shrunk("BAD.TXT", data, content), std::nullopt, 100),
       GoodShrunk()});
}

ZipArchive BadImploded(const std::string& data, uint16_t flags) {
  return Archive(
      {Imploded("BAD.TXT", data, flags, "x"), GoodImploded((flags & 4) != 0)});
}

// The shrunk noise that ends with an escape, then the imploded noise with a
// literal tree and an 8K dictionary, each followed by its good entry.
ZipArchive NoiseOfBothMethods() {
  ZipArchive zip = ShrunkNoise({4});
  ZipArchive imploded = ImplodedNoise({6});
  for (ZipEntry& entry : imploded.entries) {
    entry.name = "I" + entry.name;
    zip.entries.push_back(entry);
  }
  return zip;
}

std::string BadTested(const std::string& warning) {
  return "\r\n" + Testing("BAD.TXT") + warning + kCrcFails + "\r\n" +
         kGoodTested + HasErrors();
}

std::string BadTableExtracted(int number) {
  return "\r\n" + Exploding("BAD.TXT") + BadTable(number) + kCrcFails + "\r\n" +
         Exploding("GOOD.TXT") + "\r\n" + HasErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, HostileTest,
    ::testing::Values(
        HostileCase{"ShrunkSubCodeThree",
                    Zip(BadShrunk(Escaped(3, 0), "ab")),
                    {"-t"},
                    BadTested(kInvalidShrunk),
                    1},
        // The output before the escape passes its check; the warning stays.
        HostileCase{"ShrunkCodesWiderThanThirteenBits",
                    Zip(BadShrunk(Escaped(1, 4), "a")),
                    {},
                    "\r\n" + UnShrinking("BAD.TXT") + kInvalidShrunk + "\r\n" +
                        UnShrinking("GOOD.TXT") + "\r\n",
                    1,
                    {{"work/BAD.TXT", "a"}, kGoodFile}},
        // Sixteen lengths where 256 are needed.
        HostileCase{"LiteralTreeTooShort",
                    Zip(BadImploded(std::string("\x00\xFF", 2), 4)),
                    {},
                    BadTableExtracted(1),
                    1,
                    {{"work/BAD.TXT", ""}, kGoodFile}},
        HostileCase{"LiteralTreeCutOffByTheDataEnd",
                    Zip(BadImploded("\x05\x11", 6)),
                    {"-t"},
                    BadTested(BadTable(1)),
                    1},
        HostileCase{"LengthTreeCountOf64",
                    Zip(BadImploded("\x40", 0)),
                    {"-t"},
                    BadTested(BadTable(2)),
                    1},
        HostileCase{
            "DistanceTreeTooShort",
            Zip(BadImploded(UniformTree64() + std::string("\x00\x0F", 2), 2)),
            {},
            BadTableExtracted(2),
            1,
            {{"work/BAD.TXT", ""}, kGoodFile}},
        // Noise: whatever it decodes to fails the CRC check, and the entry
        // after it is decoded as if nothing had gone before.
        HostileCase{"ShrunkNoise",
                    Zip(ShrunkNoise({1, 2, 3, 4})),
                    {"-t"},
                    "\r\n" + NoiseTested("NOISE1.BIN", "") +
                        NoiseTested("NOISE2.BIN", "") +
                        NoiseTested("NOISE3.BIN", "") +
                        NoiseTested("NOISE4.BIN", kInvalidShrunk) + HasErrors(),
                    1},
        HostileCase{"ImplodedNoise",
                    Zip(ImplodedNoise({0, 2, 4, 6})),
                    {"-t"},
                    "\r\n" + NoiseTested("NOISE0.BIN", BadTable(2)) +
                        NoiseTested("TREES0.BIN", "") +
                        NoiseTested("NOISE2.BIN", BadTable(2)) +
                        NoiseTested("TREES2.BIN", "") +
                        NoiseTested("NOISE4.BIN", BadTable(1)) +
                        NoiseTested("TREES4.BIN", "") +
                        NoiseTested("NOISE6.BIN", BadTable(1)) +
                        NoiseTested("TREES6.BIN", "") + HasErrors(),
                    1},
        // Extracted, noise leaves what it decodes to: imploded, the stated
        // 1,000 bytes (the noise goes on for far more).
        HostileCase{"NoiseExtracted",
                    Zip(NoiseOfBothMethods()),
                    {"-o"},
                    "\r\n" + UnShrinking("NOISE4.BIN") + kInvalidShrunk +
                        kCrcFails + "\r\n" + UnShrinking("GOOD.TXT") + "\r\n" +
                        Exploding("INOISE6.BIN") + BadTable(1) + kCrcFails +
                        "\r\n" + Exploding("IGOOD.TXT") + "\r\n" +
                        Exploding("ITREES6.BIN") + kCrcFails + "\r\n" +
                        Exploding("IGOOD.TXT") + "\r\n" + HasErrors(),
                    1,
                    {{"work/NOISE4.BIN"},
                     kGoodFile,
                     {"work/INOISE6.BIN", ""},
                     {"work/ITREES6.BIN", std::nullopt, 1000},
                     {"work/IGOOD.TXT", kHello}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
