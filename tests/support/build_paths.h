// tests/support/build_paths.h: where the build put the programs and files that the tests and
// benchmarks run. The build writes their paths into one generated source file, so that no other
// file's compile depends on the build folder's place (and a second clone reuses its objects).
#pragma once

const char* qvtest_program_file();           // the program itself
const char* qvtest_allocation_probe_file();  // the program with its allocations counted
const char* qvtest_online_peer_file();       // one room side streaming to another
const char* qvtest_world_disc_data_file();   // the synthetic world's disc layout
const char* qvtest_world_tree_tool_file();   // the tool that writes the synthetic world
