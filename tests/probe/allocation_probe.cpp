// tests/probe/allocation_probe.cpp: the program with every operator new and every allocation SDL
// makes counted on its main thread over a stretch of frames (QV_ALLOCATION_FRAMES="FIRST:LAST"); it
// prints the counts when the last frame is handed over. QV_ALLOCATION_TRACE=N prints the call stacks
// of the first N counted allocations to standard error, to find where they come from.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#include <new>

#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include "port/platform/host/frame_handover.h"

namespace {
// Counts memory allocations by replacing the global operator new and delete and SDL's memory
// functions with ones that count and pass on to malloc and free. main reads the range of frames
// and installs the SDL functions and count_frame before it starts the program. count_frame then
// sees each frame on its way to the renderer, switches counting on at the first frame of the
// range, and switches it off and prints at the last. Allocations count only on the thread that
// hands frames over, which count_frame marks.
thread_local bool t_main_thread = false;
bool s_counting = false;
std::uint64_t s_allocations = 0;
std::uint64_t s_bytes = 0;
std::uint64_t s_sdl_allocations = 0;
std::uint64_t s_frame = 0;
std::uint64_t s_first = 0;
std::uint64_t s_last = 0;
std::uint64_t s_traces_left = 0;
// Guards against recursion: taking or printing a stack may itself allocate and come back here
// through operator new.
thread_local bool t_tracing = false;

// Prints the calling stack of a counted allocation while traces are left.
void trace_allocation(const char* kind) {
  if (s_traces_left == 0 || t_tracing) return;
  --s_traces_left;
  t_tracing = true;
  void* frames[32];
  const int depth = backtrace(frames, 32);
  std::fprintf(stderr, "[allocation-probe] %s allocation at frame %llu:\n", kind,
               static_cast<unsigned long long>(s_frame));
  // Writes straight to the descriptor without calling malloc, unlike backtrace_symbols, which
  // returns an allocated array.
  backtrace_symbols_fd(frames, depth, STDERR_FILENO);
  t_tracing = false;
}

void* allocate(std::size_t size, std::size_t alignment, bool throwing) {
  if (s_counting && t_main_thread) {
    ++s_allocations;
    // Adds the size asked for, before any rounding. SDL's sizes are not added, so the printed
    // bytes cover operator new alone.
    s_bytes += size;
    trace_allocation("operator new");
  }
  // operator new must return a usable pointer even for 0 bytes, while malloc(0) may return null
  // and would look like a failure.
  if (size == 0) size = 1;
  // The plain forms pass alignment 0 and so end up in malloc. For larger alignments the size is
  // rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become
  // 163 / 64 * 64 = 128.
  void* memory = alignment <= alignof(std::max_align_t)
                     ? std::malloc(size)
                     : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory == nullptr && throwing) throw std::bad_alloc();
  return memory;
}

// SDL's own allocations (its audio queue, events, ...), counted apart from operator new.
void count_sdl_allocation() {
  if (!s_counting || !t_main_thread) return;
  ++s_sdl_allocations;
  trace_allocation("SDL");
}
void* sdl_malloc(std::size_t size) {
  count_sdl_allocation();
  return std::malloc(size);
}
void* sdl_calloc(std::size_t count, std::size_t size) {
  count_sdl_allocation();
  return std::calloc(count, size);
}
// Each call counts as one allocation, also when the block merely grows in place.
void* sdl_realloc(void* memory, std::size_t size) {
  count_sdl_allocation();
  return std::realloc(memory, size);
}
void sdl_free(void* memory) { std::free(memory); }

// Counts the frames handed over and passes them on to the renderer.
void count_frame(const qv::GameFrame& frame, std::uint64_t time) {
  t_main_thread = true;
  ++s_frame;
  // Counting starts inside the handover of the first frame, so handing that frame to the renderer
  // is included. Frame numbers start at 1, so without QV_ALLOCATION_FRAMES the 0 in s_first never
  // matches.
  if (s_frame == s_first) {
    s_allocations = 0;
    s_bytes = 0;
    s_sdl_allocations = 0;
    s_counting = true;
  }
  if (s_frame == s_last && s_counting) {
    // Switched off before printing, so that printf's own allocations stay out, as does the
    // handover of this last frame.
    s_counting = false;
    std::printf("[allocation-probe] frames %llu to %llu: %llu allocations, %llu bytes, %llu by SDL\n",
                static_cast<unsigned long long>(s_first), static_cast<unsigned long long>(s_last),
                static_cast<unsigned long long>(s_allocations),
                static_cast<unsigned long long>(s_bytes),
                static_cast<unsigned long long>(s_sdl_allocations));
    std::fflush(stdout);
  }
  qv::renderer_submit(frame, time);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0, true); }
void* operator new[](std::size_t size) { return allocate(size, 0, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, false); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), true); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), true); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, std::size_t(a), false);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, std::size_t(a), false);
}
// Memory from malloc and from aligned_alloc is both released with free, so the delete forms need
// neither size nor alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

int main(int argc, char* argv[]) {
  if (const char* frames = std::getenv("QV_ALLOCATION_FRAMES")) {
    char* end = nullptr;
    s_first = std::strtoull(frames, &end, 10);
    // Without a colon s_last stays 0, which no frame number matches, so nothing is printed.
    if (*end == ':') s_last = std::strtoull(end + 1, nullptr, 10);
  }
  if (const char* traces = std::getenv("QV_ALLOCATION_TRACE")) s_traces_left = std::strtoull(traces, nullptr, 10);
  // Has to come before SDL allocates anything, or a block from SDL's former allocator could reach
  // sdl_free.
  SDL_SetMemoryFunctions(sdl_malloc, sdl_calloc, sdl_realloc, sdl_free);
  qv::frame_handover_set_sink(count_frame);
  return SDL_RunApp(argc, argv, SDL_main, nullptr);
}
