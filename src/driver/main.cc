// Placeholder entry point; the run sequence lands with the driver.
#include "driver/console.h"

int main() {
  driver::WriteLine("VORDEX");
  return 0;
}
