#include "pack/shrink_thread.h"

#include <system_error>

namespace pack {

ShrinkThread::ShrinkThread(compress::ShrinkRace* race, size_t piece_size)
    : race_(race) {
  for (std::unique_ptr<uint8_t[]>& buffer : buffers_) {
    buffer.reset(new uint8_t[piece_size]);
  }
}

std::unique_ptr<ShrinkThread> ShrinkThread::Start(compress::ShrinkRace* race,
                                                  size_t piece_size) {
  std::unique_ptr<ShrinkThread> beside(new ShrinkThread(race, piece_size));
  // Started last: the thread may look at every member at once. A system
  // out of threads (or of memory for a stack) costs only the time the
  // second thread would have saved.
  try {
    ShrinkThread* self = beside.get();
    beside->thread_ = std::thread([self] { self->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return beside;
}

ShrinkThread::~ShrinkThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_cv_.notify_one();
  thread_.join();
}

uint8_t* ShrinkThread::NextPiece() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The buffer next in turn is the one handed over kPieces pieces ago.
  done_cv_.wait(lock, [&] { return failure_ || handed_ - done_ < kPieces; });
  if (failure_) std::rethrow_exception(failure_);
  return buffers_[handed_ % kPieces].get();
}

void ShrinkThread::Hand(size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_[handed_ % kPieces] = size;
    ++handed_;
  }
  handed_cv_.notify_one();
}

void ShrinkThread::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  handed_cv_.notify_one();
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

void ShrinkThread::Run() {
  // An exception leaving the thread would abort the whole process; the
  // calling thread ends the run as on any other error instead.
  try {
    Feed();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
  }
  done_cv_.notify_one();
}

void ShrinkThread::Feed() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_cv_.wait(lock,
                    [&] { return stopping_ || ended_ || done_ < handed_; });
    if (stopping_) return;
    if (done_ == handed_) break;  // ended, and every piece fed
    const size_t slot = done_ % kPieces;
    lock.unlock();
    race_->Feed(buffers_[slot].get(), sizes_[slot]);
    lock.lock();
    ++done_;
    done_cv_.notify_one();
  }
  lock.unlock();
  race_->Finish();
}

}  // namespace pack
