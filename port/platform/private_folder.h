// port/platform/private_folder.h: fresh folders in the system's temporary folder that only this
// user can enter.
#pragma once
#include <string>

namespace qv {
// Creates a new folder named `prefix` plus a unique suffix in the temporary folder, readable only
// by this user, and never one that existed before; empty when it cannot be made.
std::string private_folder_make(const std::string& prefix);
}  // namespace qv
