// src/game/resources/resource_file.cpp: game files under "QV/" loaded whole into the arena or a buffer, the
// chunked layout the data files share, and the index of the item model files.
#include "src/game/resources/resource_file.h"

#include <cstdio>

#include "port/ext/mods/mod_content.h"
#include "port/platform/host/host.h"
#include "src/lib/restore_initial_value.h"

// Turns a resource name into a path under "QV/", opens it and brings the whole file into memory,
// either in a new arena block or in a buffer of the caller. The bool loaders return true on
// failure, and resource_file_load_allocated turns that into a stop of the program.
// resource_chunk_read then splits a loaded file without copying, so chunks live only as long as
// the file's memory. Item models go through a table of paths and sizes that must be indexed before
// any model is requested.
QvItemModelFile item_model_files[QV_ITEM_MODEL_FILE_COUNT];

namespace {
// False when "QV/" + name does not fit the 128-byte buffer; a longer path is refused, not cut.
bool resource_path(const char* name, char (&path)[QV_RESOURCE_PATH_BYTES]) {
  const int length = std::snprintf(path, sizeof path, "QV/%s", name != nullptr ? name : "");
  // snprintf returns the length without the terminator, so 127 is the longest path accepted, which
  // leaves 124 characters after "QV/". A null name is formatted as empty text and then refused.
  return name != nullptr && length >= 0 && length < QV_RESOURCE_PATH_BYTES;
}
}  // namespace

QvResourceChunk resource_chunk_read(Bytes file, std::uint64_t& offset) {
  // The offset is compared first, so the subtraction cannot wrap below zero.
  if (offset > file.size || file.size - offset < 4) {
    qv::host_fail("Truncated resource chunk header");
  }
  const std::uint32_t size = qv::codec::load_u32(file.data + offset);
  // Compares with what is left instead of adding to the offset, so a huge size cannot overflow the
  // test. A size of 0 is accepted.
  if (size > file.size - offset - 4) qv::host_fail("Truncated resource chunk payload");
  const QvResourceChunk chunk{file.data + offset + 4, size};
  // There is no padding between chunks: at offset 0 a size of 10 puts the payload at 4 and the
  // next header at 14.
  offset += 4 + static_cast<std::uint64_t>(size);
  return chunk;
}

qv::FileResult resource_file_open(qv::DataFile* record, const char* name) {
  char path[QV_RESOURCE_PATH_BYTES];
  if (!resource_path(name, path)) {
    // The record is closed here too, since the callers below close it whether or not the open
    // succeeded.
    qv::data_file_close(record);
    return qv::FileResult::InvalidPath;
  }
  return qv::data_file_open(record, path);
}

bool resource_file_try_load_allocated(QvMemoryArena* arena, std::uint8_t** out_data,
                                      const char* name, std::uint64_t* out_size) {
  *out_data = nullptr;
  if (out_size != nullptr) *out_size = 0;
  qv::DataFile record;
  qv::FileResult result = resource_file_open(&record, name);
  std::uint8_t* data = nullptr;
  if (result == qv::FileResult::Ok) {
    // An empty file counts as a failed read, so a successful load always yields at least one byte.
    if (record.size == 0) {
      result = qv::FileResult::IoFailed;
    } else if ((data = memory_allocate(arena, record.size)) == nullptr) {
      result = qv::FileResult::OutOfMemory;
    } else {
      result = qv::data_file_read(&record, data, record.size);
      if (result != qv::FileResult::Ok) memory_release_last(arena);
    }
  }
  // Read before the record is closed, for use after it.
  const std::uint64_t size = record.size;
  qv::data_file_close(&record);
  if (result != qv::FileResult::Ok) {
    qv::data_file_report_error(result, name);
    return true;
  }
  *out_data = data;
  if (out_size != nullptr) *out_size = size;
  return false;
}

void resource_file_load_allocated(QvMemoryArena* arena, std::uint8_t** out_data, const char* name,
                                  std::uint64_t* out_size) {
  if (resource_file_try_load_allocated(arena, out_data, name, out_size)) resource_file_fail(name);
}

void resource_file_fail(const char* name) {
  char message[192];
  std::snprintf(message, sizeof message, "Cannot load required resource QV/%s.",
                name != nullptr ? name : "(null)");
  qv::host_fail(message);
}

bool resource_file_load_into(void* buffer, std::uint64_t capacity, const char* name,
                             std::uint64_t* out_size) {
  qv::DataFile record;
  qv::FileResult result = resource_file_open(&record, name);
  if (result == qv::FileResult::Ok) result = qv::data_file_read(&record, buffer, capacity);
  const std::uint64_t size = record.size;
  qv::data_file_close(&record);
  if (result != qv::FileResult::Ok) {
    qv::data_file_report_error(result, name);
    return true;
  }
  // Written only on success; on failure the caller's value stays as it was, unlike in the
  // allocating loader, which sets it to 0 first.
  if (out_size != nullptr) *out_size = size;
  return false;
}

void qv_game_resource_file_index_item_models() {
  for (int i = 0; i < QV_ITEM_MODEL_FILE_COUNT; ++i) {
    QvItemModelFile& entry = item_model_files[i];
    // Thirty models share a folder and numbers start at 1: index 0 is "ITEM1/I001.TMD", 29 is
    // "ITEM1/I030.TMD", 30 is "ITEM2/I031.TMD".
    std::snprintf(entry.path, sizeof entry.path, "ITEM%d/I%03d.TMD", i / 30 + 1, i + 1);
    entry.size = 0;
    qv::DataFile record;
    const qv::FileResult result = resource_file_open(&record, entry.path);
    if (result == qv::FileResult::Ok) {
      entry.size = record.size;
    } else if (result != qv::FileResult::NotFound) {
      qv::data_file_report_error(result, entry.path);
    }
    qv::data_file_close(&record);
  }
}

bool resource_file_load_item_model(std::uint8_t** out_data, int item_id, std::uint64_t* out_size) {
  *out_data = nullptr;
  if (out_size != nullptr) *out_size = 0;
  if (item_id < 0 || item_id > 254) return true;
  const int model = qv::extra_item_model(static_cast<std::uint8_t>(item_id));
  // Returns failure without a report. Until the index has been built all sizes are 0, so each
  // request ends here.
  if (model >= QV_ITEM_MODEL_FILE_COUNT || item_model_files[model].size == 0) return true;
  return resource_file_try_load_allocated(&memory_arena, out_data, item_model_files[model].path,
                                          out_size);
}

void resource_file_reset_module_state() { qv::restore_initial_value(item_model_files); }
