# The Windows build, cross-compiled with cmake/windows-mingw.cmake against the
# libraries tools/windows/build-deps.sh makes and the unpacked Qt for MinGW.
# So far: the seams' Windows halves and the tests both platforms share.
find_package(Qt6 REQUIRED COMPONENTS Core)
include(cmake/CommonSettings.cmake)
# Windows 10's calls (the long-path form, CreateFileW's flags) without a guess.
target_compile_definitions(pixhoard_common_cfg INTERFACE
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

set(windows_seam_sources
  src/archive/lock_file_windows.cpp
  src/archive/shared_file_system.cpp
  src/archive/shared_file_system_windows.cpp
  src/cli/stop_signals.cpp
  src/cli/stop_signals_windows.cpp
  src/download/content_type_windows.cpp
  src/download/file_ops_windows.cpp
  src/download/file_size_limit.cpp
  src/download/file_size_limit_windows.cpp
  src/download/folder_path.cpp
  src/platform/wide_path_windows.cpp
  src/platform/windows_error_windows.cpp
  src/service/v2/keyring_token_store.cpp
  src/service/v2/keyring_thread_windows.cpp
  src/service/v2/private_file_windows.cpp
  src/service/v2/token_store.cpp)
add_library(pixhoard_seams STATIC ${windows_seam_sources})
target_include_directories(pixhoard_seams PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(pixhoard_seams PUBLIC pixhoard_common_cfg Qt6::Core
  PRIVATE advapi32)

include(CTest)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  # The seams' tests, the same files the Linux build runs in its suites.
  add_executable(seam_tests tests/archive/lock_file_test.cpp tests/download/content_type_test.cpp
    tests/download/file_ops_test.cpp tests/cli/stop_signals_test.cpp
    tests/cli/stop_request_windows.cpp tests/service_v2/keyring_token_store_windows.cpp)
  target_link_libraries(seam_tests PRIVATE pixhoard_seams GTest::gtest GTest::gtest_main)
  add_test(NAME seam_tests COMMAND seam_tests)
endif()
