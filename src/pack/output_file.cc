/*
 * Carries one output from a hidden temporary file to its final name. Create picks an unused name
 * and opens it, Write appends through the descriptor, and Commit syncs, closes and renames; the
 * destructor discards whatever was not committed. The temporary path is also kept in a single
 * process-wide buffer that RemovePendingOutput reads, so only one output at a time is covered
 * there.
 */
#include "pack/output_file.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>

#include "pack/pack_os.h"
#include "pack/shown.h"

namespace pack {
namespace {

// The temporary file's path, kept in static storage for the signal handler.
char g_pending_path[4096];

void SetPending(const std::string& path) {
  // A path of 4096 bytes or more is stored as empty, meaning nothing pending, because a shortened
  // one could name another file.
  size_t n = path.size() < sizeof(g_pending_path) - 1 ? path.size() : 0;
  memcpy(g_pending_path, path.data(), n);
  g_pending_path[n] = '\0';
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void RemovePendingOutput() {
  if (g_pending_path[0] != '\0') RemoveQuietly(g_pending_path);
  g_pending_path[0] = '\0';
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

bool OutputFile::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool OutputFile::Create(const std::string& final_path, uint32_t mode) {
  final_path_ = final_path;
  std::string folder = FolderOf(final_path);
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is the base.
  std::string base = final_path.substr(final_path.rfind('/') + 1);
  std::mt19937_64 random(static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string reason;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    snprintf(suffix, sizeof(suffix), ".%08x", static_cast<unsigned>(random()));
    // "out/app" becomes "out/.app.0012abcd", while a bare "app" becomes ".app.0012abcd" with no
    // "./" in front.
    std::string candidate =
        (folder == "." && final_path.find('/') == std::string::npos
             ? std::string()
             : folder + "/") +
        "." + base + suffix;
    // The path is set before the file exists, so that a signal arriving
    // just after it is made still removes it.
    SetPending(candidate);
    bool exists = false;
    fd_ = CreateExclusive(candidate, mode, &exists, &reason);
    if (fd_ >= 0) {
      temporary_path_ = candidate;
      return true;
    }
    g_pending_path[0] = '\0';
    // Only a name already taken is worth another random suffix; other failures end the loop with
    // their reason.
    if (!exists) break;
  }
  return Fail("cannot create a file in " + Shown(folder) + ": " + reason);
}

bool OutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  std::string reason;
  if (!WriteAll(fd_, data, size, &reason))
    return Fail("cannot write " + Shown(temporary_path_) + ": " + reason);
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return Fail("nothing was written");
  std::string reason;
  bool written = SyncAndClose(fd_, &reason);
  // Cleared even when closing failed, so that Discard does not use the old descriptor number
  // again.
  fd_ = -1;
  if (!written)
    return Fail("cannot write " + Shown(temporary_path_) + ": " + reason);
  if (!RenameOver(temporary_path_, final_path_, &reason)) {
    return Fail("cannot rename " + Shown(temporary_path_) + " to " +
                Shown(final_path_) + ": " + reason);
  }
  committed_ = true;
  g_pending_path[0] = '\0';
  return true;
}

void OutputFile::Discard() {
  CloseQuietly(fd_);
  fd_ = -1;
  // A failed Commit leaves the path set, so the file is still removed here.
  if (!temporary_path_.empty() && !committed_) {
    g_pending_path[0] = '\0';
    RemoveQuietly(temporary_path_.c_str());
  }
  temporary_path_.clear();
}

}  // namespace pack
