# Every test source parses gtest and the same standard headers, tens of thousands of lines before
# its own first one. NV_TEST_PCH compiles them once into a precompiled header that every test
# program reuses. On by default with clang, where it saves about two-fifths of a test file's time.
# Off with gcc: gcc 12 loses the system-header status of what comes through a precompiled header,
# so its -Warray-bounds false alarm inside std::string turns into an error under
# NV_WARNINGS_AS_ERRORS; the gcc build also keeps each test file proving that it includes what it
# uses, which a header holding more than the file asked for would hide.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_nv_pch_default ON)
else()
  set(_nv_pch_default OFF)
endif()
option(NV_TEST_PCH "Share one precompiled header (gtest and the standard library) among the test programs"
       ${_nv_pch_default})

# Through ccache, a compile that uses a precompiled header is cached only when ccache is told to
# trust the header's macros and time stamps (the header is made during the build, and its
# macros are not in the source ccache reads).
if(NV_TEST_PCH AND CCACHE_PROGRAM)
  set(_nv_ccache_pch ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_nv_ccache_pch})
  set(CMAKE_C_COMPILER_LAUNCHER ${_nv_ccache_pch})
endif()

# nv_use_test_pch(TARGET): TARGET, a test program, reuses the shared precompiled header. Its
# owner is made on first use, after the test runner's library exists. The owner carries none of
# a test program's own definitions (NV_TEST_DATA_DIR differs in each): a compiler accepts a
# precompiled header when the program defines more than the header's owner did, not less or
# differently.
function(nv_use_test_pch target)
  if(NOT NV_TEST_PCH)
    return()
  endif()
  if(NOT TARGET nv_test_pch)
    add_executable(nv_test_pch EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/cmake/test_pch_host.cpp")
    target_link_libraries(nv_test_pch PRIVATE nv_testing GTest::gtest)
    nv_test_code_level(nv_test_pch)
    target_precompile_headers(nv_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdio> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <map> <memory> <mutex> <sstream> <string> <thread>
      <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM nv_test_pch)
endfunction()
