// port/platform/picked_file.h: files the player picks through the platform's dialogs.
#pragma once

namespace qv {
void picked_file_remove_copy();
}  // namespace qv
