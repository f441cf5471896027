// src/game/resources/resource_file.h: game files under "QV/" loaded whole into the arena or a buffer, the
// chunked layout the data files share, and the index of the item model files.
#pragma once
#include <cstdint>

#include "port/platform/files/data_files.h"
#include "src/lib/codec.h"
#include "src/lib/memory_arena.h"

constexpr int QV_ITEM_MODEL_FILE_COUNT = 80;
constexpr int QV_RESOURCE_PATH_BYTES = 128;  // "QV/" + name, terminator included

// One chunk's payload, used in place in the loaded file.
struct QvResourceChunk {
  const std::uint8_t* data;
  std::uint64_t size;
};

struct QvItemModelFile {
  char path[32];       // "ITEM%d/I%03d.TMD"
  std::uint64_t size;  // 0: the file is absent
};
static_assert(sizeof(QvItemModelFile) == 40);

extern QvItemModelFile item_model_files[QV_ITEM_MODEL_FILE_COUNT];

// The chunk at `offset` (a 32-bit little-endian size, then the payload); moves `offset` past it.
// A header or payload past the end of the file stops the program.
QvResourceChunk resource_chunk_read(Bytes file, std::uint64_t& offset);

// Opens "QV/" + name; a path over 127 characters is InvalidPath without touching the disk.
qv::FileResult resource_file_open(qv::DataFile* record, const char* name);
// True when it failed (after reporting the code); the arena is then left as it was.
bool resource_file_try_load_allocated(QvMemoryArena* arena, std::uint8_t** out_data,
                                      const char* name, std::uint64_t* out_size);
// As above, but a failure stops the program.
void resource_file_load_allocated(QvMemoryArena* arena, std::uint8_t** out_data, const char* name,
                                  std::uint64_t* out_size);
[[noreturn]] void resource_file_fail(const char* name);
// True when it failed (after reporting the code).
bool resource_file_load_into(void* buffer, std::uint64_t capacity, const char* name,
                             std::uint64_t* out_size);
void resource_file_index_item_models();  // callers use this name; the trampoline owns it
void qv_game_resource_file_index_item_models();
// True when it failed; loads into memory_arena.
bool resource_file_load_item_model(std::uint8_t** out_data, int item_id, std::uint64_t* out_size);
void resource_file_reset_module_state();
