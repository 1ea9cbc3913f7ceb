/*
 * Drives a shell inside a detached tmux session and reads back what a user would see there. Each
 * operation runs a separate tmux client through RunTmux, and the socket name is what ties these
 * clients to one server. Input goes in with send-keys; the screen comes back as captured rows,
 * which the waiting methods poll until a condition holds or time runs out. The constructor starts
 * the server and the destructor kills it.
 */
#include "support/screen.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

void SleepMs(int ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep stores the time left in `pause`, so an interrupted sleep goes on instead of starting
  // over.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs tmux with `args` and returns its standard output. The server a first
// command starts lives on after it, so that command's output is not waited
// for: the server would hold the pipe open.
std::string RunTmux(const std::vector<std::string>& args, bool read_output) {
  std::vector<std::string> words = {"tmux"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into `words`, which must not change from here until the exec.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // A known terminal type and locale, and no tmux of the test runner's own
  // to nest in.
  std::vector<std::string> env_text = {"TERM=xterm", "LC_ALL=C", "TZ=UTC0",
                                       "HOME=/"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const std::string key = text.substr(0, text.find('='));
    // PATH is passed on for the shell's commands; execvpe itself searches this process's PATH, not
    // the one in `envp`.
    if (key == "PATH") env_text.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(read_output ? out[1] : null, 1);
    dup2(null, 2);
    execvpe("tmux", argv.data(), envp.data());
    _exit(127);
  }
  // While this copy of the write end stays open, the read loop below would never see end of file.
  close(out[1]);
  std::string output;
  if (read_output) {
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      output.append(buffer, static_cast<size_t>(got));
    }
  }
  close(out[0]);
  int status;
  // The exit status is dropped: to a caller, a failed command looks like one that printed nothing.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

}  // namespace

bool Screen::Available() {
  // The probe runs once and its answer is kept; a tmux that cannot be executed gives 127 and so
  // false.
  static const bool available = [] {
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("tmux", "tmux", "-V", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return available;
}

Screen::Screen(int columns, int rows, const std::string& working_dir) {
  static int count = 0;
  // Process id and counter give each Screen its own server: process 4711 uses vordex-test-4711-1,
  // then vordex-test-4711-2.
  socket_ =
      "vordex-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  // The empty configuration keeps the user's settings out, and PS1 sets the prompt that
  // WaitForPrompt looks for. The lone ";" separates two tmux commands sent in one call.
  RunTmux({"-L",
           socket_,
           "-f",
           "/dev/null",
           "new-session",
           "-d",
           "-s",
           "test",
           "-x",
           std::to_string(columns),
           "-y",
           std::to_string(rows),
           "-c",
           working_dir,
           "PS1='$ ' exec sh",
           ";",
           "set-option",
           "-g",
           "status",
           "off"},
          false);
  started_ = true;
  WaitForPrompt();
}

Screen::~Screen() {
  if (started_) RunTmux({"-L", socket_, "kill-server"}, false);
}

std::string Screen::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"-L", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return RunTmux(all, true);
}

void Screen::Type(const std::string& text) {
  // With -l the text is sent as characters: "Enter" arrives as five letters, whereas Press sends
  // the key of that name.
  Tmux({"send-keys", "-t", "test", "-l", text});
}

void Screen::Press(const std::string& key) {
  Tmux({"send-keys", "-t", "test", key});
}

std::vector<std::string> Screen::Rows(bool attributes) const {
  const std::string text =
      attributes ? Tmux({"capture-pane", "-p", "-e", "-t", "test"})
                 : Tmux({"capture-pane", "-p", "-t", "test"});
  std::vector<std::string> rows;
  size_t start = 0;
  // Blank rows are kept, so an index is a row of the screen: "a  \n\n$ \n" gives "a", "" and "$".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

std::string Screen::Text() const {
  std::string text;
  for (const std::string& row : Rows()) text += row + "\n";
  return text;
}

std::string Screen::Title() const {
  std::string title =
      Tmux({"display-message", "-p", "-t", "test", "#{pane_title}"});
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

bool Screen::WaitUntil(
    const std::function<bool(const std::vector<std::string>&)>& done,
    int timeout_ms) const {
  const long long deadline = NowMs() + timeout_ms;
  for (;;) {
    // The condition is tested before the deadline, so it gets one look even with a timeout of 0.
    if (done(Rows())) return true;
    if (NowMs() > deadline) return false;
    SleepMs(20);
  }
}

bool Screen::WaitFor(const std::string& text, int timeout_ms) const {
  return WaitUntil(
      [&](const std::vector<std::string>& rows) {
        // Rows are searched one by one, so text wrapped onto a second row is not found.
        for (const std::string& row : rows) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout_ms);
}

bool Screen::WaitForPrompt(int timeout_ms) const {
  return WaitUntil(
      [](const std::vector<std::string>& rows) {
        // Searches upwards past the blank rows below the output. Rows has cut the prompt "$ " to
        // "$"; a last row of "$ ls" is no match.
        for (size_t i = rows.size(); i-- > 0;) {
          if (!rows[i].empty()) return rows[i] == "$";
        }
        return false;
      },
      timeout_ms);
}

}  // namespace test_support
