// port/renderer/vulkan/vulkan_api.h: the Vulkan entry points (through volk) and the memory
// allocator.
#pragma once
#include <volk.h>

#include <vk_mem_alloc.h>
