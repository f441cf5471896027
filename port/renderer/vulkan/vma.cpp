// port/renderer/vulkan/vma.cpp: the one compiled copy of the Vulkan memory allocator.
#define VMA_IMPLEMENTATION
#include "port/renderer/vulkan/vulkan_api.h"
