// A real terminal for the tests that must see the screen as a user does: a
// tmux server of the test's own (its own socket, no configuration, no status
// line) with one window of a chosen size that runs an interactive shell in a
// scratch folder. Keys are typed into it and the screen is read back as the
// terminal drew it, so escape sequences show by what they do, not by their
// bytes. When tmux is not installed, Available() says so and tests skip.
#ifndef VORDEX_TESTS_SUPPORT_SCREEN_H_
#define VORDEX_TESTS_SUPPORT_SCREEN_H_

#include <functional>
#include <string>
#include <vector>

namespace test_support {

class Screen {
 public:
  static bool Available();

  // A shell with the prompt "$ " in `working_dir`, `columns` by `rows`.
  Screen(int columns, int rows, const std::string& working_dir);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Types `text` as it stands; Press sends a key by its tmux name ("Enter",
  // "C-z").
  void Type(const std::string& text);
  void Press(const std::string& key);
  // Types `command` and Enter.
  void Run(const std::string& command) {
    Type(command);
    Press("Enter");
  }

  // The rows as drawn, trailing blanks dropped. With `attributes`, each
  // change of colour or other attribute shows as the escape sequence that
  // sets it, so plain text comes back the same either way.
  std::vector<std::string> Rows(bool attributes = false) const;
  // The whole screen, one row per line.
  std::string Text() const;
  // The window's title as the program running in it may have set it.
  std::string Title() const;

  // Waits up to `timeout_ms` until `done` holds for the rows; false if it
  // never did.
  bool WaitUntil(
      const std::function<bool(const std::vector<std::string>&)>& done,
      int timeout_ms = 8000) const;
  // Waits until a row holds `text`.
  bool WaitFor(const std::string& text, int timeout_ms = 8000) const;
  // Waits until the last row that holds anything is the shell's prompt, as
  // after a command ends.
  bool WaitForPrompt(int timeout_ms = 8000) const;

 private:
  std::string Tmux(const std::vector<std::string>& args) const;

  std::string socket_;
  bool started_ = false;
};

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_SCREEN_H_
