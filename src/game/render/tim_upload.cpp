// src/game/render/tim_upload.cpp: puts a file's TIM images into the emulated video memory.
#include "src/game/render/tim_upload.h"

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/texture_store.h"

void tim_upload_images(const std::uint8_t* bytes, std::uint64_t size) {
  if (!qv::texture_store_upload_tim(&qv::host_textures(), bytes, static_cast<std::size_t>(size))) {
    qv::host_fail("Invalid TIM resource or texture allocation failure.");
  }
}
