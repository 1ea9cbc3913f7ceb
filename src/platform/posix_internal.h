// What the parts of the POSIX platform share: the files part tells the
// terminal part (which owns the signal handlers) which output file is being
// written, so that a signal that ends the run can remove it first; the
// folders part enters the folders on the way to an output file.
#ifndef VORDEX_PLATFORM_POSIX_INTERNAL_H_
#define VORDEX_PLATFORM_POSIX_INTERNAL_H_

#include <signal.h>
#include <stddef.h>

namespace platform {
namespace posix {

// Installs, once, the handlers of every signal whose default is to end the
// process (restoring the terminal, removing the file being written and
// writing out held-back console output first), and those of job control.
// A signal that is ignored, or already has a handler of its own, is left.
void GuardSignals();

// Holds the guarded signals back (the previous mask goes to `saved`) around
// a change that a handler must see whole, such as the terminal's mode and
// the flag that says it was changed.
void HoldSignals(sigset_t* saved);
void ReleaseSignals(const sigset_t& saved);

// The output file being written is `leaf` in the folder `folder` (a
// descriptor, or AT_FDCWD with a whole path), open as `fd`, until
// NoteFileDone(fd). An `fd` of -1 says it is being created at this moment:
// whatever stands at the name then is the run's own (the create is
// exclusive), and NoteOutput again with its descriptor (-1 when the create
// failed) follows at once.
void NoteOutput(int folder, const char* leaf, int fd);
void NoteFileDone(int fd);

// Opens the folder that holds the last part of `path` and points `leaf` at
// that part; its descriptor (or AT_FDCWD) goes to `folder` and stays owned
// here, valid until the next call. Up to the last '/' before `stored_from`
// the path is the user's and is opened as the system resolves it; each
// folder after that comes from a stored name and is entered only when it is
// a real folder, never through a symbolic link. False when a folder cannot
// be entered.
bool OpenParent(const char* path, size_t stored_from, int* folder,
                const char** leaf);

}  // namespace posix
}  // namespace platform

#endif  // VORDEX_PLATFORM_POSIX_INTERNAL_H_
