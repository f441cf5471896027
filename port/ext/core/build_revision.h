// port/ext/core/build_revision.h: the source revision this program was built from.
#pragma once

namespace qv::ext {
const char* build_revision();  // a short commit id, or "unknown revision"
}  // namespace qv::ext
