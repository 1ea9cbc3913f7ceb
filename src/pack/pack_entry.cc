#include "pack/pack_entry.h"

#include <vector>

#include "compress/implode_levels.h"
#include "pack/shrink_thread.h"
#include "zip/crc32.h"
#include "zip/entry_record.h"

namespace pack {
namespace {

constexpr size_t kChunk = 1 << 20;
// Entries up to this size are kept from the first run for the second, which
// then cannot see a file that changes in between.
constexpr uint64_t kKeptInMemory = 64ull << 20;
// Shrinking is raced with every policy only when the quick one (the longest
// match, which the race starts with) comes within this share of the best
// implode size (1/4): the other policies gain up to a tenth over it on
// everything measured, and elsewhere imploding wins by far.
constexpr uint64_t kShrinkCloseShare = 4;
// From this expected size on, an entry's shrinking is measured on a thread
// of its own when a second is allowed; below it, starting the thread would
// cost more than it saves.
constexpr uint64_t kShrinkBesideFrom = 1 << 16;

std::vector<compress::ImplodeVariant> AllVariants() {
  return {{false, false}, {false, true}, {true, false}, {true, true}};
}

bool CopyAsIs(PackItem& item, ArchiveWriter& writer,
              const ProgressFunction& progress, PackResult* result,
              std::string* error) {
  ByteSource& source = *item.source;
  if (!writer.BeginEntry(item.header)) return (*error = writer.error(), false);
  if (!source.Open()) return (*error = source.error(), false);
  std::vector<uint8_t> buffer(kChunk);
  uint32_t crc = zip::kCrcPreset;
  uint64_t copied = 0;
  for (;;) {
    size_t n;
    if (!source.Read(buffer.data(), buffer.size(), &n))
      return (*error = source.error(), false);
    if (n == 0) break;
    if (item.check_crc) crc = zip::UpdateCrc(crc, buffer.data(), n);
    if (!writer.Write(buffer.data(), n))
      return (*error = writer.error(), false);
    copied += n;
    if (progress) progress(copied, item.header.compressed_size, 0, 0);
  }
  source.Close();
  if (item.check_crc && ~crc != item.header.crc32) {
    *error =
        item.origin + ": its data fails the CRC check; the archive is damaged";
    return false;
  }
  if (!writer.EndEntry()) return (*error = writer.error(), false);
  result->method = item.header.method;
  result->uncompressed_size = item.header.uncompressed_size;
  result->compressed_size = item.header.compressed_size;
  return true;
}

}  // namespace

struct EntryPacker::Choice {
  uint16_t method = zip::kMethodStored;
  uint64_t packed = 0;
  compress::ImplodePlan plan;
  compress::ShrinkPolicy policy;
  // The shrunk stream itself, when the measuring kept it.
  std::vector<uint8_t> shrunk;
  // Whether the data needs another run over the input to be written.
  bool NeedsInput() const {
    return method == zip::kMethodStored ||
           (method == zip::kMethodShrunk && shrunk.empty()) ||
           (method == zip::kMethodImploded && !plan.tokens);
  }
};

EntryPacker::EntryPacker(const PackSettings& settings, int threads)
    : settings_(settings), threads_(threads) {}
EntryPacker::~EntryPacker() = default;

// The smallest wins; on a tie the simpler method. An empty entry is always
// stored: there is nothing to compress. `kept` holds the data when it was
// kept, for a race of the shrink policies after the quick one came close.
void EntryPacker::Measure(const uint8_t* kept, uint64_t size,
                          compress::ShrinkRace* shrink,
                          compress::ImplodeAnalyzer* implode, Choice* choice) {
  Method method = settings_.method;
  choice->method = zip::kMethodStored;
  choice->packed = size;
  bool have = method == Method::kBest || method == Method::kStore || size == 0;
  if (size == 0) return;
  uint64_t imploded = UINT64_MAX;
  size_t plan_index = 0;
  if (implode) {
    for (size_t i = 0; i < implode->variant_count(); ++i) {
      if (implode->plan(i).compressed_size < imploded) {
        imploded = implode->plan(i).compressed_size;
        plan_index = i;
      }
    }
  }
  if (shrink) {
    uint64_t shrunk = (shrink->best_bits() + 7) / 8;
    choice->policy = shrink->best_policy();
    std::unique_ptr<compress::ShrinkRace> race;
    if (method == Method::kBest && kept != nullptr &&
        shrunk - shrunk / kShrinkCloseShare <= imploded) {
      race = std::make_unique<compress::ShrinkRace>(
          compress::ShrinkRace::AllPolicies(), &shrink_workspace_, true);
      race->Feed(kept, static_cast<size_t>(size));
      race->Finish();
      if (race->best_bits() < shrink->best_bits()) {
        shrunk = (race->best_bits() + 7) / 8;
        choice->policy = race->best_policy();
        shrink = race.get();
      }
    }
    if (!have || shrunk < choice->packed) {
      choice->method = zip::kMethodShrunk;
      choice->packed = shrunk;
      choice->shrunk = shrink->TakeBestOutput();
      if (choice->shrunk.size() != shrunk) choice->shrunk.clear();
      have = true;
    }
  }
  if (implode && (!have || imploded < choice->packed)) {
    choice->method = zip::kMethodImploded;
    choice->packed = imploded;
    choice->plan = implode->plan(plan_index);
    choice->shrunk.clear();
  }
}

void EntryPacker::Encode(const Choice& choice,
                         const compress::ImplodeEffort& effort,
                         compress::BitWriter* bits,
                         std::unique_ptr<compress::ShrinkEncoder>* shrinker,
                         std::unique_ptr<compress::ImplodeEncoder>* imploder) {
  if (choice.method == zip::kMethodShrunk) {
    *shrinker = std::make_unique<compress::ShrinkEncoder>(
        bits, choice.policy, shrink_workspace_.tables(0));
  } else if (choice.method == zip::kMethodImploded) {
    *imploder = std::make_unique<compress::ImplodeEncoder>(
        choice.plan, effort, bits, &implode_workspace_);
  }
}

EntryPacker::Analysis EntryPacker::StartAnalysis(uint64_t expected_size) {
  Method method = settings_.method;
  Analysis analysis;
  analysis.effort = compress::EffortForEntry(settings_.level, expected_size);
  // Best packing measures one quick shrink policy; asked for shrinking, every
  // policy races, and a small entry's winning stream is kept for writing.
  if (method == Method::kBest || method == Method::kShrink) {
    analysis.shrink = std::make_unique<compress::ShrinkRace>(
        method == Method::kShrink ? compress::ShrinkRace::AllPolicies()
                                  : std::vector<compress::ShrinkPolicy>{{}},
        &shrink_workspace_,
        method == Method::kShrink && expected_size <= kKeptInMemory);
  }
  if (method == Method::kBest || method == Method::kImplode) {
    analysis.implode = std::make_unique<compress::ImplodeAnalyzer>(
        AllVariants(), analysis.effort, &implode_workspace_);
  }
  return analysis;
}

void EntryPacker::Analysis::Feed(const uint8_t* data, size_t size) {
  if (shrink) shrink->Feed(data, size);
  if (implode) implode->Feed(data, size);
}

void EntryPacker::FinishAnalysis(Analysis* analysis, ShrinkThread* beside,
                                 const uint8_t* kept, uint64_t size,
                                 Choice* choice) {
  if (beside) {
    // The thread may still be on the last pieces: they overlap the end of
    // the imploding.
    analysis->implode->Finish();
    beside->Finish();
  } else {
    if (analysis->shrink) analysis->shrink->Finish();
    if (analysis->implode) analysis->implode->Finish();
  }
  Measure(kept, size, analysis->shrink.get(), analysis->implode.get(), choice);
  analysis->shrink.reset();
  analysis->implode.reset();
}

void EntryPacker::FillHeader(const Choice& choice, uint32_t crc, uint64_t size,
                             EntryHeader* header) {
  header->method = choice.method;
  // Of what the item brought, only the name's UTF-8 mark stays.
  header->flags = static_cast<uint16_t>(header->flags & zip::kFlagUtf8Name);
  if (choice.method == zip::kMethodImploded)
    header->flags |= choice.plan.variant.Flags();
  header->crc32 = crc;
  header->uncompressed_size = size;
  header->compressed_size = choice.packed;
}

bool EntryPacker::Pack(PackItem& item, ArchiveWriter& writer,
                       const ProgressFunction& progress, PackResult* result,
                       std::string* error) {
  if (item.copy_as_is) return CopyAsIs(item, writer, progress, result, error);
  uint64_t total_work = 2 * item.size_hint;

  // First run: CRC, size, and the size of every candidate method.
  Analysis analysis = StartAnalysis(item.size_hint);
  ByteSource& source = *item.source;
  if (!source.Open()) return (*error = source.error(), false);
  // Declared after the analysis, so that on every way out the thread has
  // stopped before the race it feeds is gone.
  std::unique_ptr<ShrinkThread> beside;
  if (threads_ > 1 && analysis.shrink && analysis.implode &&
      item.size_hint >= kShrinkBesideFrom) {
    beside = ShrinkThread::Start(analysis.shrink.get(), kChunk);
  }
  std::vector<uint8_t> buffer(beside ? 0 : kChunk);
  std::vector<uint8_t> kept;
  bool keeping = true;
  uint32_t crc = zip::kCrcPreset;
  uint64_t size = 0;
  for (;;) {
    uint8_t* piece = beside ? beside->NextPiece() : buffer.data();
    size_t n;
    if (!source.Read(piece, kChunk, &n))
      return (*error = source.error(), false);
    if (n == 0) break;
    size += n;
    if (size > kMaxEntrySize) {
      *error = item.origin + ": 4 GiB or more; the format has no room for it";
      return false;
    }
    crc = zip::UpdateCrc(crc, piece, n);
    if (keeping && size <= kKeptInMemory) {
      kept.insert(kept.end(), piece, piece + n);
    } else if (keeping) {
      keeping = false;
      std::vector<uint8_t>().swap(kept);
    }
    if (beside) {
      beside->Hand(n);
      analysis.implode->Feed(piece, n);
    } else {
      analysis.Feed(piece, n);
    }
    if (progress) progress(size, std::max(total_work, 2 * size), 0, 0);
  }
  source.Close();
  crc = ~crc;
  Choice choice;
  FinishAnalysis(&analysis, beside.get(), keeping ? kept.data() : nullptr, size,
                 &choice);
  beside.reset();

  FillHeader(choice, crc, size, &item.header);
  if (!writer.BeginEntry(item.header)) return (*error = writer.error(), false);
  uint64_t data_start = writer.position();
  result->method = choice.method;
  result->uncompressed_size = size;
  result->compressed_size = choice.packed;

  // What the first run already made is written without another.
  if (!choice.NeedsInput()) {
    compress::BitWriter bits(&writer);
    if (choice.method == zip::kMethodShrunk) {
      if (!writer.Write(choice.shrunk.data(), choice.shrunk.size()))
        return (*error = writer.error(), false);
    } else {
      compress::ImplodeEncoder imploder(choice.plan, analysis.effort, &bits,
                                        &implode_workspace_);
      imploder.Finish();
      if (!bits.Finish()) return (*error = writer.error(), false);
    }
    if (!writer.EndEntry()) return (*error = writer.error(), false);
    return true;
  }

  // Second run: write the chosen method.
  std::unique_ptr<ByteSource> memory;
  ByteSource* again = &source;
  if (keeping) {
    memory = MemorySource(std::move(kept));
    again = memory.get();
  }
  if (!again->Open()) return (*error = again->error(), false);
  buffer.resize(kChunk);
  compress::BitWriter bits(&writer);
  std::unique_ptr<compress::ShrinkEncoder> shrinker;
  std::unique_ptr<compress::ImplodeEncoder> imploder;
  Encode(choice, analysis.effort, &bits, &shrinker, &imploder);
  uint32_t crc_again = zip::kCrcPreset;
  uint64_t size_again = 0;
  for (;;) {
    size_t n;
    if (!again->Read(buffer.data(), buffer.size(), &n))
      return (*error = again->error(), false);
    if (n == 0) break;
    size_again += n;
    if (size_again > size) break;
    crc_again = zip::UpdateCrc(crc_again, buffer.data(), n);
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
  if (choice.method != zip::kMethodStored && !bits.Finish()) {
    return (*error = writer.error(), false);
  }
  if (!writer.EndEntry()) return (*error = writer.error(), false);
  return true;
}

EntryPacker::MemoryResult EntryPacker::PackToMemory(PackItem& item,
                                                    uint64_t limit,
                                                    PackedEntry* out,
                                                    std::string* error) {
  ByteSource& source = *item.source;
  if (!source.Open()) return (*error = source.error(), MemoryResult::kFailed);
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(std::min(item.size_hint, limit)) + 1);
  uint8_t block[1 << 16];
  for (;;) {
    size_t n;
    if (!source.Read(block, sizeof(block), &n))
      return (*error = source.error(), MemoryResult::kFailed);
    if (n == 0) break;
    if (data.size() + n > limit) {
      source.Close();
      return MemoryResult::kTooLarge;
    }
    data.insert(data.end(), block, block + n);
  }
  source.Close();

  Analysis analysis = StartAnalysis(item.size_hint);
  analysis.Feed(data.data(), data.size());
  Choice choice;
  FinishAnalysis(&analysis, nullptr, data.data(), data.size(), &choice);
  out->header = item.header;
  FillHeader(choice, ~zip::UpdateCrc(zip::kCrcPreset, data.data(), data.size()),
             data.size(), &out->header);
  out->data.clear();
  if (choice.method == zip::kMethodStored) {
    out->data = std::move(data);
    return MemoryResult::kPacked;
  }
  if (choice.method == zip::kMethodShrunk && !choice.shrunk.empty()) {
    out->data = std::move(choice.shrunk);
    return MemoryResult::kPacked;
  }
  compress::VectorSink sink;
  sink.bytes.reserve(static_cast<size_t>(choice.packed));
  compress::BitWriter bits(&sink);
  std::unique_ptr<compress::ShrinkEncoder> shrinker;
  std::unique_ptr<compress::ImplodeEncoder> imploder;
  Encode(choice, analysis.effort, &bits, &shrinker, &imploder);
  if (shrinker) {
    shrinker->Feed(data.data(), data.size());
    shrinker->Finish();
  } else {
    if (!choice.plan.tokens) imploder->Feed(data.data(), data.size());
    imploder->Finish();
  }
  if (!bits.Finish() || sink.bytes.size() != choice.packed) {
    *error = item.origin + ": the packed size differs from the measured one";
    return MemoryResult::kFailed;
  }
  out->data = std::move(sink.bytes);
  return MemoryResult::kPacked;
}

}  // namespace pack
