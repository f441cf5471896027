// port/ext/console.cpp: copies standard output and error into "qv.log" and the console store.
#include "port/ext/console.h"

#include <cstdio>

#include "port/platform/user_folder.h"

namespace qv::ext {
// For now: output is not captured; only the user folder's note is printed once.
void console_start() {
  const std::string& note = user_folder_note();
  if (!note.empty()) std::printf("%s\n", note.c_str());
}
}  // namespace qv::ext
