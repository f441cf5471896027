// libquenlor/src/fuzz_note.h: notes that the fuzzer counts in its coverage record.
#pragma once
#include <string_view>

namespace quenlor {
// Counts and prints the note while the fuzzer runs; does nothing otherwise. Cannot fail.
void fuzz_note(std::string_view text);
}  // namespace quenlor
