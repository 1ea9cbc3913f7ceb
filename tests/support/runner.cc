#include "support/runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace test_support {
namespace {

[[noreturn]] void Die(const char* what) {
  fprintf(stderr, "runner: %s: %s\n", what, strerror(errno));
  abort();
}

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
      SleepMs(1);
      continue;
    }
    if (put <= 0) return;  // the child is gone; nothing to type into
    done += static_cast<size_t>(put);
  }
}

// Reads what is there without blocking; false once the other end is closed.
bool Drain(int fd, std::string* into) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into->append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO on a terminal nobody holds
  }
}

// A terminal in a known mode: line input with echo, signals and CR to LF, as
// a user's shell would leave it.
struct Pty {
  int master = -1;
  int slave = -1;  // kept open here so the mode can be read after the run
  std::string slave_name;
};

bool OpenPty(Pty* pty) {
  pty->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->master < 0) return false;
  char name[128];
  if (grantpt(pty->master) != 0 || unlockpt(pty->master) != 0 ||
      ptsname_r(pty->master, name, sizeof name) != 0) {
    close(pty->master);
    return false;
  }
  pty->slave_name = name;
  pty->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave < 0) {
    close(pty->master);
    return false;
  }
  struct termios mode;
  if (tcgetattr(pty->slave, &mode) == 0) {
    mode.c_lflag |= ICANON | ECHO | ISIG;
    mode.c_iflag |= ICRNL;
    tcsetattr(pty->slave, TCSANOW, &mode);
  }
  fcntl(pty->master, F_SETFL, fcntl(pty->master, F_GETFL) | O_NONBLOCK);
  return true;
}

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  // Any child may start Wine (vordex.exe, or a shell that runs it): it gets
  // the test run's own session and none of Wine's diagnostics in its
  // standard error.
  std::vector<std::pair<std::string, std::string>> chosen = {
      {"TZ", "UTC0"},
      {"LC_ALL", "C"},
      {"WINEPREFIX", VORDEX_WINE_PREFIX},
      {"WINEDEBUG", "-all"}};
  for (const auto& pair : options.env) {
    // A library preloaded by a test comes before the sanitizers' runtime,
    // which is no mistake here.
    if (pair.first != "LD_PRELOAD") continue;
    const char* asan = getenv("ASAN_OPTIONS");
    chosen.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") +
                                          ":verify_asan_link_order=0"});
  }
  for (const auto& pair : options.env) {
    bool replaced = false;
    for (auto& existing : chosen) {
      if (existing.first == pair.first) {
        existing.second = pair.second;
        replaced = true;
      }
    }
    if (!replaced) chosen.push_back(pair);
  }
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string key = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& pair : chosen) overridden |= pair.first == key;
    if (!overridden) env.push_back(text);
  }
  for (const auto& pair : chosen) env.push_back(pair.first + "=" + pair.second);
  return env;
}

// A Windows program (a PE file, "MZ" first) is run by Wine.
bool IsWindowsProgram(const std::string& program) {
  int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[2] = {};
  bool windows = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  close(fd);
  return windows;
}

// Whether the run starts Wine: a Windows program, or a shell given the
// loader to run.
bool StartsWine(bool windows, const std::vector<std::string>& args) {
  const std::string loader = VORDEX_WINE_LOADER;
  return windows || (!loader.empty() &&
                     std::find(args.begin(), args.end(), loader) != args.end());
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const RunOptions& options, const Pty* pty,
                             bool pty_as_stdin, bool starts_wine, int stdin_fd,
                             int out_fd, int err_fd, const char* program,
                             char* const* argv, char* const* envp) {
  setsid();
  // Wine's loader sits at a fixed low address and, lacking its preloader
  // here, claims the fixed addresses of Windows (the shared user data page
  // just below 2 GB) only after the kernel has placed the loader's heap
  // anywhere in the gigabyte above it. Now and then the heap covers that page
  // and Wine ends with exit code 1 before the program runs, silently under
  // WINEDEBUG=-all. Unrandomized, the heap follows the loader, far below.
  // Wine's own children inherit this; where the system refuses it, nothing
  // changes.
  if (starts_wine) personality(ADDR_NO_RANDOMIZE);
  if (pty != nullptr) {
    // Opening the slave as a session leader, and asking for it explicitly,
    // makes it the controlling terminal. It is then closed: the program must
    // find its keyboard through /dev/tty, not through a standard handle.
    // Wine's console is the exception: it reads keys from standard input.
    int slave = open(pty->slave_name.c_str(), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
    if (pty_as_stdin) {
      stdin_fd = slave;
    } else {
      close(slave);
    }
  }
  dup2(stdin_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // Signals ignored by whoever runs the tests would stay ignored across exec
  // and hide the program's own handling.
  const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                          SIGTTOU, SIGTTIN, SIGTSTP, SIGALRM, SIGCHLD};
  for (int number : kSignals) signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  umask(options.umask);
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
    _exit(125);
  }
  execve(program, argv, envp);
  _exit(127);
}

}  // namespace

const std::string& WineLoader() {
  static const std::string loader = VORDEX_WINE_LOADER;
  if (loader.empty()) {
    fprintf(stderr, "runner: a Windows program, and no Wine was found\n");
    abort();
  }
  return loader;
}

