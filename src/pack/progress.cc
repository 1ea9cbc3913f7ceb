#include "pack/progress.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>

namespace pack {

bool StandardErrorIsTerminal() {
  // The descriptor's link names the terminal it writes to; /dev/null and
  // pipes, the other character devices and files do not count.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/fd/2", ec);
  if (ec) return false;
  std::string text = target.string();
  return text.rfind("/dev/pts/", 0) == 0 || text.rfind("/dev/tty", 0) == 0 ||
         text == "/dev/console";
}

std::string Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  snprintf(text, sizeof(text), "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

Progress::Progress(bool quiet) : enabled_(!quiet && StandardErrorIsTerminal()) {}

void Progress::Start(const std::string& name) {
  name_ = name;
  started_ = last_ = std::chrono::steady_clock::now();
}

void Progress::Update(uint64_t done, uint64_t total, uint64_t read, uint64_t written) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - started_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(150)) {
    return;
  }
  last_ = now;
  std::string shown = name_.size() > 50 ? "..." + name_.substr(name_.size() - 47) : name_;
  std::string ratio = written ? "  ratio " + Percent(written, read) : std::string();
  fprintf(stderr, "\r\033[K  packing %s  %s%s", shown.c_str(), Percent(done, total).c_str(),
          ratio.c_str());
  fflush(stderr);
  shown_ = true;
}

void Progress::End() {
  if (shown_) {
    fprintf(stderr, "\r\033[K");
    fflush(stderr);
  }
  shown_ = false;
}

}  // namespace pack
