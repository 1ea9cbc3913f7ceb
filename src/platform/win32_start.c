/* The entry point of vordex.exe, in place of the compiler's start-up code.
 * That code sets up what the stub never uses (the C runtime's argv and
 * environment, stdio, thread-local storage, its own exception handler) and
 * is a sixth of the program's size. The stub needs only its static
 * constructors run; the words of the command line come from TakeArguments,
 * and the process always ends through ExitProcess.
 *
 * C, not C++: this is the one place that calls main. */

int main(int argc, char** argv);
/* The compiler's runner of static constructors (libgcc). */
void __main(void);
/* Ends the process with the code's low byte (win32_platform.cc). */
void VordexEndProcess(int code) __attribute__((noreturn));

/* Static destructors register themselves here as their objects are made.
 * None would run anyway: the program never returns from main, and
 * ExitProcess runs no such list. They only give memory back. */
int atexit(void (*function)(void)) {
  (void)function;
  return 0;
}

void VordexStart(void) {
  __main();
  VordexEndProcess(main(0, 0));
}
