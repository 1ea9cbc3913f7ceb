// The program's entry: everything else is the driver's run.
#include "driver/run.h"

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::Os().TakeArguments(&argc, &argv);
  return driver::Run(argc, argv);
}

// The stub links no C++ runtime support beyond what it names; a pure virtual
// call is a bug in this program and ends it without the runtime's handler.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
