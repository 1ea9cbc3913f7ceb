#include "pack/pack_entry.h"

#include <vector>

#include "archive/entry_record.h"
#include "extract/crc32.h"
#include "pack/shrink.h"

namespace pack {
namespace {

constexpr size_t kChunk = 1 << 20;
// Entries up to this size are kept from the first run for the second, which
// then cannot see a file that changes in between.
constexpr uint64_t kKeptInMemory = 64ull << 20;

std::vector<ImplodeVariant> AllVariants() {
  return {{false, false}, {false, true}, {true, false}, {true, true}};
}

bool CopyAsIs(PackItem& item, ArchiveWriter& writer, const ProgressFunction& progress,
              PackResult* result, std::string* error) {
  ByteSource& source = *item.source;
  if (!writer.BeginEntry(item.header)) return (*error = writer.error(), false);
  if (!source.Open()) return (*error = source.error(), false);
  std::vector<uint8_t> buffer(kChunk);
  uint32_t crc = extract::kCrcPreset;
  uint64_t copied = 0;
  for (;;) {
    size_t n;
    if (!source.Read(buffer.data(), buffer.size(), &n)) return (*error = source.error(), false);
    if (n == 0) break;
    if (item.check_crc) crc = extract::UpdateCrc(crc, buffer.data(), n);
    if (!writer.Write(buffer.data(), n)) return (*error = writer.error(), false);
    copied += n;
    if (progress) progress(copied, item.header.compressed_size, 0, 0);
  }
  source.Close();
  if (item.check_crc && ~crc != item.header.crc32) {
    *error = item.origin + ": its data fails the CRC check; the archive is damaged";
    return false;
  }
  if (!writer.EndEntry()) return (*error = writer.error(), false);
  result->method = item.header.method;
  result->uncompressed_size = item.header.uncompressed_size;
  result->compressed_size = item.header.compressed_size;
  return true;
}

}  // namespace

bool PackEntry(PackItem& item, const PackSettings& settings, ArchiveWriter& writer,
               const ProgressFunction& progress, PackResult* result, std::string* error) {
  if (item.copy_as_is) return CopyAsIs(item, writer, progress, result, error);

  bool try_store = settings.method == Method::kBest || settings.method == Method::kStore;
  bool try_shrink = settings.method == Method::kBest || settings.method == Method::kShrink;
  bool try_implode = settings.method == Method::kBest || settings.method == Method::kImplode;
  uint64_t total_work = 2 * item.size_hint;

  // First run: CRC, size, and the size of every candidate method.
  std::unique_ptr<ShrinkEncoder> shrink_counter;
  if (try_shrink) shrink_counter = std::make_unique<ShrinkEncoder>(nullptr);
  std::unique_ptr<ImplodeAnalyzer> analyzer;
  if (try_implode) analyzer = std::make_unique<ImplodeAnalyzer>(AllVariants(), settings.effort);
  ByteSource& source = *item.source;
  if (!source.Open()) return (*error = source.error(), false);
  std::vector<uint8_t> buffer(kChunk);
  std::vector<uint8_t> kept;
  bool keeping = true;
  uint32_t crc = extract::kCrcPreset;
  uint64_t size = 0;
  for (;;) {
    size_t n;
    if (!source.Read(buffer.data(), buffer.size(), &n)) return (*error = source.error(), false);
    if (n == 0) break;
    size += n;
    if (size > kMaxEntrySize) {
      *error = item.origin + ": 4 GiB or more; the format has no room for it";
      return false;
    }
    crc = extract::UpdateCrc(crc, buffer.data(), n);
    if (keeping && size <= kKeptInMemory) {
      kept.insert(kept.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    } else if (keeping) {
      keeping = false;
      std::vector<uint8_t>().swap(kept);
    }
    if (shrink_counter) shrink_counter->Feed(buffer.data(), n);
    if (analyzer) analyzer->Feed(buffer.data(), n);
    if (progress) progress(size, std::max(total_work, 2 * size), 0, 0);
  }
  source.Close();
  crc = ~crc;
  if (shrink_counter) shrink_counter->Finish();
  if (analyzer) analyzer->Finish();

  // The smallest wins; on a tie the simpler method. An empty file is always
  // stored: there is nothing to compress.
  uint16_t method = archive::kMethodStored;
  uint64_t packed = size;
  int plan_index = -1;
  bool have = try_store || size == 0;
  if (size > 0) {
    if (try_shrink) {
      uint64_t shrunk = (shrink_counter->bit_count() + 7) / 8;
      if (!have || shrunk < packed) {
        method = archive::kMethodShrunk;
        packed = shrunk;
        have = true;
      }
    }
    if (try_implode) {
      for (size_t i = 0; i < analyzer->variant_count(); ++i) {
        uint64_t imploded = analyzer->plan(i).compressed_size;
        if (!have || imploded < packed) {
          method = archive::kMethodImploded;
          packed = imploded;
          plan_index = static_cast<int>(i);
          have = true;
        }
      }
    }
  }
  shrink_counter.reset();

  EntryHeader& header = item.header;
  header.method = method;
  header.flags = static_cast<uint16_t>(header.flags & 0x0800);  // only the UTF-8 name mark
  if (plan_index >= 0) header.flags |= analyzer->plan(static_cast<size_t>(plan_index)).variant.Flags();
  header.crc32 = crc;
  header.uncompressed_size = size;
  header.compressed_size = packed;
  if (!writer.BeginEntry(header)) return (*error = writer.error(), false);
  uint64_t data_start = writer.position();

  // Second run: write the chosen method.
  std::unique_ptr<ByteSource> memory;
  ByteSource* again = &source;
  if (keeping) {
    memory = MemorySource(std::move(kept));
    again = memory.get();
  }
  if (!again->Open()) return (*error = again->error(), false);
  BitWriter bits(&writer);
  std::unique_ptr<ShrinkEncoder> shrinker;
  std::unique_ptr<ImplodeEncoder> imploder;
  if (method == archive::kMethodShrunk) shrinker = std::make_unique<ShrinkEncoder>(&bits);
  if (method == archive::kMethodImploded) {
    imploder = std::make_unique<ImplodeEncoder>(analyzer->plan(static_cast<size_t>(plan_index)),
                                                settings.effort, &bits);
  }
  analyzer.reset();
  uint32_t crc_again = extract::kCrcPreset;
  uint64_t size_again = 0;
  for (;;) {
    size_t n;
    if (!again->Read(buffer.data(), buffer.size(), &n)) return (*error = again->error(), false);
    if (n == 0) break;
    size_again += n;
    if (size_again > size) break;
    crc_again = extract::UpdateCrc(crc_again, buffer.data(), n);
    if (shrinker) {
      shrinker->Feed(buffer.data(), n);
    } else if (imploder) {
      imploder->Feed(buffer.data(), n);
    } else if (!writer.Write(buffer.data(), n)) {
      return (*error = writer.error(), false);
    }
    if (progress) {
      progress(size + size_again, std::max(total_work, 2 * size), size_again,
               writer.position() - data_start);
    }
  }
  again->Close();
  if (size_again != size || ~crc_again != crc) {
    *error = item.origin + ": it changed while it was being packed";
    return false;
  }
  if (shrinker) shrinker->Finish();
  if (imploder) imploder->Finish();
  if (method != archive::kMethodStored && !bits.Finish()) return (*error = writer.error(), false);
  if (!writer.EndEntry()) return (*error = writer.error(), false);
  result->method = method;
  result->uncompressed_size = size;
  result->compressed_size = packed;
  return true;
}

}  // namespace pack
