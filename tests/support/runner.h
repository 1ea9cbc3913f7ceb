// Runs a program the way a user at a terminal would, but with every console
// byte captured: standard output and standard error go to pipes, standard
// input comes from /dev/null (or a given text), and the keyboard is a
// pseudo-terminal that is the child's controlling terminal without being any
// of its standard handles. Keys are typed in scripted steps; after the run the
// terminal's mode can be checked to see that the program gave it back.
//
// The child runs in its own session and process group, so a timeout kills it
// and anything it started.
//
// A Windows program (vordex.exe with its archive, the tests' own helpers)
// runs the same way under Wine, with one difference that Wine imposes: its
// console reads keys from standard input, so with a terminal the
// pseudo-terminal is standard input as well (and `stdin_bytes` is not used).
#ifndef VORDEX_TESTS_SUPPORT_RUNNER_H_
#define VORDEX_TESTS_SUPPORT_RUNNER_H_

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// One scripted step: wait until each given condition holds, then type `keys`
// into the terminal. Steps run in order; a step with no condition types at
// once.
struct KeyStep {
  // Wait until standard output holds this text, looking only after where the
  // previous step's text was found (so a repeated prompt is waited for anew).
  std::string wait_for;
  // Wait until the program has switched the terminal to single-key mode
  // (canonical input off): it is reading a key right now. Useful when the
  // console shows nothing ("-#") or to type a key that must not arrive early.
  bool wait_for_key_read = false;
  // Wait until this file exists (the program is writing it): a moment that
  // console output held back in a buffer cannot show.
  std::string wait_for_file;
  // Then wait this long more.
  int delay_ms = 0;
  std::string keys;
  // Then send this signal to the program's process group (0: none).
  int signal = 0;
};

// A step that types `keys` once standard output holds `text`.
KeyStep TypeAfter(const std::string& text, const std::string& keys);
// A step that types `keys` once the program waits for a key.
KeyStep TypeWhenReading(const std::string& keys);

enum class Keyboard {
  kTerminal,  // a pseudo-terminal as the controlling terminal
  kNone,      // no controlling terminal at all: /dev/tty cannot be opened
};

struct RunOptions {
  std::vector<std::string> args;  // after the program name
  std::string working_dir;        // empty: the test's own
  Keyboard keyboard = Keyboard::kTerminal;
  std::vector<KeyStep> keys;
  // Standard input: /dev/null when unset, else a pipe holding these bytes.
  std::optional<std::string> stdin_bytes;
  // Set in the child's environment over the test's own. TZ is UTC0 and the
  // locale C unless given here.
  std::vector<std::pair<std::string, std::string>> env;
  mode_t umask = 022;
  int timeout_ms = 10000;
};

struct RunResult {
  std::string out;           // standard output, byte for byte
  std::string err;           // standard error
  std::string terminal_out;  // whatever the program wrote to the terminal
  bool exited = false;       // ended by exit; then exit_code holds
  int exit_code = -1;
  int signal = 0;                     // the terminating signal, if any
  bool timed_out = false;             // killed by the runner
  size_t steps_done = 0;              // key steps whose keys were typed
  bool terminal_available = false;    // kTerminal asked and a pty was made
  struct termios terminal_before {};  // the mode the run started with
  struct termios terminal_after {};   // the mode after the child ended

  // How the run ended and what it printed, for failure messages.
  std::string Describe() const;
};

RunResult Run(const std::string& program, const RunOptions& options);

// Root opens any file whatever its permission bits. Put in front of a
// command run as root, these words run it with no capability at all, so that
// the bits hold for it as for any user; empty when setpriv is missing.
// Another user would not do: the build tree may lie in a home folder that
// is closed to everyone else.
std::vector<std::string> WithoutCapabilities();

// The program that runs Windows programs here (Wine's loader); aborts the
// tests when there is none.
const std::string& WineLoader();
// The Wine prefix of the test run (see tests/windows/wine-session).
std::string WinePrefix();

// Shows control bytes as escapes, so that a mismatch in CR LF or a stray
// ESC can be read in a failure message.
std::string Printable(const std::string& bytes);

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_RUNNER_H_
