// The whole run of the program, from start-up to the exit code of a normal
// end; fatal errors, usage, licence and a declined confirmation end the
// process from inside.
#ifndef VORDEX_DRIVER_RUN_H_
#define VORDEX_DRIVER_RUN_H_

namespace driver {

// `argv[0]` is the program name and is not an argument.
int Run(int argc, char** argv);

}  // namespace driver

#endif  // VORDEX_DRIVER_RUN_H_
