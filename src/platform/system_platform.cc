// The one real platform of a run, and the switch that puts a test's own
// platform in its place.
#include "platform/system_platform.h"

namespace platform {
namespace {

SystemPlatform g_real_platform;
Platform* g_current = &g_real_platform;

}  // namespace

Platform& Os() { return *g_current; }

namespace internal {
Platform* SetPlatform(Platform* platform) {
  Platform* previous = g_current;
  g_current = platform ? platform : &g_real_platform;
  return previous;
}
}  // namespace internal

}  // namespace platform
