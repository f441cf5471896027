// port/ext/core/build_revision.cpp: the source revision this program was built from.
#include "port/ext/core/build_revision.h"

#ifndef QUENLOR_REVISION
#define QUENLOR_REVISION "unknown revision"
#endif

namespace qv::ext {
const char* build_revision() { return QUENLOR_REVISION; }
}  // namespace qv::ext
