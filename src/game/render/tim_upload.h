// src/game/render/tim_upload.h: puts a file's TIM images into the emulated video memory.
#pragma once
#include <cstdint>

// Every TIM of the bytes goes to video memory at the place it carries; a refused file is fatal.
void tim_upload_images(const std::uint8_t* bytes, std::uint64_t size);
