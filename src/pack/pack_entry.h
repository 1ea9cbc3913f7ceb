// Packs one entry: a first run over its bytes takes the CRC-32 and measures
// every method the settings allow, a second run writes the smallest. Entries
// copied from another archive pass through unchanged.
//
// An EntryPacker keeps its match finder and tables from entry to entry. An
// entry can be packed straight into the archive (its bytes read twice, so
// that memory stays bounded whatever its size) or, when it is small, into
// memory, which lets several packers work at once; both give the same bytes.
// Allowed a second thread, a packer measures a large entry's shrinking on it
// beside the imploding; the bytes are again the same.
#ifndef VORDEX_PACK_PACK_ENTRY_H_
#define VORDEX_PACK_PACK_ENTRY_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compress/implode.h"
#include "compress/implode_levels.h"
#include "compress/shrink.h"
#include "pack/byte_source.h"
#include "pack/zip_writer.h"

namespace pack {

class ShrinkThread;

enum class Method { kBest, kImplode, kShrink, kStore };

struct PackSettings {
  Method method = Method::kBest;
  int level = compress::kDefaultLevel;  // 1 to 9
};

struct PackItem {
  // Name, time, date, attributes; the method, flags, sizes and CRC of a
  // copied entry. The rest is filled in by the packer.
  EntryHeader header;
  std::unique_ptr<ByteSource> source;
  // The source holds the entry's compressed bytes, to be copied as they are.
  bool copy_as_is = false;
  // Checked against the data of a stored entry that is copied.
  bool check_crc = false;
  std::string origin;  // the path or archive entry shown in messages
  uint64_t size_hint =
      0;  // the expected size: for the effort and the progress line
};

struct PackResult {
  uint16_t method = 0;
  uint64_t uncompressed_size = 0;
  uint64_t compressed_size = 0;
};

// An entry packed in memory: its header complete, and its data.
struct PackedEntry {
  EntryHeader header;
  std::vector<uint8_t> data;
};

// Called now and then with the work done of `total` (both runs count) and,
// while the entry is written, the bytes read and written so far for the
// ratio (both 0 before). May be empty.
using ProgressFunction = std::function<void(uint64_t done, uint64_t total,
                                            uint64_t read, uint64_t written)>;

class EntryPacker {
 public:
  // `threads`: how many threads the packing of one entry may use (above 1,
  // two).
  explicit EntryPacker(const PackSettings& settings, int threads = 1);
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // Packs the entry into the archive. False with `error` set when it
  // cannot be packed.
  [[nodiscard]] bool Pack(PackItem& item, ArchiveWriter& writer,
                          const ProgressFunction& progress, PackResult* result,
                          std::string* error);

  enum class MemoryResult { kPacked, kTooLarge, kFailed };
  // Packs an entry that is not copied as it is into `out`, when its data
  // holds at most `limit` bytes; kTooLarge leaves it for Pack, kFailed sets
  // `error`.
  [[nodiscard]] MemoryResult PackToMemory(PackItem& item, uint64_t limit,
                                          PackedEntry* out, std::string* error);

 private:
  struct Choice;
  // The first run's measurements, fed as the entry's bytes arrive.
  struct Analysis {
    compress::ImplodeEffort effort;
    std::unique_ptr<compress::ShrinkRace> shrink;
    std::unique_ptr<compress::ImplodeAnalyzer> implode;
    void Feed(const uint8_t* data, size_t size);
  };
  Analysis StartAnalysis(uint64_t expected_size);
  // Ends the measuring and chooses; `kept` holds the data when it was kept.
  // With `beside`, the shrinking was fed to it instead, and it is finished
  // here.
  void FinishAnalysis(Analysis* analysis, ShrinkThread* beside,
                      const uint8_t* kept, uint64_t size, Choice* choice);
  static void FillHeader(const Choice& choice, uint32_t crc, uint64_t size,
                         EntryHeader* header);
  // What the first run found out: the method to write, and with what.
  void Measure(const uint8_t* kept, uint64_t size, compress::ShrinkRace* shrink,
               compress::ImplodeAnalyzer* implode, Choice* choice);
  void Encode(const Choice& choice, const compress::ImplodeEffort& effort,
              compress::BitWriter* bits,
              std::unique_ptr<compress::ShrinkEncoder>* shrinker,
              std::unique_ptr<compress::ImplodeEncoder>* imploder);

  PackSettings settings_;
  int threads_;
  compress::ImplodeWorkspace implode_workspace_;
  compress::ShrinkWorkspace shrink_workspace_;
};

}  // namespace pack

#endif  // VORDEX_PACK_PACK_ENTRY_H_
