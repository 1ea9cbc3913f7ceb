#include "pack/pack_all.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pack {
namespace {

// How many entries past the one being written may be packed ahead, per
// worker: enough to keep every worker busy while a large entry is written,
// few enough that the entries held in memory stay a few megabytes.
constexpr size_t kAheadPerWorker = 4;

struct Slot {
  bool done = false;
  EntryPacker::MemoryResult result = EntryPacker::MemoryResult::kFailed;
  PackedEntry packed;
  std::string error;
};

class Workers {
 public:
  Workers(std::vector<PackItem>& items, const PackSettings& settings, int count)
      : items_(items), slots_(items.size()) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, settings] { Run(settings); });
    }
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Submit(size_t index) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(index);
    }
    work_ready_.notify_one();
  }

  // Waits for the entry at `index` and hands over its slot.
  Slot Take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    slot_done_.wait(lock, [&] { return slots_[index].done; });
    Slot slot = std::move(slots_[index]);
    slots_[index] = Slot();
    return slot;
  }

 private:
  void Run(const PackSettings& settings) {
    EntryPacker packer(settings);
    for (;;) {
      size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        index = queue_.front();
        queue_.pop_front();
      }
      Slot slot;
      slot.result = packer.PackToMemory(items_[index], kParallelEntryLimit,
                                        &slot.packed, &slot.error);
      slot.done = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[index] = std::move(slot);
      }
      slot_done_.notify_all();
    }
  }

  std::vector<PackItem>& items_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable slot_done_;
  std::deque<size_t> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

bool PackHere(EntryPacker& packer, PackItem& item, ArchiveWriter& writer,
              Progress& progress, PackTotals* totals, std::string* error) {
  progress.Start(item.header.name, item.size_hint);
  PackResult result;
  bool packed = packer.Pack(
      item, writer,
      [&](uint64_t done, uint64_t total, uint64_t, uint64_t) {
        progress.Update(done, total);
      },
      &result, error);
  if (!packed) return false;
  progress.Written(item.header.name, result.uncompressed_size, result.method,
                   result.compressed_size);
  totals->uncompressed += result.uncompressed_size;
  totals->packed += result.compressed_size;
  return true;
}

bool WritePacked(const PackedEntry& entry, ArchiveWriter& writer,
                 Progress& progress, PackTotals* totals, std::string* error) {
  if (!writer.BeginEntry(entry.header) ||
      !writer.Write(entry.data.data(), entry.data.size()) ||
      !writer.EndEntry()) {
    *error = writer.error();
    return false;
  }
  totals->uncompressed += entry.header.uncompressed_size;
  totals->packed += entry.header.compressed_size;
  progress.Written(entry.header.name, entry.header.uncompressed_size,
                   entry.header.method, entry.header.compressed_size);
  return true;
}

}  // namespace

int DefaultThreadCount() {
  unsigned count = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(count, 1u, 16u));
}

bool PackAll(std::vector<PackItem>& items, const PackSettings& settings,
             int threads, ArchiveWriter& writer, Progress& progress,
             PackTotals* totals, std::string* error) {
  // Given before the count below can drop to one: a single large file has
  // no small entries for workers, yet its measurements can share two threads.
  EntryPacker here(settings, threads);
  auto ahead = [&](size_t i) {
    return !items[i].copy_as_is && items[i].size_hint <= kParallelEntryLimit;
  };
  // A worker costs its own match finder and tables: no more of them than
  // there are entries for them.
  size_t small = 0;
  for (size_t i = 0; i < items.size(); ++i) small += ahead(i);
  if (small < 2) threads = 1;
  if (threads <= 1) {
    for (PackItem& item : items) {
      if (!PackHere(here, item, writer, progress, totals, error)) return false;
      item.source.reset();
    }
    return true;
  }
  int workers_count =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), small));
  Workers workers(items, settings, workers_count);
  size_t window = kAheadPerWorker * static_cast<size_t>(workers_count);
  size_t submitted = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    for (; submitted < items.size() && submitted < i + window; ++submitted) {
      if (ahead(submitted)) workers.Submit(submitted);
    }
    PackItem& item = items[i];
    if (!ahead(i)) {
      if (!PackHere(here, item, writer, progress, totals, error)) return false;
      item.source.reset();
      continue;
    }
    Slot slot = workers.Take(i);
    switch (slot.result) {
      case EntryPacker::MemoryResult::kPacked:
        if (!WritePacked(slot.packed, writer, progress, totals, error))
          return false;
        break;
      case EntryPacker::MemoryResult::kTooLarge:
        // Grown since it was listed: packed here, straight into the archive.
        if (!PackHere(here, item, writer, progress, totals, error))
          return false;
        break;
      case EntryPacker::MemoryResult::kFailed:
        *error = slot.error;
        return false;
    }
    item.source.reset();
  }
  return true;
}

}  // namespace pack
