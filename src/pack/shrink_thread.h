// The quick shrink measurement of a large entry on a thread of its own, so
// that the first run over the entry's bytes takes the time of the slower of
// the shrink and implode measurements rather than of both. The calling
// thread reads each piece into a buffer of this object, hands it over and
// goes on with the piece itself; both only read it. Two pieces are in
// flight at most, so memory stays the same whatever the entry's size.
//
// What the race throws on the thread (memory running out) is carried to the
// calling thread, which gets it from NextPiece or Finish.
#ifndef VORDEX_PACK_SHRINK_THREAD_H_
#define VORDEX_PACK_SHRINK_THREAD_H_

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "compress/shrink.h"

namespace pack {

class ShrinkThread {
 public:
  // Starts the thread, which feeds `race` the pieces as they are handed
  // over. `race` must outlive this object and is not touched by the caller
  // until Finish has returned. Null when the system cannot start a thread:
  // the caller then feeds the race itself.
  static std::unique_ptr<ShrinkThread> Start(compress::ShrinkRace* race,
                                             size_t piece_size);
  // Without Finish (a read error, an entry too large), the thread is told
  // to stop after the piece it is on and is waited for; the race is then
  // unfinished and of no use.
  ~ShrinkThread();
  ShrinkThread(const ShrinkThread&) = delete;
  ShrinkThread& operator=(const ShrinkThread&) = delete;

  // The buffer for the next piece, of piece_size bytes; waits until the
  // thread is done with what it last held. Throws what the thread threw.
  uint8_t* NextPiece();
  // The first `size` bytes of the buffer NextPiece gave go to the race. The
  // caller may go on reading them, but not writing, until its next call of
  // NextPiece.
  void Hand(size_t size);
  // Every piece was handed over: waits until the race has fed them all and
  // finished. Throws what the thread threw.
  void Finish();

 private:
  // One piece read and imploded while the thread shrinks the one before:
  // a third, for slack, was measured to gain nothing.
  static constexpr size_t kPieces = 2;

  ShrinkThread(compress::ShrinkRace* race, size_t piece_size);
  void Run();
  void Feed();

  compress::ShrinkRace* race_;
  // Left uninitialised, so that an entry of one piece takes the memory of
  // that piece alone.
  std::unique_ptr<uint8_t[]> buffers_[kPieces];
  size_t sizes_[kPieces] = {};
  std::mutex mutex_;
  std::condition_variable handed_cv_;
  std::condition_variable done_cv_;
  uint64_t handed_ = 0;  // pieces handed over
  uint64_t done_ = 0;    // pieces fed to the race
  bool ended_ = false;   // no piece will follow
  bool stopping_ = false;
  // Set when the thread has ended early by an exception.
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace pack

#endif  // VORDEX_PACK_SHRINK_THREAD_H_
