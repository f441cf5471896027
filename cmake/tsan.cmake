# The threaded peer-connection code under ThreadSanitizer: a build of its own (configured with
# -DQUENLOR_TSAN_TESTS=ON) that holds only the transport, its tests and the few helpers they use.
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
pkg_check_modules(NICE REQUIRED IMPORTED_TARGET nice)
pkg_check_modules(USRSCTP REQUIRED IMPORTED_TARGET usrsctp)

set(transport "${PROJECT_SOURCE_DIR}/online/client/src/transport")
set(support "${PROJECT_SOURCE_DIR}/tests/support")
add_executable(transport_tsan_tests
  "${transport}/transport_peer.cpp" "${transport}/transport_dtls.cpp" "${transport}/transport_loop.cpp"
  "${transport}/transport_sdp.cpp" "${transport}/ice_servers.cpp" "${transport}/tls_tunnel.cpp"
  "${PROJECT_SOURCE_DIR}/online/client/src/encoding/address.cpp"
  "${PROJECT_SOURCE_DIR}/libquenlor/src/printable_text.cpp"
  "${support}/transport_pair.cpp" "${support}/turn_server.cpp" "${support}/process.cpp"
  "${support}/temp_dir.cpp" "${support}/agent_client.cpp"
  "${PROJECT_SOURCE_DIR}/tests/online/transport/transport_test.cpp"
  "${PROJECT_SOURCE_DIR}/tests/online/transport/ice_servers_test.cpp"
  "${PROJECT_SOURCE_DIR}/tests/test_environment.cpp")
target_include_directories(transport_tsan_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_compile_options(transport_tsan_tests PRIVATE ${QUENLOR_WARNINGS})
target_link_libraries(transport_tsan_tests PRIVATE GTest::gtest_main OpenSSL::SSL OpenSSL::Crypto
  PkgConfig::NICE PkgConfig::USRSCTP Threads::Threads)
include("${PROJECT_SOURCE_DIR}/cmake/build_paths.cmake")
quenlor_build_paths(transport_tsan_tests "${CMAKE_CURRENT_BINARY_DIR}/build_paths.cpp" "" "" "" "" "")
enable_testing()
gtest_discover_tests(transport_tsan_tests DISCOVERY_TIMEOUT 180 TEST_PREFIX "tsan."
  PROPERTIES ENVIRONMENT "QV_UPDATE_CHECK=0;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tools/tsan_suppressions.txt")
