// port/ext/core/build_revision.h: the source revision and the build type this program was built from.
#pragma once

namespace qv::ext {
const char* build_revision();  // a short commit id, or "unknown revision"
const char* build_type();      // the build's type (Debug, Release ...), or "no build type"
}  // namespace qv::ext
