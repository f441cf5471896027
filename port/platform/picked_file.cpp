// port/platform/picked_file.cpp: files the player picks through the platform's dialogs.
#include "port/platform/picked_file.h"

namespace qv {
// For now: picked files are never copied, so there is nothing to remove.
void picked_file_remove_copy() {}
}  // namespace qv
