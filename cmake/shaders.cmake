# Compiles the renderer's GLSL shaders to SPIR-V 1.3 with glslc and embeds the words in the port
# library: each shader becomes a list of numbers in the build folder, included by
# port/renderer/vulkan/shader_code.cpp.
find_program(GLSLC glslc REQUIRED)

set(QUENLOR_SHADER_DIR "${PROJECT_SOURCE_DIR}/port/renderer/vulkan/shaders")
set(QUENLOR_SHADER_OUT "${PROJECT_BINARY_DIR}/shaders")
file(MAKE_DIRECTORY "${QUENLOR_SHADER_OUT}")

# Each entry: the words' name, the source and its defines. The world shaders come in three
# variants that differ in what travels from corner to pixel (see world.vert).
set(QUENLOR_SHADERS
  "world.vert|world.vert|"
  "world_clear.vert|world.vert|-DCORNER_CLEAR"
  "world_lit.vert|world.vert|-DPIXEL_LIGHT"
  "surface.vert|world.vert|-DSURFACE_ONLY"
  "world.frag|world.frag|"
  "world_clear.frag|world.frag|-DCORNER_CLEAR"
  "world_lit.frag|world.frag|-DPIXEL_LIGHT"
  "fullscreen.vert|fullscreen.vert|"
  "downsample.frag|downsample.frag|"
  "surface.frag|surface.frag|"
  "occlusion.frag|occlusion.frag|"
  "occlusion_blur.frag|occlusion_blur.frag|")
set(QUENLOR_SHADER_WORDS)
foreach(entry ${QUENLOR_SHADERS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  list(GET parts 2 defines)
  set(words "${QUENLOR_SHADER_OUT}/${name}.inc")
  add_custom_command(OUTPUT "${words}"
    COMMAND ${GLSLC} --target-env=vulkan1.1 -O ${defines} -mfmt=num -o "${words}" "${QUENLOR_SHADER_DIR}/${source}"
    DEPENDS "${QUENLOR_SHADER_DIR}/${source}" "${QUENLOR_SHADER_DIR}/draw_constants.glsl"
            "${QUENLOR_SHADER_DIR}/occlusion_pack.glsl" "${QUENLOR_SHADER_DIR}/surface_pack.glsl"
    COMMENT "Compiling shader ${name}"
    VERBATIM)
  list(APPEND QUENLOR_SHADER_WORDS "${words}")
endforeach()

add_custom_target(quenlor_shaders DEPENDS ${QUENLOR_SHADER_WORDS})
add_dependencies(quenlor_port quenlor_shaders)
target_include_directories(quenlor_port PRIVATE "${QUENLOR_SHADER_OUT}")
set_source_files_properties("${PROJECT_SOURCE_DIR}/port/renderer/vulkan/shader_code.cpp"
  PROPERTIES OBJECT_DEPENDS "${QUENLOR_SHADER_WORDS}")
