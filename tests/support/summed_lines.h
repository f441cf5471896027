// tests/support/summed_lines.h: reads log lines that the program sums by kind, where a line that
// stands for several ends in " (N times)".
#pragma once
#include <cstddef>
#include <string>

namespace qvtest {
struct SummedLines {
  std::size_t lines = 0;  // the lines that hold the part
  std::size_t times = 0;  // how many lines they stand for
};

SummedLines summed_lines(const std::string& text, const std::string& part);
}  // namespace qvtest
