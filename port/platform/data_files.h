// port/platform/data_files.h: checked access to the game's files under the data root.
#pragma once
#include <string>

namespace qv {
// Makes `folder` the data root when it names an existing directory.
bool data_files_set_root(const char* folder);
const std::string& data_files_root();
}  // namespace qv
