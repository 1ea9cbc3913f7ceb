// Streams decoded by the independent decoders that the developers' guide
// names, where they are installed: each stream goes into a one-entry ZIP,
// the tool extracts it to its standard output, and the bytes must be the
// content the stream encodes. This keeps our decoders and our test encoders
// from merely agreeing with each other.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>

#include "decompress/explode.h"
#include "reference_decoders.h"
#include "stream_encoders.h"
#include "test_support.h"

namespace decompress_test {
namespace {

// For method 1 the flags are 0; for method 6 they carry the dictionary and tree choices, which the
// decoder can't learn from the data itself.
struct Stream {
  std::string name;
  uint16_t method;
  uint16_t flags;
  Bytes data;
  Bytes content;
};

// Seven contents, each shrunk three ways and imploded eight ways, give 77 streams. The fixed seed
// makes them the same on each run, so a failing name can be reproduced.
std::vector<Stream> Streams() {
  std::vector<Stream> streams;
  std::mt19937 rng(21);
  std::vector<Bytes> contents;
  for (int i = 0; i < 6; ++i) {
    Bytes c(1 + rng() % 120000);
    // An alphabet of 1 yields only zero bytes; the largest, 255, yields 0 to 254.
    const uint32_t alphabet = 1 + rng() % 255;
    size_t at = 0;
    while (at < c.size()) {
      if (at > 300 && rng() % 3 == 0) {  // repeats, near and far
        const size_t distance = 1 + rng() % std::min<size_t>(at, 9000);
        const size_t length = std::min<size_t>(c.size() - at, 1 + rng() % 400);
        // Copying byte by byte lets a repeat overlap its source: at distance 1, every copied byte
        // equals the one before it.
        for (size_t k = 0; k < length; ++k, ++at) c[at] = c[at - distance];
      } else {
        c[at++] = static_cast<uint8_t>(rng() % alphabet);
      }
    }
    contents.push_back(c);
  }
  // A long run of zeros brings out codes defined by their own use, matches of the greatest length
  // and, where allowed, matches into the zero history.
  contents.push_back(Bytes(70000, 0));
  for (size_t i = 0; i < contents.size(); ++i) {
    const Bytes& c = contents[i];
    for (uint32_t clear_every : {0u, 3u, 500u}) {
      ShrinkOptions o;
      o.clear_every = clear_every;
      o.clear_only_when_full = true;
      streams.push_back({"shrunk " + std::to_string(i) + " clear " +
                             std::to_string(clear_every),
                         1, 0, Shrink(c, o), c});
    }
    for (int kind = 0; kind < 8; ++kind) {
      ImplodeOptions o;
      // The three bits of kind cover every combination: kind 5 is a large dictionary with zero
      // history and no literal tree.
      o.large_dictionary = kind & 1;
      o.literal_tree = kind & 2;
      o.use_zero_history = kind & 4;
      streams.push_back(
          {"imploded " + std::to_string(i) + " kind " + std::to_string(kind), 6,
           ImplodeFlags(o), Implode(c, o), c});
    }
  }
  return streams;
}

TEST(IndependentDecoders, AgreeOnEncodedStreams) {
  const std::vector<const IndependentDecoder*> tools =
      InstalledIndependentDecoders();
  if (tools.empty()) GTEST_SKIP() << "no independent decoder installed";
  // mkdtemp fills in the X's in place and returns a pointer into pattern, so the string must
  // outlive every use of directory.
  std::string pattern = testing::TempDir() + "vordex-decompress-XXXXXX";
  char* directory = mkdtemp(pattern.data());
  ASSERT_NE(directory, nullptr);
  const std::string zip_path = std::string(directory) + "/stream.zip";
  for (const Stream& s : Streams()) {
    SCOPED_TRACE(s.name);
    // Our decoder first.
    const Decoded ours =
        s.method == 1 ? RunUnshrink(s.data)
                      : RunExplode(s.data, s.flags,
                                   static_cast<uint32_t>(s.content.size()));
    ASSERT_TRUE(ours.bytes == s.content);
    const Bytes zip = MakeZip("DATA.BIN", s.method, s.flags, s.data, s.content);
    FILE* f = fopen(zip_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(zip.data(), 1, zip.size(), f);
    // Closing flushes the buffered bytes, so the tools that open the path next see the whole
    // archive.
    fclose(f);
    for (const IndependentDecoder* tool : tools) {
      Bytes theirs;
      EXPECT_TRUE(ExtractWith(*tool, zip_path, &theirs)) << tool->program;
      EXPECT_TRUE(theirs == s.content) << tool->program;
    }
  }
  // rmdir removes only an empty directory, so the archive has to go first.
  unlink(zip_path.c_str());
  rmdir(directory);
  if (tools.size() < 2) {
    printf("note: only %zu of 2 independent decoders are installed\n",
           tools.size());
  }
}

}  // namespace
}  // namespace decompress_test
