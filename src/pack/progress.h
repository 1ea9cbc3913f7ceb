// The progress line for long work (on a terminal only) and the summary.
#ifndef VORDEX_PACK_PROGRESS_H_
#define VORDEX_PACK_PROGRESS_H_

#include <stdint.h>

#include <chrono>
#include <string>

namespace pack {

class Progress {
 public:
  // Shown on standard error when it is a terminal and not `quiet`.
  explicit Progress(bool quiet);
  // A new entry begins.
  void Start(const std::string& name);
  // `done` of `total` units of the entry's work; shown at most a few times a
  // second, and only once the entry has taken a moment.
  // `read` and `written` give the ratio so far when written is not 0.
  void Update(uint64_t done, uint64_t total, uint64_t read, uint64_t written);
  // Clears the line.
  void End();

 private:
  bool enabled_;
  bool shown_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point started_, last_;
};

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

// "12.3%" of `part` in `whole`; "-" when whole is 0.
std::string Percent(uint64_t part, uint64_t whole);

}  // namespace pack

#endif  // VORDEX_PACK_PROGRESS_H_
