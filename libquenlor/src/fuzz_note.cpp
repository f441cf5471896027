// libquenlor/src/fuzz_note.cpp: notes that the fuzzer counts in its coverage record.
#include "libquenlor/src/fuzz_note.h"

namespace quenlor {
// For now: the fuzzer never runs, so notes are dropped.
void fuzz_note(std::string_view) {}
}  // namespace quenlor
