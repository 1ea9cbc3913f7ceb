/*
 * Keeps a zero-terminated string in one heap block taken from Os(), doubled until an append fits.
 */
#include "platform/text.h"

#include <string.h>

#include "platform/platform.h"

namespace platform {

Text::~Text() { Discard(); }

void Text::Discard() {
  if (data_) Os().Release(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool Text::Append(const char* bytes, size_t count) {
  if (size_ + count + 1 > capacity_) {
    // A first append of 40 bytes needs 41 with the terminator, so 32 becomes 64.
    size_t wanted = capacity_ ? capacity_ : 32;
    while (wanted < size_ + count + 1) wanted *= 2;
    void* grown = data_ ? Os().Reallocate(data_, wanted)
                        : Os().Allocate(wanted, MemoryKind::kSmallHeap);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
  }
  // memcpy must not get a null pointer, even for zero bytes.
  if (count) memcpy(data_ + size_, bytes, count);
  size_ += count;
  data_[size_] = '\0';
  return true;
}

bool Text::Append(const char* terminated) {
  return Append(terminated, strlen(terminated));
}

void Text::Clear() { Truncate(0); }

void Text::Truncate(size_t length) {
  // Also keeps Clear() from writing through a null data_ before anything is allocated.
  if (length < size_) {
    size_ = length;
    data_[size_] = '\0';
  }
}

}  // namespace platform
