// tests/probe/allocation_probe.cpp: the program with every operator new counted on its main thread
// over a stretch of frames (QV_ALLOCATION_FRAMES="FIRST:LAST"); it prints the count when the last
// frame is handed over.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstdlib>
#include <new>

#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include "port/platform/frame_handover.h"

namespace {
thread_local bool t_main_thread = false;
bool s_counting = false;
std::uint64_t s_allocations = 0;
std::uint64_t s_bytes = 0;
std::uint64_t s_frame = 0;
std::uint64_t s_first = 0;
std::uint64_t s_last = 0;

void* allocate(std::size_t size, std::size_t alignment, bool throwing) {
  if (s_counting && t_main_thread) {
    ++s_allocations;
    s_bytes += size;
  }
  if (size == 0) size = 1;
  void* memory = alignment <= alignof(std::max_align_t)
                     ? std::malloc(size)
                     : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (memory == nullptr && throwing) throw std::bad_alloc();
  return memory;
}

// Counts the frames handed over and passes them on to the renderer.
void count_frame(const qv::GameFrame& frame, std::uint64_t time) {
  t_main_thread = true;
  ++s_frame;
  if (s_frame == s_first) {
    s_allocations = 0;
    s_bytes = 0;
    s_counting = true;
  }
  if (s_frame == s_last && s_counting) {
    s_counting = false;
    std::printf("[allocation-probe] frames %llu to %llu: %llu allocations, %llu bytes\n",
                static_cast<unsigned long long>(s_first), static_cast<unsigned long long>(s_last),
                static_cast<unsigned long long>(s_allocations),
                static_cast<unsigned long long>(s_bytes));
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
    if (*end == ':') s_last = std::strtoull(end + 1, nullptr, 10);
  }
  qv::frame_handover_set_sink(count_frame);
  return SDL_RunApp(argc, argv, SDL_main, nullptr);
}
