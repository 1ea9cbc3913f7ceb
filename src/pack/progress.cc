/*
 * Reports packing progress in a style fixed at construction. For each entry Start records its name
 * and expected size, Update turns its share of work into bytes on top of the finished entries, and
 * Written adds the real size. Draw limits how often the terminal line changes, and End clears it.
 */
#include "pack/progress.h"

#include <stdio.h>

#include "pack/pack_os.h"
#include "pack/shown.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

// Units are decimal: 1,500,000 is "1.5 MB", and 400 bytes round to "0 KB".
std::string Bytes(double bytes) {
  char text[32];
  if (bytes < 1e6)
    snprintf(text, sizeof(text), "%.0f KB", bytes / 1e3);
  else if (bytes < 1e9)
    snprintf(text, sizeof(text), "%.1f MB", bytes / 1e6);
  else
    snprintf(text, sizeof(text), "%.2f GB", bytes / 1e9);
  return text;
}

std::string Duration(double seconds) {
  // Rounded before it is split, so 59.6 becomes 60 and prints "1:00", never "0:60"; 3725 prints
  // "1:02:05".
  long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    snprintf(text, sizeof(text), "%ld:%02ld:%02ld", whole / 3600,
             whole / 60 % 60, whole % 60);
  else
    snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

const char* MethodName(uint16_t method) {
  switch (method) {
    case zip::kMethodShrunk:
      return "shrunk";
    case zip::kMethodImploded:
      return "imploded";
    default:
      return "stored";
  }
}

}  // namespace

std::string Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  snprintf(text, sizeof(text), "%.1f%%",
           100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

Progress::Progress(bool quiet, uint64_t total)
    : style_(quiet                       ? Style::kNone
             : StandardErrorIsTerminal() ? Style::kTerminal
                                         : Style::kLines),
      total_(total),
      started_(std::chrono::steady_clock::now()),
      last_(started_) {}

void Progress::Start(const std::string& name, uint64_t size) {
  name_ = Shown(name);
  entry_size_ = size;
}

void Progress::Update(uint64_t done, uint64_t total) {
  if (style_ != Style::kTerminal || total == 0) return;
  double share = static_cast<double>(done) / static_cast<double>(total);
  // With 1000 bytes finished, an entry of 2000 at 3 of 4 units draws 2500.
  Draw(finished_ +
       static_cast<uint64_t>(share * static_cast<double>(entry_size_)));
}

void Progress::Draw(uint64_t done) {
  auto now = std::chrono::steady_clock::now();
  // `last_` starts equal to `started_`, so the first line waits for the longer limit.
  if (now - started_ < std::chrono::milliseconds(500) ||
      now - last_ < std::chrono::milliseconds(150)) {
    return;
  }
  last_ = now;
  double seconds = std::chrono::duration<double>(now - started_).count();
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string left =
      rate > 0 && total_ > done
          ? Duration(static_cast<double>(total_ - done) / rate) + " left"
          : std::string();
  // A name of 50 bytes keeps its last 37 behind "...", 40 in all; the end holds the file name.
  std::string shown =
      name_.size() > 40 ? "..." + name_.substr(name_.size() - 37) : name_;
  // Returns to the first column and erases the line, so a shorter text leaves no remains of a
  // longer one.
  fprintf(stderr, "\r\033[K  %s  %s of %s  %s/s  %s", shown.c_str(),
          Bytes(static_cast<double>(done)).c_str(),
          Bytes(static_cast<double>(total_)).c_str(), Bytes(rate).c_str(),
          left.c_str());
  fflush(stderr);
  shown_ = true;
}

void Progress::Written(const std::string& name, uint64_t size, uint16_t method,
                       uint64_t packed) {
  finished_ += size;
  if (style_ == Style::kTerminal) {
    Draw(finished_);
  } else if (style_ == Style::kLines) {
    // As the common zip programs say it: the share saved.
    long saved =
        size == 0 || packed >= size
            ? 0
            : static_cast<long>(100.0 * static_cast<double>(size - packed) /
                                    static_cast<double>(size) +
                                0.5);
    // 1000 bytes packed into 333 save 66.7, shown as 67%; an entry that did not get smaller shows
    // 0%, not a negative share.
    printf("  adding: %s (%s %ld%%)\n", Shown(name).c_str(), MethodName(method),
           saved);
    fflush(stdout);
  }
}

void Progress::End() {
  // Without a drawn line nothing is sent, which keeps escape codes out of a redirected standard
  // error.
  if (shown_) {
    fprintf(stderr, "\r\033[K");
    fflush(stderr);
  }
  shown_ = false;
}

}  // namespace pack
