# One library per layer of the source tree, and the program. Each layer takes every source file
# below its folders, so a new module only needs its files.
set(QUENLOR_WARNINGS -Wall -Wextra)

function(quenlor_layer name)
  cmake_parse_arguments(L "" "" "DIRS" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/port/platform/host/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX ".*_test\\.cpp$")
  if(NOT sources)
    # A layer with no modules yet still takes part in the link.
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty_layer.cpp")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${QUENLOR_WARNINGS})
  target_compile_definitions(${name} PUBLIC QUENLOR_VERSION="${PROJECT_VERSION}")
endfunction()

quenlor_layer(quenlor_lib DIRS libquenlor/src)
quenlor_layer(quenlor_game DIRS src/game src/lib src/cutscene src/audio)
quenlor_layer(quenlor_raw_layer DIRS generated)
quenlor_layer(quenlor_online DIRS online/client/src)
quenlor_layer(quenlor_port DIRS port)

target_link_libraries(quenlor_lib PUBLIC lua PkgConfig::CJSON OpenSSL::Crypto Threads::Threads
  PkgConfig::LIBDW ${CMAKE_DL_LIBS})
# The disc image reader of the makers' library opens CHD files.
target_link_libraries(quenlor_lib PUBLIC chdr)
target_link_libraries(quenlor_online PUBLIC quenlor_lib OpenSSL::SSL OpenSSL::Crypto PkgConfig::CJSON
  PkgConfig::NICE PkgConfig::USRSCTP Boost::headers Threads::Threads)
# The layers call into each other (game code reaches the host, the host runs the game);
# CMake repeats the static libraries on the link line for that.
target_link_libraries(quenlor_game PUBLIC quenlor_raw_layer quenlor_port quenlor_lib)
target_link_libraries(quenlor_raw_layer PUBLIC quenlor_game quenlor_lib)
target_link_libraries(quenlor_port PUBLIC quenlor_game quenlor_raw_layer quenlor_online quenlor_lib
  SDL3::SDL3 imgui volk vma Vulkan::Headers LibArchive::LibArchive ZLIB::ZLIB PkgConfig::ZSTD chdr
  PkgConfig::CJSON Threads::Threads)
set_target_properties(quenlor_game quenlor_raw_layer quenlor_port quenlor_lib PROPERTIES
  LINK_INTERFACE_MULTIPLICITY 4)
# The standard headers most sources of the larger layers include, parsed once per layer instead of
# once per source (a quarter of a port source's compile in the sanitizer build). The game's own
# sources include few of them, so the game layer goes without.
foreach(layer quenlor_lib quenlor_online quenlor_port)
  target_precompile_headers(${layer} PRIVATE <algorithm> <cstdint> <cstdio> <cstring> <filesystem>
    <functional> <memory> <optional> <span> <string> <string_view> <vector>)
endforeach()

add_executable(quenlor1 port/platform/host/main.cpp)
target_link_libraries(quenlor1 PRIVATE quenlor_port)
target_compile_options(quenlor1 PRIVATE ${QUENLOR_WARNINGS})
set_target_properties(quenlor1 PROPERTIES BUILD_RPATH "${QUENLOR_DEPS}/sdl3/lib;${QUENLOR_DEPS}/chdr/lib"
  INSTALL_RPATH "${QUENLOR_DEPS}/sdl3/lib;${QUENLOR_DEPS}/chdr/lib")

# Developer tool: prints a disc image's file layout and digests for the build data.
add_executable(quenlor_disc_layout tools/disc_layout.cpp)
target_link_libraries(quenlor_disc_layout PRIVATE quenlor_port)
target_compile_options(quenlor_disc_layout PRIVATE ${QUENLOR_WARNINGS})
set_target_properties(quenlor_disc_layout PROPERTIES BUILD_RPATH "${QUENLOR_DEPS}/sdl3/lib;${QUENLOR_DEPS}/chdr/lib")

