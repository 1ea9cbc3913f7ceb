#include "pack/output_file.h"

#include <errno.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

namespace pack {
namespace {

namespace fs = std::filesystem;

// The temporary file's path, kept in static storage for the signal handler.
char g_pending_path[4096];

void SetPending(const std::string& path) {
  size_t n = path.size() < sizeof(g_pending_path) - 1 ? path.size() : 0;
  memcpy(g_pending_path, path.data(), n);
  g_pending_path[n] = '\0';
}

}  // namespace

void RemovePendingOutput() {
  if (g_pending_path[0] != '\0') remove(g_pending_path);
  g_pending_path[0] = '\0';
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

bool OutputFile::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool OutputFile::Create(const std::string& final_path) {
  final_path_ = final_path;
  fs::path target(final_path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::mt19937_64 random(static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    snprintf(suffix, sizeof(suffix), ".%08x", static_cast<unsigned>(random()));
    fs::path candidate = folder / ("." + target.filename().string() + suffix);
    // "x": never reuse a file that is already there.
    file_ = fopen(candidate.c_str(), "wbx");
    if (file_ != nullptr) {
      temporary_path_ = candidate.string();
      SetPending(temporary_path_);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail("cannot create a file in " + folder.string() + ": " + strerror(errno));
}

bool OutputFile::Write(const void* data, size_t size) {
  if (file_ == nullptr) return false;
  if (size == 0) return true;
  if (fwrite(data, 1, size, file_) != size) {
    return Fail("cannot write " + temporary_path_ + ": " + strerror(errno));
  }
  return true;
}

bool OutputFile::Commit() {
  if (file_ == nullptr) return Fail("nothing was written");
  bool flushed = fflush(file_) == 0 && !ferror(file_);
  int saved_errno = errno;
  bool closed = fclose(file_) == 0;
  if (flushed) saved_errno = errno;
  file_ = nullptr;
  if (!flushed || !closed) {
    return Fail("cannot write " + temporary_path_ + ": " + strerror(saved_errno));
  }
  // Executable for everyone who may read it, as the file mode mask allowed.
  std::error_code ec;
  fs::perms mode = fs::status(temporary_path_, ec).permissions();
  if (!ec) {
    fs::perms exec = fs::perms::none;
    if ((mode & fs::perms::owner_read) != fs::perms::none) exec |= fs::perms::owner_exec;
    if ((mode & fs::perms::group_read) != fs::perms::none) exec |= fs::perms::group_exec;
    if ((mode & fs::perms::others_read) != fs::perms::none) exec |= fs::perms::others_exec;
    fs::permissions(temporary_path_, exec, fs::perm_options::add, ec);
  }
  if (ec) return Fail("cannot make " + temporary_path_ + " executable: " + ec.message());
  fs::rename(temporary_path_, final_path_, ec);
  if (ec) return Fail("cannot rename " + temporary_path_ + " to " + final_path_ + ": " + ec.message());
  committed_ = true;
  g_pending_path[0] = '\0';
  return true;
}

void OutputFile::Discard() {
  if (file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_path_.empty() && !committed_) {
    remove(temporary_path_.c_str());
    g_pending_path[0] = '\0';
  }
  temporary_path_.clear();
}

}  // namespace pack
