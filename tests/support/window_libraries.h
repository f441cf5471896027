// tests/support/window_libraries.h: the window system's libraries kept loaded for the whole test
// process, so that the leak checker can name them when they leak at exit.
#pragma once

namespace qvtest {
// SDL opens the X11 libraries when its video starts and closes them when it stops (the Vulkan
// loader its drivers likewise); what they leak would then be reported from an unknown module that
// no suppression can match. Call before
// SDL's video starts; later calls do nothing.
void keep_window_libraries_loaded();
}  // namespace qvtest
