// tests/support/summed_lines.cpp: reads log lines that the program sums by kind.
#include "tests/support/summed_lines.h"

#include <algorithm>

namespace qvtest {
// Walks the text line by line and, for the lines holding the part, counts both the lines and the
// repeats named at their ends.
SummedLines summed_lines(const std::string& text, const std::string& part) {
  SummedLines out;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.find(part) == std::string::npos) continue;
    ++out.lines;
    const std::size_t open = line.rfind(" (");
    // The number is read up to the space after it: "x (12 times)" adds 12, and a line without that
    // ending adds 1.
    out.times += open != std::string::npos && line.ends_with(" times)")
                     ? std::stoul(line.substr(open + 2))
                     : 1;
  }
  return out;
}
}  // namespace qvtest
