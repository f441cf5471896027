# Finds the libraries that the Debian archive and tools/install-deps.sh provide.
list(APPEND CMAKE_PREFIX_PATH "${QUENLOR_DEPS}/sdl3" "${QUENLOR_DEPS}/chdr")
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL3 3.2 REQUIRED CONFIG)
find_package(OpenSSL 3 REQUIRED)
# Boost.Beast (header-only) for the online service's WebSocket connections.
find_package(Boost 1.81 REQUIRED)
find_package(LibArchive REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Vulkan REQUIRED)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
# The peer-to-peer transport: ICE (with TURN) from libnice, SCTP in user space from usrsctp.
pkg_check_modules(NICE REQUIRED IMPORTED_TARGET nice)
pkg_check_modules(USRSCTP REQUIRED IMPORTED_TARGET usrsctp)

find_library(CHDR_LIBRARY NAMES chdr PATHS "${QUENLOR_DEPS}/chdr/lib" NO_DEFAULT_PATH REQUIRED)
add_library(chdr SHARED IMPORTED)
set_target_properties(chdr PROPERTIES IMPORTED_LOCATION "${CHDR_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QUENLOR_DEPS}/chdr/include")

# Dear ImGui, volk and Vulkan Memory Allocator are compiled here from their sources.
set(IMGUI_DIR "${QUENLOR_DEPS}/imgui")
add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl3.cpp ${IMGUI_DIR}/backends/imgui_impl_vulkan.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends "${QUENLOR_DEPS}/volk")
target_compile_definitions(imgui PUBLIC IMGUI_IMPL_VULKAN_USE_VOLK)
target_link_libraries(imgui PUBLIC SDL3::SDL3 Vulkan::Headers)

add_library(volk STATIC "${QUENLOR_DEPS}/volk/volk.c")
target_include_directories(volk SYSTEM PUBLIC "${QUENLOR_DEPS}/volk")
target_compile_definitions(volk PUBLIC VK_NO_PROTOTYPES)
target_link_libraries(volk PUBLIC Vulkan::Headers ${CMAKE_DL_LIBS})

add_library(vma INTERFACE)
target_include_directories(vma SYSTEM INTERFACE "${QUENLOR_DEPS}/vma")
target_compile_definitions(vma INTERFACE VMA_STATIC_VULKAN_FUNCTIONS=0 VMA_DYNAMIC_VULKAN_FUNCTIONS=1)
target_link_libraries(vma INTERFACE volk)

include(${CMAKE_CURRENT_LIST_DIR}/lua.cmake)
