// libquenlor/src/regular_file.h: whether a path a tool reads names something other than a file.
#pragma once
#include <string>

namespace quenlor {
// True when `path` exists and is not a regular file (a folder, a pipe, a device): a pipe or a device
// would be waited on for ever, a folder read as nothing. False for a file and for a path that does not
// exist, whose opening then tells why.
bool exists_not_regular(const std::string& path);
}  // namespace quenlor
