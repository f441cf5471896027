// port/platform/save_storage.h: the save folder and atomic save files on disk.
#pragma once

namespace qv {
bool save_storage_start(const char* folder);  // null: the user folder
void save_storage_shutdown();
}  // namespace qv
