// port/renderer/vulkan/vulkan_device.h: the Vulkan instance, GPU, logical device, memory allocator,
// command pool and the pipeline cache kept in "vulkan-pipelines.bin" between runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "port/renderer/vulkan/vulkan_api.h"

struct SDL_Window;

namespace qv {
// A pipeline cache file above this size is not read.
constexpr std::uintmax_t PIPELINE_CACHE_LIMIT = 67108864;
// Frame fences are waited for at most this long; a GPU that takes longer is taken as lost.
constexpr std::uint64_t FENCE_TIME_LIMIT_NS = 10'000'000'000ull;

class VulkanDevice;

struct VulkanDeviceStart {
  std::unique_ptr<VulkanDevice> device;  // empty on failure
  std::string error;                     // why, when there is no device
};

class VulkanDevice {
 public:
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;
  ~VulkanDevice();  // writes the pipeline cache file, then releases everything

  // Reads QV_VK_VALIDATION and QV_VK_DEVICE. An empty cache path keeps no cache file.
  static VulkanDeviceStart create(SDL_Window* window, const std::filesystem::path& cache_path);

  // Records one command buffer, submits it and waits for the queue to be idle.
  bool run_now(const std::function<void(VkCommandBuffer)>& recorder);
  // Waits for the fences with FENCE_TIME_LIMIT_NS; false (reported once) when the GPU is lost.
  bool wait_fences(std::span<const VkFence> fences);
  // Hands the window's surface to its new owner; the device no longer holds it.
  VkSurfaceKHR take_surface();

  static VKAPI_ATTR VkBool32 VKAPI_CALL on_validation(
      VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data);

  VkInstance instance() const { return m_instance; }
  VkPhysicalDevice physical_device() const { return m_physical_device; }
  VkDevice device() const { return m_device; }
  VkQueue queue() const { return m_queue; }
  std::uint32_t queue_family() const { return m_queue_family; }
  VmaAllocator allocator() const { return m_allocator; }
  VkCommandPool command_pool() const { return m_command_pool; }
  const std::string& name() const { return m_name; }
  float max_anisotropy() const { return m_max_anisotropy; }
  VkPipelineCache pipeline_cache() const { return m_pipeline_cache; }
  bool lost() const { return m_lost; }

 private:
  VulkanDevice() = default;
  std::string start(SDL_Window* window, const std::filesystem::path& cache_path);
  void write_pipeline_cache();

  VkInstance m_instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT m_messenger = VK_NULL_HANDLE;
  VkSurfaceKHR m_surface = VK_NULL_HANDLE;
  VkPhysicalDevice m_physical_device = VK_NULL_HANDLE;
  VkDevice m_device = VK_NULL_HANDLE;
  VkQueue m_queue = VK_NULL_HANDLE;
  std::uint32_t m_queue_family = 0;
  VmaAllocator m_allocator = nullptr;
  VkCommandPool m_command_pool = VK_NULL_HANDLE;
  std::string m_name;
  float m_max_anisotropy = 1.0f;
  VkPipelineCache m_pipeline_cache = VK_NULL_HANDLE;
  std::filesystem::path m_cache_path;
  bool m_lost = false;
};

// Whether the bytes begin with a version-one pipeline cache header made by this GPU.
bool pipeline_cache_fits(std::span<const std::uint8_t> bytes,
                         const VkPhysicalDeviceProperties& properties);
// The cache file's bytes, or nothing when it is missing, too large, short or made elsewhere.
std::vector<std::uint8_t> read_pipeline_cache(const std::filesystem::path& path,
                                              const VkPhysicalDeviceProperties& properties);
// QV_VK_VALIDATION: on when set to anything but exactly "0" (an empty value counts as set).
bool validation_requested(const char* value);
}  // namespace qv
