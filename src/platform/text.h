// A growable, zero-terminated byte string for paths and names. Names are
// handled at their full length rather than cut to a fixed field, and the stub
// does without the standard library's containers (they would pull exception
// support into a program that has none).
#ifndef VORDEX_PLATFORM_TEXT_H_
#define VORDEX_PLATFORM_TEXT_H_

#include <stddef.h>
#include <stdint.h>

namespace platform {

class Text {
 public:
  Text() = default;
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Each returns false when memory for the longer text cannot be had; the
  // text is then unchanged.
  [[nodiscard]] bool Append(const char* bytes, size_t count);
  [[nodiscard]] bool Append(const char* terminated);
  [[nodiscard]] bool Push(char c) { return Append(&c, 1); }
  [[nodiscard]] bool Assign(const char* bytes, size_t count) {
    Clear();
    return Append(bytes, count);
  }
  void Clear();
  // Empties the text and gives its memory back.
  void Discard();
  // Cuts the text to its first `length` bytes.
  void Truncate(size_t length);

  const char* c_str() const { return data_ ? data_ : ""; }
  char* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return size_ ? data_[size_ - 1] : '\0'; }
  char operator[](size_t i) const { return data_[i]; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace platform

#endif  // VORDEX_PLATFORM_TEXT_H_
