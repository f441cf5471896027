// port/platform/host/logcat.cpp: forwarding standard output to a system log where the platform needs it.
#include "port/platform/host/logcat.h"

namespace qv {
bool logcat_start() { return true; }
}  // namespace qv
