// port/ext/console.h: copies standard output and error into "qv.log" and the console store.
#pragma once

namespace qv::ext {
void console_start();
}  // namespace qv::ext
