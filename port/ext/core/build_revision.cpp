// port/ext/core/build_revision.cpp: the source revision and the build type this program was built from.
#include "port/ext/core/build_revision.h"

#ifndef QUENLOR_REVISION
#define QUENLOR_REVISION "unknown revision"
#endif
#ifndef QUENLOR_BUILD_TYPE
#define QUENLOR_BUILD_TYPE "no build type"
#endif

namespace qv::ext {
const char* build_revision() { return QUENLOR_REVISION; }
const char* build_type() { return QUENLOR_BUILD_TYPE; }
}  // namespace qv::ext
