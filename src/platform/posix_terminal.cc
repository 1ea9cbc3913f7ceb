// The POSIX terminal: keys from /dev/tty in single-key mode, the terminal's
// size, and the signal handlers that give the terminal back on every way the
// run can end and around job control, removing a half-written output file
// and writing out held-back console output before a signal ends the run.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix_internal.h"
#include "platform/system_platform.h"

namespace platform {
namespace {

// ---- State the signal handlers read ----------------------------------------

int g_tty = -2;               // -2: not opened yet; -1: there is no terminal
struct termios g_saved_mode;  // the user's mode, while a key is awaited
struct termios g_key_mode;    // single keys without echo
// Set while a key is awaited with the terminal in g_key_mode.
volatile sig_atomic_t g_awaiting_key = 0;

void (*volatile g_write_out)() = nullptr;

// The output file being written, and its name in its folder. While the file
// is being created, its descriptor is not known yet.
volatile sig_atomic_t g_written_fd = -1;
volatile sig_atomic_t g_written_being_created = 0;
int g_written_folder = AT_FDCWD;
char* g_written_leaf = nullptr;

bool g_guarded = false;
sigset_t g_guarded_set;
struct sigaction g_stop_action;

void GiveTerminalBack() {
  if (g_awaiting_key) tcsetattr(g_tty, TCSANOW, &g_saved_mode);
}

// The file is removed only while its name still leads to it: the name may
// have been taken by something else since it was made.
void RemoveFileBeingWritten() {
  const int fd = g_written_fd;
  if (g_written_being_created) {
    struct stat named;
    if (fstatat(g_written_folder, g_written_leaf, &named,
                AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode)) {
      unlinkat(g_written_folder, g_written_leaf, 0);
    }
    return;
  }
  if (fd < 0) return;
  g_written_fd = -1;
  struct stat mine, named;
  if (fstat(fd, &mine) == 0 &&
      fstatat(g_written_folder, g_written_leaf, &named, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
    unlinkat(g_written_folder, g_written_leaf, 0);
  }
  close(fd);
}

// Lets `number` take its default course from inside its handler.
void RaiseWithDefault(int number) {
  signal(number, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, number);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(number);
  sigprocmask(SIG_BLOCK, &just, nullptr);
}

// A truncated file with a fresh time would pass a later -n run as newer, and
// a terminal left without echo would greet the user at the shell prompt:
// both are put right before the signal does what it would have done.
void EndBySignal(int number) {
  GiveTerminalBack();
  RemoveFileBeingWritten();
  void (*write_out)() = g_write_out;
  g_write_out = nullptr;
  if (write_out != nullptr) write_out();
  RaiseWithDefault(number);
  _exit(128 + number);  // not reached: the default action ends the process
}

// Ctrl-Z at a question: the shell gets its terminal mode back while the
// program is stopped, and the question goes on in single-key mode after it
// continues. In a process group that no shell controls the stop does not
// happen and the question simply goes on.
void StopBySignal(int number) {
  const int saved_errno = errno;
  GiveTerminalBack();
  RaiseWithDefault(number);
  sigaction(number, &g_stop_action, nullptr);
  if (g_awaiting_key) tcsetattr(g_tty, TCSANOW, &g_key_mode);
  errno = saved_errno;
}

// Continued after any stop (also one that could not be caught, or a stop
// for reading the terminal in the background): single keys again.
void ContinueBySignal(int) {
  const int saved_errno = errno;
  if (g_awaiting_key) tcsetattr(g_tty, TCSANOW, &g_key_mode);
  errno = saved_errno;
}

bool EndsTheProcessByDefault(int number) {
  switch (number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// ---- Keys ------------------------------------------------------------------

int Terminal() {
  if (g_tty == -2) {
    g_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_tty >= 0 && !isatty(g_tty)) {
      close(g_tty);
      g_tty = -1;
    }
  }
  return g_tty;
}

// Reads one byte, retrying after interruptions (a signal handled while the
// key is awaited, such as a stop and continue). 1 on success, 0 at end of
// input, -1 on failure.
int ReadByte(int fd, unsigned char* byte) {
  for (;;) {
    ssize_t got = read(fd, byte, 1);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return -1;
  }
}

bool MoreBytesWithin(int fd, int milliseconds) {
  struct pollfd waiting = {fd, POLLIN, 0};
  for (;;) {
    int ready = poll(&waiting, 1, milliseconds);
    if (ready >= 0) return ready > 0 && (waiting.revents & POLLIN);
    if (errno != EINTR) return false;
  }
}

// A key that sends an escape sequence arrives as ESC and more bytes at once;
// a lone ESC is the Esc key. Sequences are swallowed whole.
constexpr int kSequenceGapMs = 40;

int ReadKeyFromTerminal(int fd) {
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return kNoKeyboard;
  struct termios raw = mode;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The mode and the flag change together: a signal in between would leave
  // the terminal in the wrong one.
  sigset_t saved;
  posix::HoldSignals(&saved);
  g_saved_mode = mode;
  g_key_mode = raw;
  g_awaiting_key = 1;
  tcsetattr(fd, TCSANOW, &raw);
  posix::ReleaseSignals(saved);

  unsigned char byte = 0;
  int key;
  if (ReadByte(fd, &byte) != 1) {
    key = kNoKeyboard;
  } else if (byte == 0x1B && MoreBytesWithin(fd, kSequenceGapMs)) {
    unsigned char rest;
    do {
      if (ReadByte(fd, &rest) != 1) break;
    } while (MoreBytesWithin(fd, kSequenceGapMs));
    key = kKeyWithoutCharacter;
  } else {
    key = byte;
  }

  posix::HoldSignals(&saved);
  tcsetattr(fd, TCSANOW, &g_saved_mode);
  g_awaiting_key = 0;
  posix::ReleaseSignals(saved);
  return key;
}

}  // namespace

namespace posix {

void GuardSignals() {
  if (g_guarded) return;
  g_guarded = true;
  sigemptyset(&g_guarded_set);
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (!EndsTheProcessByDefault(number) && number != SIGTSTP &&
        number != SIGCONT) {
      continue;
    }
    struct sigaction current;
    if (sigaction(number, nullptr, &current) != 0) continue;
    // Ignored by whoever started the program (a background job, say), or
    // handled by someone else (a sanitizer): left as it is.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) {
      continue;
    }
    sigaddset(&g_guarded_set, number);
  }
  struct sigaction action = {};
  action.sa_mask = g_guarded_set;
  g_stop_action = action;
  g_stop_action.sa_handler = StopBySignal;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (!sigismember(&g_guarded_set, number)) continue;
    if (number == SIGTSTP) {
      sigaction(number, &g_stop_action, nullptr);
      continue;
    }
    action.sa_handler = number == SIGCONT ? ContinueBySignal : EndBySignal;
    sigaction(number, &action, nullptr);
  }
}

void HoldSignals(sigset_t* saved) {
  sigprocmask(SIG_BLOCK, &g_guarded_set, saved);
}

void ReleaseSignals(const sigset_t& saved) {
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void NoteOutput(int folder, const char* leaf, int fd) {
  if (g_written_being_created) {
    // The same file, now with its descriptor (or none: not made after all).
    g_written_fd = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_written_being_created = 0;
    return;
  }
  const size_t length = strlen(leaf) + 1;
  char* copy = static_cast<char*>(realloc(g_written_leaf, length));
  if (copy == nullptr) return;  // then the file cannot be removed, only kept
  memcpy(copy, leaf, length);
  g_written_leaf = copy;
  g_written_folder = folder;
  // The name is in place before a handler can look for it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (fd < 0) {
    g_written_being_created = 1;
  } else {
    g_written_fd = fd;
  }
}

void NoteFileDone(int fd) {
  if (fd < 0) g_written_being_created = 0;
  if (g_written_fd == fd) g_written_fd = -1;
}

}  // namespace posix

int SystemPlatform::ReadKey() {
  posix::GuardSignals();
  int fd = Terminal();
  if (fd < 0) return kNoKeyboard;
  int key = ReadKeyFromTerminal(fd);
  // A terminal that reports the end of its input has no keys left to give;
  // every later question is answered as if there were no keyboard.
  if (key == kNoKeyboard) {
    close(fd);
    g_tty = -1;
  }
  return key;
}

void SystemPlatform::FlushKeys() {
  int fd = Terminal();
  if (fd >= 0) tcflush(fd, TCIFLUSH);
}

bool SystemPlatform::TerminalSize(Handle handle, uint16_t* rows,
                                  uint16_t* columns) {
  struct winsize size;
  if (ioctl(handle, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    return false;
  }
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

void SystemPlatform::WriteOutBeforeSignal(void (*write_out)()) {
  g_write_out = write_out;
  posix::GuardSignals();
}

}  // namespace platform
