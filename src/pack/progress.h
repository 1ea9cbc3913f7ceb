// What the user sees while the archive is written. On a terminal, one line
// on standard error that is redrawn: the entry, the bytes done of all, the
// rate and the time left. Elsewhere (a pipe, a log), one line per entry on
// standard output once it is written, as the common zip programs print it.
// Nothing at all with -q.
#ifndef VORDEX_PACK_PROGRESS_H_
#define VORDEX_PACK_PROGRESS_H_

#include <stdint.h>

#include <chrono>
#include <string>

namespace pack {

class Progress {
 public:
  // `total` is the bytes of all entries as listed.
  Progress(bool quiet, uint64_t total);
  // Clears the line.
  ~Progress() { End(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new entry of about `size` bytes begins.
  void Start(const std::string& name, uint64_t size);
  // `done` of `total` units of the entry's work; shown at most a few times a
  // second, and only once the run has taken a moment.
  void Update(uint64_t done, uint64_t total);
  // The entry `name` is written: `size` bytes as `method` into `packed`.
  void Written(const std::string& name, uint64_t size, uint16_t method,
               uint64_t packed);
  // Clears the line.
  void End();

 private:
  void Draw(uint64_t done);

  enum class Style { kNone, kTerminal, kLines } style_;
  uint64_t total_;
  uint64_t finished_ = 0;  // bytes of the entries already written
  uint64_t entry_size_ = 0;
  bool shown_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point started_, last_;
};

// "12.3%" of `part` in `whole`; "-" when whole is 0.
std::string Percent(uint64_t part, uint64_t whole);

}  // namespace pack

#endif  // VORDEX_PACK_PROGRESS_H_
