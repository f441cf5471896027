// port/platform/fuzz/floor_handover.h: the floor hand-over test (QV_FLOOR_HANDOVER): in one process, the
// current floor captured, reloaded and restored as when another player takes it over.
#pragma once
#include <cstdint>

namespace qv {
// Runs the test at `update`; a refused capture finishes the run with status 4.
void floor_handover_run(std::uint64_t update);
}  // namespace qv
