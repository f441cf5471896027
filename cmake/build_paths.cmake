# Writes the source file that tells tests and benchmarks where the build put its programs
# (tests/support/build_paths.h), and gives a target the header in every source.
function(quenlor_build_paths target out program probe peer disc tree)
  file(GENERATE OUTPUT "${out}" CONTENT "// Written by the build: where it put the programs the tests run.
#include \"tests/support/build_paths.h\"
const char* qvtest_program_file() { return \"${program}\"; }
const char* qvtest_allocation_probe_file() { return \"${probe}\"; }
const char* qvtest_online_peer_file() { return \"${peer}\"; }
const char* qvtest_world_disc_data_file() { return \"${disc}\"; }
const char* qvtest_world_tree_tool_file() { return \"${tree}\"; }
")
  target_sources(${target} PRIVATE "${out}")
  target_compile_options(${target} PUBLIC -include "${PROJECT_SOURCE_DIR}/tests/support/build_paths.h")
  target_compile_definitions(${target} PUBLIC QUENLOR_PROGRAM=qvtest_program_file\(\)
    QUENLOR_ALLOCATION_PROBE=qvtest_allocation_probe_file\(\) QUENLOR_ONLINE_PEER=qvtest_online_peer_file\(\))
endfunction()
