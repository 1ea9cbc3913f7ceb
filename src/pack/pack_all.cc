#include "pack/pack_all.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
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
  // What the packing threw (memory running out), for the calling thread to
  // throw in its turn.
  std::exception_ptr failure;
};

class Workers {
 public:
  // Starts as many of `count` threads as the system lets it; started()
  // tells how many.
  Workers(std::vector<PackItem>& items, const PackSettings& settings, int count)
      : items_(items), slots_(items.size()) {
    threads_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // Fewer threads than asked only make the run slower: the archive is
      // the same whatever their number.
      try {
        threads_.emplace_back([this, settings] { Run(settings); });
      } catch (const std::system_error&) {
        break;
      }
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

  int started() const { return static_cast<int>(threads_.size()); }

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
    // Made at the first entry, so that what its making throws belongs to
    // an entry too.
    std::unique_ptr<EntryPacker> packer;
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
      try {
        if (!packer) packer = std::make_unique<EntryPacker>(settings);
        slot.result = packer->PackToMemory(items_[index], kParallelEntryLimit,
                                           &slot.packed, &slot.error);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      slot.done = true;
      bool failed = slot.failure != nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[index] = std::move(slot);
      }
      slot_done_.notify_all();
      // A packer cut short holds tables of no known state. Every entry
      // before this one was taken already, so the run reaches this one
      // and ends there, whatever the entries after it wait for.
      if (failed) return;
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
  std::unique_ptr<Workers> workers;
  if (threads > 1) {
    workers =
        std::make_unique<Workers>(items, settings,
                                  static_cast<int>(std::min<size_t>(
                                      static_cast<size_t>(threads), small)));
    if (workers->started() == 0) workers.reset();
  }
  size_t window =
      workers ? kAheadPerWorker * static_cast<size_t>(workers->started()) : 0;
  size_t submitted = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    PackItem& item = items[i];
    try {
      for (; workers && submitted < items.size() && submitted < i + window;
           ++submitted) {
        if (ahead(submitted)) workers->Submit(submitted);
      }
      if (!workers || !ahead(i)) {
        if (!PackHere(here, item, writer, progress, totals, error))
          return false;
        item.source.reset();
        continue;
      }
      Slot slot = workers->Take(i);
      if (slot.failure) std::rethrow_exception(slot.failure);
      switch (slot.result) {
        case EntryPacker::MemoryResult::kPacked:
          if (!WritePacked(slot.packed, writer, progress, totals, error))
            return false;
          break;
        case EntryPacker::MemoryResult::kTooLarge:
          // Grown since it was listed: packed here, straight into the
          // archive.
          if (!PackHere(here, item, writer, progress, totals, error))
            return false;
          break;
        case EntryPacker::MemoryResult::kFailed:
          *error = slot.error;
          return false;
      }
    } catch (const std::bad_alloc&) {
      // Whichever thread ran out, the entry it was on is the one named.
      *error = item.origin + ": out of memory";
      return false;
    }
    item.source.reset();
  }
  return true;
}

}  // namespace pack
