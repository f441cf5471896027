// port/renderer/vulkan/vulkan_device.cpp: the Vulkan instance, GPU, logical device, memory
// allocator, command pool and the pipeline cache kept in "vulkan-pipelines.bin" between runs.
#include "port/renderer/vulkan/vulkan_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

namespace qv {
namespace {
// Brings up Vulkan in stages that build on one another: loader, instance, window surface, GPU,
// device and queue, allocator, command pool and pipeline cache. start keeps its handles in members
// as it goes and returns an empty string for success or an error text, so the destructor can
// release a half-built device. Afterwards run_now does one-off work on the queue and waits for it,
// while wait_fences waits under a time limit and remembers a lost GPU. Cache data is checked
// against the chosen GPU before use and written back on destruction.
constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Reads little-endian whatever the host's byte order. The caller must make sure that four bytes
// exist from `at` on.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::string result_text(VkResult result) { return "VkResult " + std::to_string(int(result)); }

// Asks for the count first and the entries second. Any result but VK_SUCCESS, including
// VK_INCOMPLETE when the list grew in between, counts as the layer being absent.
bool has_layer(const char* name) {
  std::uint32_t count = 0;
  if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> layers(count);
  if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) return false;
  return std::any_of(layers.begin(), layers.end(), [&](const VkLayerProperties& l) {
    return std::strcmp(l.layerName, name) == 0;
  });
}

bool has_device_extension(VkPhysicalDevice gpu, const char* name) {
  std::uint32_t count = 0;
  if (vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr) != VK_SUCCESS) {
    return false;
  }
  std::vector<VkExtensionProperties> extensions(count);
  if (vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, extensions.data()) != VK_SUCCESS) {
    return false;
  }
  return std::any_of(extensions.begin(), extensions.end(), [&](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, name) == 0;
  });
}

// The first family with graphics, or none.
std::optional<std::uint32_t> graphics_family(VkPhysicalDevice gpu) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (families[i].queueCount > 0 && (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) return i;
  }
  return std::nullopt;
}

// A failed query counts as no support.
bool presents_to(VkPhysicalDevice gpu, std::uint32_t family, VkSurfaceKHR surface) {
  VkBool32 supported = VK_FALSE;
  return vkGetPhysicalDeviceSurfaceSupportKHR(gpu, family, surface, &supported) == VK_SUCCESS &&
         supported == VK_TRUE;
}

// Vulkan 1.1, the swapchain extension, a graphics queue and some family presenting to the surface.
bool suitable(VkPhysicalDevice gpu, VkSurfaceKHR surface) {
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(gpu, &properties);
  if (properties.apiVersion < VK_API_VERSION_1_1) return false;
  if (!has_device_extension(gpu, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) return false;
  if (!graphics_family(gpu)) return false;
  std::uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
  // The presenting family found here may differ from the graphics family; start tests the graphics
  // family by itself once the device exists.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (presents_to(gpu, i, surface)) return true;
  }
  return false;
}
}  // namespace

// Null, meaning an unset variable, and exactly "0" turn validation off. Any other text turns it
// on, even an empty one.
bool validation_requested(const char* value) {
  return value != nullptr && std::strcmp(value, "0") != 0;
}

