// libquenlor/src/crash/crash_symbols.cpp: names raw stack frames from the modules' debug information.
#include <cxxabi.h>
#include <dwarf.h>
#include <elf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "libquenlor/src/crash/crash_internal.h"

namespace quenlor::crash_detail {
namespace {
// Turns raw addresses into function names, files and lines with libdwfl, reading modules from disk
// rather than from the running process. named_stack_here collects the caller's addresses and
// rebases them to the addresses written in each ELF file, resolve_frames looks them up with one
// session per module, and stack_text prints the result. All of it allocates and reads files, so it
// suits a soft report or a separate process, not a signal handler.
const Dwfl_Callbacks s_offline_callbacks = {dwfl_build_id_find_elf, dwfl_standard_find_debuginfo,
                                            dwfl_offline_section_address, nullptr};

// Ending a session frees what libdwfl handed out from it, which is why NamedFrame gets copies of
// names and files.
struct DwflCloser {
  void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};
using DwflHandle = std::unique_ptr<Dwfl, DwflCloser>;

std::string demangled(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // Names that are not mangled, such as "main", fail here and are returned unchanged.
  if (status != 0 || plain == nullptr) return name;
  std::string text = plain;
  std::free(plain);
  return text;
}

// The name of a function's debug entry: its linkage name demangled, else its plain name.
std::string die_name(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (const int at : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    // The integrating lookup follows references to the abstract entry, where an inlined call
    // usually has its name.
    if (dwarf_attr_integrate(die, at, &attribute) != nullptr) {
      if (const char* name = dwarf_formstring(&attribute)) return demangled(name);
    }
  }
  const char* name = dwarf_diename(die);
  if (name == nullptr && dwarf_attr_integrate(die, DW_AT_name, &attribute) != nullptr) {
    name = dwarf_formstring(&attribute);
  }
  return name != nullptr ? name : std::string();
}

// One module's frames at one address: the inlined calls first, then the function holding them.
void name_address(Dwfl_Module* module, Dwarf_Addr address, std::vector<NamedFrame>& out) {
  NamedFrame outer;
  if (const char* symbol = dwfl_module_addrname(module, address)) outer.name = demangled(symbol);
  if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
      outer.file = file;
      outer.line = number;
    }
  }

  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
  Dwarf_Die* scopes = nullptr;
  // DWARF addresses differ from the session's by the bias. A failed lookup gives a negative count,
  // and the loop is then skipped.
  const int count = unit != nullptr ? dwarf_getscopes(unit, address - bias, &scopes) : 0;
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (unit != nullptr && dwarf_getsrcfiles(unit, &files, &file_count) != 0) files = nullptr;

  for (int i = 0; i < count; ++i) {
    Dwarf_Die* scope = &scopes[i];
    // Scopes run from the innermost outward; lexical blocks and the function itself add no frame.
    if (dwarf_tag(scope) != DW_TAG_inlined_subroutine) continue;
    NamedFrame inlined;
    inlined.name = die_name(scope);
    inlined.file = outer.file;
    inlined.line = outer.line;
    inlined.inlined = true;
    out.push_back(std::move(inlined));
    // The next frame out stands at this inlined call.
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    // Cleared first, so a call without recorded position shows no place rather than the inner
    // frame's.
    outer.file.clear();
    outer.line = 0;
    if (files != nullptr && dwarf_attr(scope, DW_AT_call_file, &attribute) != nullptr &&
        dwarf_formudata(&attribute, &value) == 0) {
      if (const char* file = dwarf_filesrc(files, value, nullptr, nullptr)) outer.file = file;
    }
    if (dwarf_attr(scope, DW_AT_call_line, &attribute) != nullptr &&
        dwarf_formudata(&attribute, &value) == 0) {
      outer.line = static_cast<int>(value);
    }
  }
  std::free(scopes);
  out.push_back(std::move(outer));
}
}  // namespace