std::string WinePrefix() { return VORDEX_WINE_PREFIX; }

std::vector<std::string> WithoutCapabilities() {
  for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (access(setpriv, X_OK) == 0)
      return {setpriv, "--bounding-set=-all", "--inh-caps=-all", "--"};
  }
  return {};
}

KeyStep TypeAfter(const std::string& text, const std::string& keys) {
  KeyStep step;
  step.wait_for = text;
  step.keys = keys;
  return step;
}

KeyStep TypeWhenReading(const std::string& keys) {
  KeyStep step;
  step.wait_for_key_read = true;
  step.keys = keys;
  return step;
}

RunResult Run(const std::string& program, const RunOptions& options) {
  RunResult result;
  Pty pty;
  const bool with_terminal = options.keyboard == Keyboard::kTerminal;
  if (with_terminal) {
    result.terminal_available = OpenPty(&pty);
    if (!result.terminal_available) return result;
    tcgetattr(pty.slave, &result.terminal_before);
  }

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    Die("pipe");
  }
  int stdin_fd;
  if (options.stdin_bytes) {
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) Die("pipe");
    // Small enough for the pipe's buffer; the child reads it or it does not.
    WriteAll(in_pipe[1], *options.stdin_bytes);
    close(in_pipe[1]);
    stdin_fd = in_pipe[0];
  } else {
    stdin_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (stdin_fd < 0) Die("/dev/null");
  }

  // Everything the child needs is made before fork.
  const bool windows = IsWindowsProgram(program);
  const std::string loader = windows ? WineLoader() : program;
  std::vector<std::string> arg_text = {loader};
  if (windows) arg_text.push_back(program);
  arg_text.insert(arg_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& arg : arg_text) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_text = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    StartChild(options, with_terminal ? &pty : nullptr, windows,
               StartsWine(windows, options.args), stdin_fd, out_pipe[1],
               err_pipe[1], loader.c_str(), argv.data(), envp.data());
  }
  close(stdin_fd);
  close(out_pipe[1]);
  close(err_pipe[1]);
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  const long long deadline = NowMs() + options.timeout_ms;
  bool out_open = true, err_open = true, reaped = false;
  int status = 0;
  size_t search_from = 0;
  while (!reaped || out_open || err_open) {
    if (NowMs() > deadline) {
      result.timed_out = true;
      if (!reaped) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        reaped = true;
      }
      if (out_open) Drain(out_pipe[0], &result.out);
      if (err_open) Drain(err_pipe[0], &result.err);
      break;
    }
    struct pollfd watched[3];
    int count = 0;
    if (out_open) watched[count++] = {out_pipe[0], POLLIN, 0};
    if (err_open) watched[count++] = {err_pipe[0], POLLIN, 0};
    if (with_terminal) watched[count++] = {pty.master, POLLIN, 0};
    poll(watched, static_cast<nfds_t>(count), 5);
    if (out_open) out_open = Drain(out_pipe[0], &result.out);
    if (err_open) err_open = Drain(err_pipe[0], &result.err);
    if (with_terminal) Drain(pty.master, &result.terminal_out);

    if (!reaped && waitpid(child, &status, WNOHANG) == child) reaped = true;

    while (with_terminal && !reaped &&
           result.steps_done < options.keys.size()) {
      const KeyStep& step = options.keys[result.steps_done];
      size_t found = std::string::npos;
      if (!step.wait_for.empty()) {
        found = result.out.find(step.wait_for, search_from);
        if (found == std::string::npos) break;
      }
      if (!step.wait_for_file.empty() &&
          access(step.wait_for_file.c_str(), F_OK) != 0) {
        break;
      }
      if (step.wait_for_key_read) {
        struct termios now;
        if (tcgetattr(pty.slave, &now) != 0 || (now.c_lflag & ICANON)) break;
      }
      if (found != std::string::npos)
        search_from = found + step.wait_for.size();
      if (step.delay_ms > 0) SleepMs(step.delay_ms);
      WriteAll(pty.master, step.keys);
      if (step.signal != 0) kill(-child, step.signal);
      ++result.steps_done;
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);

  if (WIFEXITED(status) && !result.timed_out) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (with_terminal) {
    Drain(pty.master, &result.terminal_out);
    tcgetattr(pty.slave, &result.terminal_after);
    close(pty.slave);
    close(pty.master);
  }
  return result;
}

std::string Printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r':
        shown += "\\r";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        } else {
          shown += static_cast<char>(c);
        }
    }
    if (c == '\n') shown += "\n";
  }
  return shown;
}

std::string RunResult::Describe() const {
  std::string text;
  if (timed_out) {
    text = "timed out";
  } else if (exited) {
    text = "exit code " + std::to_string(exit_code);
  } else if (signal != 0) {
    text = "killed by signal " + std::to_string(signal);
  } else {
    text = "did not run";
  }
  text += ", " + std::to_string(steps_done) + " key steps typed";
  text += "\n--- stdout ---\n" + Printable(out);
  if (!err.empty()) text += "\n--- stderr ---\n" + Printable(err);
  return text + "\n---";
}

}  // namespace test_support
