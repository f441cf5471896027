// libquenlor/src/crash/crash_helper.cpp: the helper child that names a report's frames, and the window
// request.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "libquenlor/src/crash/crash_internal.h"

namespace quenlor::crash_detail {
// Run as a child process, this turns a report's raw frames into a named stack. The frames section
// is cut out and parsed, each offset is moved into its object file's own numbering and resolved,
// and the resulting text takes the place of the stack section's body. The new report is written
// beside the old one and renamed over it, so a failure on the way leaves the raw report in place.
// Sections are passed as offsets, not views, so one span serves both for reading and for
// replacing. The window request is a separate command line form.
std::optional<SectionSpan> section_body(std::string_view text, std::string_view heading) {
  const std::size_t at = text.find(heading);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + heading.size();
  // An empty section has the next heading right at its start, with no line feed left in front of
  // it; the search below would miss that heading and swallow the next section.
  if (text.substr(start).starts_with("== ")) return SectionSpan{start, 0};
  const std::size_t next = text.find("\n== ", start);
  const std::size_t end = next == std::string_view::npos ? text.size() : next + 1;
  return SectionSpan{start, end - start};
}

// Needs "0x" and at least one digit, of either case: "0x1f" gives 1, then 1 * 16 + 15 = 31.
// Leading zeros do not count towards the 64 bits.
std::optional<std::uint64_t> parse_hex(std::string_view token) {
  if (token.size() < 3 || !token.starts_with("0x")) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token.substr(2)) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    if (value >> 60 != 0) return std::nullopt;  // would not fit in 64 bits
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

namespace {
struct ParsedFrame {
  std::uint64_t address, offset;
  std::string module;
};

// Reads lines such as "#0 0x7f10 0x1a2b /lib/a b.so". The module is all that follows the third
// space, so its path may hold spaces; a malformed line is skipped and the rest still count.
std::vector<ParsedFrame> parse_frames(std::string_view body) {
  std::vector<ParsedFrame> frames;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    const std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (!line.starts_with("#")) continue;
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) continue;
    const std::size_t third = line.find(' ', second + 1);
    if (third == std::string_view::npos) continue;
    const auto address = parse_hex(line.substr(first + 1, second - first - 1));
    const auto offset = parse_hex(line.substr(second + 1, third - second - 1));
    const std::string_view module = line.substr(third + 1);
    if (!address || !offset || module.empty()) continue;
    frames.push_back({*address, *offset, std::string(module)});
  }
  return frames;
}

// Empty when the report has no such line; that matches no frame, since parse_frames drops frames
// without a module.
std::string binary_line(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.starts_with("binary: ")) return std::string(line.substr(8));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}
}  // namespace
}  // namespace quenlor::crash_detail

namespace quenlor {
using namespace crash_detail;
namespace fs = std::filesystem;

// Nothing means this is no helper start and the caller goes on as usual; otherwise the value is
// the exit code, 0 only after the rename.
std::optional<int> crash_helper_run(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != helper_flag) return std::nullopt;
  const std::string path = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "[crash] cannot read %s\n", path.c_str());
    return 1;
  }
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::optional<SectionSpan> frames_body = section_body(report, crash_report::frames_heading);
  if (!frames_body) return 1;
  const std::vector<ParsedFrame> parsed =
      parse_frames(std::string_view(report).substr(frames_body->start, frames_body->length));

  const std::string crashed = binary_line(report);
  PathText own_text;
  platform_binary_path(own_text);
  const std::string own(own_text.view());
  std::map<std::string, std::uint64_t> bases;
  std::vector<ObjectFrame> frames;
  for (const ParsedFrame& frame : parsed) {
    // Frames of the crashed program are looked up in this program's file: the same bytes.
    const std::string module = !own.empty() && frame.module == crashed ? own : frame.module;
    auto base = bases.find(module);
    if (base == bases.end()) base = bases.emplace(module, preferred_load_address(module)).first;
    // The offset counts from the module's start, so the file's lowest load address is added:
    // 0x1234 becomes 0x401234 for a base of 0x400000 and stays 0x1234 for a base of 0.
    frames.push_back({module, frame.offset + base->second});
  }
  const std::string named = stack_text(resolve_frames(frames));

  const std::optional<SectionSpan> stack_body = section_body(report, crash_report::stack_heading);
  if (!stack_body) return 1;
  report.replace(stack_body->start, stack_body->length, named);

  const std::string naming = path + ".naming";
  {
    std::ofstream out(naming, std::ios::binary | std::ios::trunc);
    out.write(report.data(), static_cast<std::streamsize>(report.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only now.
    out.close();
    if (!out) return 1;
  }
  std::error_code error;
  fs::rename(naming, path, error);
  return error ? 1 : 0;
}

std::optional<CrashWindowRequest> crash_window_request(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != window_flag) return std::nullopt;
  CrashWindowRequest request;
  request.folder = argv[2];
  const std::string_view code = argv[3];
  int value = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
  // The whole argument must be a number that fits: "-6" gives -6, while "12x" or an overflowing
  // value gives 0.
  request.code = error == std::errc() && end == code.data() + code.size() ? value : 0;
  return request;
}
}  // namespace quenlor
