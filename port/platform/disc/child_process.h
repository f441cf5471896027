// port/platform/disc/child_process.h: runs another program from an argument vector and waits for it.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv {
// Starts `program` (an absolute path) with `args` (the arguments after the program name), no
// shell and no console, its output and input left as the program's own. Waits at most `limit`,
// then ends it. The exit status, or none when it could not start, was ended or died by a signal.
std::optional<int> child_process_run(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit);
}  // namespace qv
