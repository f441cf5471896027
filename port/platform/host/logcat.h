// port/platform/host/logcat.h: forwarding standard output to a system log where the platform needs it.
#pragma once

namespace qv {
bool logcat_start();  // this platform needs no forwarding: true
}  // namespace qv