# The synthetic world: the builders of its game files (shared with the tests) and the tool that
# writes it into a folder, so every build has something to play without a disc.
set(QUENLOR_WORLD_SOURCES)
foreach(part actor_builder asset_builder chunk_builder cutscene_world game_tree map_object_builder
    menu_font mod_floor_builder seq_builder sound_tree temp_dir tim_builder tmd_builder vab_builder
    weapon_models world_builder)
  list(APPEND QUENLOR_WORLD_SOURCES "${PROJECT_SOURCE_DIR}/tests/support/${part}.cpp")
endforeach()
add_library(quenlor_world STATIC ${QUENLOR_WORLD_SOURCES})
target_include_directories(quenlor_world PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(quenlor_world PUBLIC quenlor_port)
target_compile_options(quenlor_world PRIVATE ${QUENLOR_WARNINGS})
add_executable(quenlor_world_tree tools/world_tree.cpp)
target_link_libraries(quenlor_world_tree PRIVATE quenlor_world)
target_compile_options(quenlor_world_tree PRIVATE ${QUENLOR_WARNINGS})
set_target_properties(quenlor_world_tree PROPERTIES BUILD_RPATH "${QUENLOR_DEPS}/sdl3/lib;${QUENLOR_DEPS}/chdr/lib")

# The build's revision, shown by the overlay: the commit the tree was configured from; and its build
# type (Debug, Release ...), named in crash reports.
execute_process(COMMAND git rev-parse --short=12 HEAD WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
  OUTPUT_VARIABLE QUENLOR_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT QUENLOR_REVISION)
  set(QUENLOR_REVISION "unknown revision")
endif()
set(QUENLOR_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
if(NOT QUENLOR_BUILD_TYPE)
  set(QUENLOR_BUILD_TYPE "no build type")
endif()
set_source_files_properties("${PROJECT_SOURCE_DIR}/port/ext/core/build_revision.cpp" PROPERTIES
  COMPILE_DEFINITIONS "QUENLOR_REVISION=\"${QUENLOR_REVISION}\";QUENLOR_BUILD_TYPE=\"${QUENLOR_BUILD_TYPE}\"")

# The update notice's release feed: an HTTPS address that answers the latest release as JSON with
# "tag_name" and "html_url". The default names no real host, so a build that sets none checks
# nothing (the notice logs that it cannot reach the releases).
set(QUENLOR_RELEASE_FEED "https://quenlor.invalid/quenlor1/releases/latest" CACHE STRING
  "Address of the release feed that the update notice reads")
set_source_files_properties("${PROJECT_SOURCE_DIR}/port/ext/presence/update_notice.cpp" PROPERTIES
  COMPILE_DEFINITIONS "QUENLOR_RELEASE_FEED=\"${QUENLOR_RELEASE_FEED}\"")

# The chat app's application under which the presence appears: a decimal id of the build, or empty
# for none (the presence then stays off unless QV_DISCORD_APP names one).
set(QUENLOR_DISCORD_APP_ID "" CACHE STRING "Application id of the presence in the chat app")
set_source_files_properties("${PROJECT_SOURCE_DIR}/port/ext/presence/discord.cpp" PROPERTIES
  COMPILE_DEFINITIONS "QUENLOR_DISCORD_APP_ID=\"${QUENLOR_DISCORD_APP_ID}\"")

# The sanitizer build optimizes the floor steps a little: the unit tests walk them through every
# order of a room's messages, hundreds of thousands of steps, for which unoptimized code under the
# sanitizers takes minutes. -O1 keeps the sanitizers' reports exact.
if(QUENLOR_SANITIZE)
  set_source_files_properties("${PROJECT_SOURCE_DIR}/port/ext/coop/floors/floor_steps.cpp"
    "${PROJECT_SOURCE_DIR}/port/ext/coop/floors/floor_owners.cpp"
    "${PROJECT_SOURCE_DIR}/port/ext/coop/floors/floor_writes.cpp"
    PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
endif()