// The lowest address of the loadable segments: often 0 for position-independent files, 0x400000
// for a program linked there. An unreadable file, one that is not 64-bit ELF or one without such
// segments gives 0.
std::uint64_t preferred_load_address(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header;
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return 0;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return 0;
  }
  // All ones means no loadable segment met yet.
  std::uint64_t lowest = ~0ull;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * std::uint64_t{header.e_phentsize}));
    if (!in.read(reinterpret_cast<char*>(&program), sizeof program)) return 0;
    if (program.p_type == PT_LOAD && program.p_vaddr < lowest) lowest = program.p_vaddr;
  }
  return lowest == ~0ull ? 0 : lowest;
}

// A frame gives at least one result and more when calls were inlined there, so indexes in the
// result need not match the input.
std::vector<NamedFrame> resolve_frames(const std::vector<ObjectFrame>& frames) {
  std::map<std::string, DwflHandle> sessions;
  std::vector<NamedFrame> named;
  for (const ObjectFrame& frame : frames) {
    auto found = sessions.find(frame.module);
    if (found == sessions.end()) {
      DwflHandle dwfl(dwfl_begin(&s_offline_callbacks));
      if (dwfl != nullptr) {
        dwfl_report_begin(dwfl.get());
        // Base 0 with the segments' own addresses added makes the session use the file's
        // addresses, the same ones named_stack_here computes.
        const bool reported = dwfl_report_elf(dwfl.get(), frame.module.c_str(),
                                              frame.module.c_str(), -1, 0, true) != nullptr;
        dwfl_report_end(dwfl.get(), nullptr, nullptr);
        if (!reported) dwfl.reset();
      }
      // A failed session is stored as null, so a module that cannot be read is tried once, not for
      // every frame.
      found = sessions.emplace(frame.module, std::move(dwfl)).first;
    }
    Dwfl_Module* module =
        found->second != nullptr ? dwfl_addrmodule(found->second.get(), frame.address) : nullptr;
    if (module == nullptr) {
      named.push_back(NamedFrame{});
      continue;
    }
    name_address(module, frame.address, named);
  }
  return named;
}

std::string stack_text(const std::vector<NamedFrame>& frames) {
  if (frames.empty()) return "(none)\n";
  std::string text;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const NamedFrame& frame = frames[i];
    text += "#" + std::to_string(i) + " " + (frame.name.empty() ? "??" : frame.name);
    if (!frame.file.empty()) {
      text += "\n      " + frame.file;
      if (frame.line > 0) text += ":" + std::to_string(frame.line);
    }
    if (frame.inlined) text += "  (inlined into the next)";
    text += "\n";
  }
  return text;
}
}  // namespace quenlor::crash_detail

namespace quenlor::crash_report {
using namespace crash_detail;

// Kept out of line so that it has a frame of its own; skip + 1 then leaves out exactly this
// function and the frames asked for.
__attribute__((noinline)) std::string named_stack_here(unsigned long long skip) {
  std::uint64_t addresses[MAX_FRAMES];
  const std::size_t count = platform_stack_here(addresses, MAX_FRAMES, skip + 1);
  std::vector<ObjectFrame> frames;
  std::map<std::string, std::uint64_t> bases;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t start = 0;
    const char* module = nullptr;
    if (!platform_module_of(addresses[i], start, module)) {
      frames.push_back({"?", 0});
      continue;
    }
    std::string path = (module == nullptr || module[0] == 0) ? std::string(state().binary.view())
                                                             : std::string(module);
    // The remembered path is empty before crash_install, so the platform is asked directly.
    if (path.empty()) {
      PathText own;
      platform_binary_path(own);
      path = own.view();
    }
    auto base = bases.find(path);
    if (base == bases.end()) base = bases.emplace(path, preferred_load_address(path)).first;
    // Address 0x7f0000001234 with start 0x7f0000000000 gives 0x1234 for a file based at 0, and
    // 0x401234 for one based at 0x400000.
    frames.push_back({path, addresses[i] - start + base->second});
  }
  const std::string text = stack_text(resolve_frames(frames));
  // No frames at all gives an empty string instead of stack_text's "(none)"; crash_report_soft
  // puts in its own.
  return count == 0 ? std::string() : text;
}
}  // namespace quenlor::crash_report