// Compares the header that Vulkan puts before cache data: length, version, vendor and device ids
// of four bytes each, then the 16-byte UUID, 32 bytes in all. Data from another GPU or driver
// build fails here and is not offered to the driver.
bool pipeline_cache_fits(std::span<const std::uint8_t> bytes,
                         const VkPhysicalDeviceProperties& properties) {
  if (bytes.size() < 32) return false;
  const std::uint32_t header_length = read_u32(bytes, 0);
  // The length is the file's own claim, so it must cover the 32 bytes compared here and stay
  // within the data.
  if (header_length < 32 || header_length > bytes.size()) return false;
  if (read_u32(bytes, 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) return false;
  if (read_u32(bytes, 8) != properties.vendorID) return false;
  if (read_u32(bytes, 12) != properties.deviceID) return false;
  return std::memcmp(bytes.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

// Every failure gives an empty result, which start turns into an empty cache, so a missing or
// stale file costs compile time but doesn't stop the start.
std::vector<std::uint8_t> read_pipeline_cache(const std::filesystem::path& path,
                                              const VkPhysicalDeviceProperties& properties) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // Tested before the vector is allocated, so an oversized file takes no memory.
  if (error || size > PIPELINE_CACHE_LIMIT) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  // Catches a file that changed after its size was taken: fewer bytes read means it shrank, and a
  // byte beyond the end means it grew.
  if (std::uintmax_t(in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof()) {
    return {};
  }
  if (!pipeline_cache_fits(bytes, properties)) return {};
  return bytes;
}

VKAPI_ATTR VkBool32 VKAPI_CALL VulkanDevice::on_validation(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  // The severity bits rise in value from verbose through info and warning to error, so a plain
  // comparison ranks them.
  if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
  const char* text = data && data->pMessage ? data->pMessage : "";
  std::fprintf(stderr, "[vulkan] %s: %s\n",
               severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT ? "error" : "warning",
               text);
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it fail.
  return VK_FALSE;
}

// When start fails, the unique_ptr destroys the device on return, which releases whatever stages
// had succeeded.
VulkanDeviceStart VulkanDevice::create(SDL_Window* window,
                                       const std::filesystem::path& cache_path) {
  std::unique_ptr<VulkanDevice> device(new VulkanDevice());
  std::string error = device->start(window, cache_path);
  if (!error.empty()) return {nullptr, error};
  return {std::move(device), {}};
}

std::string VulkanDevice::start(SDL_Window* window, const std::filesystem::path& cache_path) {
  // volk takes its entry point from the loader SDL uses, so the surface SDL creates and the calls
  // made here go through the same Vulkan library.
  auto loader = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (!loader) return std::string("Vulkan loader: ") + SDL_GetError();
  volkInitializeCustom(loader);

  std::uint32_t version = VK_API_VERSION_1_0;
  // A Vulkan 1.0 loader lacks this function, leaving the pointer null and the version at 1.0,
  // which the next line rejects.
  if (vkEnumerateInstanceVersion) vkEnumerateInstanceVersion(&version);
  if (version < VK_API_VERSION_1_1) return "instance: Vulkan 1.1 is not available";
  std::uint32_t sdl_count = 0;
  const char* const* sdl_extensions = SDL_Vulkan_GetInstanceExtensions(&sdl_count);
  if (!sdl_extensions) return std::string("instance: ") + SDL_GetError();
  std::vector<const char*> extensions(sdl_extensions, sdl_extensions + sdl_count);
  std::vector<const char*> layers;
  const bool validation = validation_requested(std::getenv("QV_VK_VALIDATION"));
  if (validation) {
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Naming a missing layer would make vkCreateInstance fail, so validation goes on without it.
    if (has_layer(VALIDATION_LAYER)) layers.push_back(VALIDATION_LAYER);
  }
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Qerenvald";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instance_info{};
  instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instance_info.pApplicationInfo = &app;
  instance_info.enabledExtensionCount = std::uint32_t(extensions.size());
  instance_info.ppEnabledExtensionNames = extensions.data();
  instance_info.enabledLayerCount = std::uint32_t(layers.size());
  instance_info.ppEnabledLayerNames = layers.data();
  VkResult made = vkCreateInstance(&instance_info, nullptr, &m_instance);
  if (made != VK_SUCCESS) {
    // The destructor decides by null handles what to destroy, so a failed creation has to leave
    // null behind, here and in the stages below.
    m_instance = VK_NULL_HANDLE;
    return "instance: " + result_text(made);
  }
  // Loads the instance-level functions; the device-level ones follow from volkLoadDevice, which
  // fetches them directly from the device.
  volkLoadInstanceOnly(m_instance);
  if (validation && vkCreateDebugUtilsMessengerEXT) {
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = &VulkanDevice::on_validation;
    messenger.pUserData = this;
    // A missing messenger only loses messages, so unlike the other stages this one doesn't end the
    // start.
    if (vkCreateDebugUtilsMessengerEXT(m_instance, &messenger, nullptr, &m_messenger) !=
        VK_SUCCESS) {
      m_messenger = VK_NULL_HANDLE;
    }
  }

  // The surface must exist before a GPU is chosen, because suitable asks whether each one can
  // present to it.
  if (!SDL_Vulkan_CreateSurface(window, m_instance, nullptr, &m_surface)) {
    m_surface = VK_NULL_HANDLE;
    return std::string("surface: ") + SDL_GetError();
  }

  std::uint32_t gpu_count = 0;
  VkResult listed = vkEnumeratePhysicalDevices(m_instance, &gpu_count, nullptr);
  std::vector<VkPhysicalDevice> gpus(gpu_count);
  if (listed == VK_SUCCESS)
    listed = vkEnumeratePhysicalDevices(m_instance, &gpu_count, gpus.data());
  // VK_INCOMPLETE is accepted, since the GPUs that were returned are still usable.
  if (listed != VK_SUCCESS && listed != VK_INCOMPLETE) return "GPU: " + result_text(listed);
  // The second call may return fewer GPUs than the first counted, and the leftover null handles
  // must not reach suitable.
  gpus.resize(gpu_count);
  std::erase_if(gpus, [&](VkPhysicalDevice gpu) { return !suitable(gpu, m_surface); });
  // Discrete GPUs first, the others in the driver's order.
  std::stable_sort(gpus.begin(), gpus.end(), [](VkPhysicalDevice a, VkPhysicalDevice b) {
    VkPhysicalDeviceProperties pa, pb;
    vkGetPhysicalDeviceProperties(a, &pa);
    vkGetPhysicalDeviceProperties(b, &pb);
    // True only for a discrete GPU against a non-discrete one. Two of the same kind compare as
    // equal, and the stable sort then keeps their order.
    return pa.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU &&
           pb.deviceType != VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
  });
  if (gpus.empty()) return "GPU: none suitable";
  const char* wanted = std::getenv("QV_VK_DEVICE");
  VkPhysicalDeviceProperties properties{};
  // An empty variable counts as unset.
  if (wanted && *wanted) {
    for (VkPhysicalDevice gpu : gpus) {
      vkGetPhysicalDeviceProperties(gpu, &properties);
      // Matches any part of the name, with case mattering, and takes the first hit in sorted
      // order. The break also leaves `properties` describing the chosen GPU, which the name,
      // anisotropy limit and cache check below rely on.
      if (std::strstr(properties.deviceName, wanted)) {
        m_physical_device = gpu;
        break;
      }
    }
    // A wanted GPU that is missing or unsuitable ends the start instead of falling back to
    // another.
    if (!m_physical_device) return std::string("GPU: none named like ") + wanted;
  } else {
    m_physical_device = gpus.front();
    vkGetPhysicalDeviceProperties(m_physical_device, &properties);
  }
  m_name = properties.deviceName;

  VkPhysicalDeviceFeatures offered{};
  vkGetPhysicalDeviceFeatures(m_physical_device, &offered);
  VkPhysicalDeviceFeatures features{};
  // Enabling a feature the GPU doesn't offer would make vkCreateDevice fail, so the offered value
  // is passed on. Without it the anisotropy limit stays 1, meaning no anisotropic filtering.
  features.samplerAnisotropy = offered.samplerAnisotropy;
  m_max_anisotropy =
      offered.samplerAnisotropy ? std::max(properties.limits.maxSamplerAnisotropy, 1.0f) : 1.0f;

  const std::optional<std::uint32_t> family = graphics_family(m_physical_device);
  if (!family) return "no graphics queue";
  m_queue_family = *family;
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue_info.queueFamilyIndex = m_queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  const char* device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo device_info{};
  device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  device_info.enabledExtensionCount = 1;
  device_info.ppEnabledExtensionNames = device_extensions;
  device_info.pEnabledFeatures = &features;
  made = vkCreateDevice(m_physical_device, &device_info, nullptr, &m_device);
  if (made != VK_SUCCESS) {
    m_device = VK_NULL_HANDLE;
    return "device: " + result_text(made);
  }
  volkLoadDevice(m_device);
  vkGetDeviceQueue(m_device, m_queue_family, 0, &m_queue);
  if (!m_queue) return "no graphics queue";
  // A single queue is created, so the family that draws must also be able to present.
  if (!presents_to(m_physical_device, m_queue_family, m_surface)) {
    return "the graphics queue cannot present to the window";
  }

  // With volk the Vulkan functions are pointers loaded at run time, so the allocator gets the two
  // lookup functions and finds the rest through them.
  VmaVulkanFunctions functions{};
  functions.vkGetInstanceProcAddr = vkGetInstanceProcAddr;
  functions.vkGetDeviceProcAddr = vkGetDeviceProcAddr;
  VmaAllocatorCreateInfo allocator_info{};
  allocator_info.vulkanApiVersion = VK_API_VERSION_1_1;
  allocator_info.physicalDevice = m_physical_device;
  allocator_info.device = m_device;
  allocator_info.instance = m_instance;
  allocator_info.pVulkanFunctions = &functions;
  if (vmaCreateAllocator(&allocator_info, &m_allocator) != VK_SUCCESS) {
    m_allocator = nullptr;
    return "memory allocator";
  }

  VkCommandPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Lets a command buffer from this pool be reset and recorded again by itself, without resetting
  // the whole pool.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = m_queue_family;
  if (vkCreateCommandPool(m_device, &pool, nullptr, &m_command_pool) != VK_SUCCESS) {
    m_command_pool = VK_NULL_HANDLE;
    return "command pool";
  }

  std::vector<std::uint8_t> initial;
  if (!cache_path.empty()) initial = read_pipeline_cache(cache_path, properties);
  VkPipelineCacheCreateInfo cache{};
  cache.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  cache.initialDataSize = initial.size();
  cache.pInitialData = initial.empty() ? nullptr : initial.data();
  if (vkCreatePipelineCache(m_device, &cache, nullptr, &m_pipeline_cache) != VK_SUCCESS) {
    m_pipeline_cache = VK_NULL_HANDLE;
    return "pipeline cache";
  }
  m_cache_path = cache_path;
  return {};
}

// Writes to a neighbouring file and renames it over the old one, so an interrupted write leaves
// the previous cache whole. Failures are tolerated, since the cache only saves time.
void VulkanDevice::write_pipeline_cache() {
  if (!m_pipeline_cache || m_cache_path.empty()) return;
  std::size_t size = 0;
  if (vkGetPipelineCacheData(m_device, m_pipeline_cache, &size, nullptr) != VK_SUCCESS ||
      size == 0) {
    return;
  }
  std::vector<char> bytes(size);
  if (vkGetPipelineCacheData(m_device, m_pipeline_cache, &size, bytes.data()) != VK_SUCCESS) {
    return;
  }
  std::filesystem::path partial = m_cache_path;
  // Appends to the whole name, giving "vulkan-pipelines.bin.partial" in the same folder, where a
  // rename needs no copying between drives.
  partial += ".partial";
  {
    // The inner block closes the file before the rename, which Windows can refuse while it is
    // open.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(size));
    out.flush();
    // A short or failed write, such as on a full disk, leaves the old cache in place.
    if (!out) return;
  }
  std::error_code error;
  std::filesystem::rename(partial, m_cache_path, error);
  if (error) {
    std::fprintf(stderr, "[vulkan] cannot keep the pipeline cache: %s\n", error.message().c_str());
  }
}

// Waits for the GPU first, then frees in reverse order of dependence: the cache is saved while its
// handle lives, device objects go before the device, and surface and messenger before the
// instance. Everything else made from this device has to be destroyed earlier.
VulkanDevice::~VulkanDevice() {
  if (m_device) {
    vkDeviceWaitIdle(m_device);
    write_pipeline_cache();
    if (m_pipeline_cache) vkDestroyPipelineCache(m_device, m_pipeline_cache, nullptr);
    if (m_command_pool) vkDestroyCommandPool(m_device, m_command_pool, nullptr);
    if (m_allocator) vmaDestroyAllocator(m_allocator);
    vkDestroyDevice(m_device, nullptr);
  }
  if (m_instance) {
    if (m_surface) vkDestroySurfaceKHR(m_instance, m_surface, nullptr);
    if (m_messenger) vkDestroyDebugUtilsMessengerEXT(m_instance, m_messenger, nullptr);
    vkDestroyInstance(m_instance, nullptr);
  }
}

// Hands the surface to the caller, who must destroy it before the instance goes. The member
// becomes null, so the destructor leaves it alone and a second call returns null.
VkSurfaceKHR VulkanDevice::take_surface() { return std::exchange(m_surface, VK_NULL_HANDLE); }

// Records, submits and waits in one call, so whatever the recorder captures by reference or uses
// on the GPU need only outlive the call when it succeeds. False can come from any step, and the
// recorder may not have run at all.
bool VulkanDevice::run_now(const std::function<void(VkCommandBuffer)>& recorder) {
  VkCommandBufferAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocate.commandPool = m_command_pool;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  if (vkAllocateCommandBuffers(m_device, &allocate, &commands) != VK_SUCCESS) return false;
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  bool ok = vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS;
  if (ok) {
    recorder(commands);
    ok = vkEndCommandBuffer(commands) == VK_SUCCESS;
  }
  if (ok) {
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // Without a fence the wait covers the whole queue, including frames submitted earlier, so this
    // stalls drawing and suits rare work such as capture.
    ok = vkQueueSubmit(m_queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS &&
         vkQueueWaitIdle(m_queue) == VK_SUCCESS;
  }
  vkFreeCommandBuffers(m_device, m_command_pool, 1, &commands);
  return ok;
}

bool VulkanDevice::wait_fences(std::span<const VkFence> fences) {
  // Once lost, the device stays lost: later calls return at once instead of sitting out the time
  // limit again.
  if (m_lost) return false;
  // VK_TRUE asks for all the fences, so one unfinished frame is enough to run into the limit.
  const VkResult result = vkWaitForFences(m_device, std::uint32_t(fences.size()), fences.data(),
                                          VK_TRUE, FENCE_TIME_LIMIT_NS);
  if (result == VK_SUCCESS) return true;
  // A GPU that never finishes a frame must not freeze the program in a wait.
  if (result == VK_TIMEOUT || result == VK_ERROR_DEVICE_LOST) {
    m_lost = true;
    std::fprintf(stderr, "[vulkan] device lost: a frame did not finish (VkResult %d)\n",
                 int(result));
  }
  // Other errors, such as running out of memory, also return false but don't mark the device as
  // lost, so a later wait tries again.
  return false;
}
}  // namespace qv
