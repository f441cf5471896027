# Compiles the renderer's GLSL shaders to SPIR-V 1.3 with glslc and embeds the words in the port
# library: each shader becomes a list of numbers in the build folder, included by
# port/renderer/vulkan/shader_code.cpp.
find_program(GLSLC glslc REQUIRED)

set(QUENLOR_SHADER_DIR "${PROJECT_SOURCE_DIR}/port/renderer/vulkan/shaders")
set(QUENLOR_SHADER_OUT "${PROJECT_BINARY_DIR}/shaders")
file(MAKE_DIRECTORY "${QUENLOR_SHADER_OUT}")

set(QUENLOR_SHADER_WORDS)
foreach(shader world.vert world.frag fullscreen.vert downsample.frag surface.frag occlusion.frag occlusion_blur.frag)
  set(words "${QUENLOR_SHADER_OUT}/${shader}.inc")
  add_custom_command(OUTPUT "${words}"
    COMMAND ${GLSLC} --target-env=vulkan1.1 -O -mfmt=num -o "${words}" "${QUENLOR_SHADER_DIR}/${shader}"
    DEPENDS "${QUENLOR_SHADER_DIR}/${shader}"
    COMMENT "Compiling shader ${shader}"
    VERBATIM)
  list(APPEND QUENLOR_SHADER_WORDS "${words}")
endforeach()

add_custom_target(quenlor_shaders DEPENDS ${QUENLOR_SHADER_WORDS})
add_dependencies(quenlor_port quenlor_shaders)
target_include_directories(quenlor_port PRIVATE "${QUENLOR_SHADER_OUT}")
set_source_files_properties("${PROJECT_SOURCE_DIR}/port/renderer/vulkan/shader_code.cpp"
  PROPERTIES OBJECT_DEPENDS "${QUENLOR_SHADER_WORDS}")
