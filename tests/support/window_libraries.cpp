// tests/support/window_libraries.cpp: the window system's libraries kept loaded for the whole test
// process, so that the leak checker can name them when they leak at exit.
#include "tests/support/window_libraries.h"

#include <dlfcn.h>

#include <initializer_list>

namespace qvtest {
void keep_window_libraries_loaded() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  // The libraries SDL's X11 video opens at run time, the Vulkan loader and Mesa's drivers, which
  // the loader opens for every instance and closes again.
  for (const char* name : {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1", "libXi.so.6",
                           "libXrandr.so.2", "libXfixes.so.3", "libXss.so.1", "libvulkan.so.1",
                           "libvulkan_lvp.so", "libvulkan_intel.so", "libvulkan_intel_hasvk.so",
                           "libvulkan_radeon.so"}) {
    // RTLD_NODELETE: the library stays mapped after its last close; a missing one is no matter.
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NODELETE)) dlclose(handle);
  }
}
}  // namespace qvtest
