# Memory and undefined-behaviour faults often pass unnoticed in ordinary runs; NV_SANITIZE=ON builds
# every target (libraries, programs, tests, tools) with AddressSanitizer and
# UndefinedBehaviorSanitizer so the tests catch them. Any undefined behaviour ends the process with
# an error, so a test that meets one fails instead of printing a warning that nobody reads.
if(NOT NV_SANITIZE)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "NV_SANITIZE needs gcc or clang")
endif()

set(_nv_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${_nv_sanitize_flags})
add_link_options(-fsanitize=address,undefined)

# The leak checker leaves out what the suppression file names (caches that libraries keep until
# the process ends) in every program of this build, however it is started: the file's name is
# built in, since a test's environment reaches neither a program run by hand nor every program
# a test starts through the device.
add_library(nv_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp")
target_compile_definitions(nv_sanitizer_defaults PRIVATE
  NV_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/.ci/lsan-suppressions.txt")
# Only what is linked gets the object: in a static library it would come twice into a program
# that takes that library whole (the programs that export the platform to the libraries they load).
link_libraries($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>>:nv_sanitizer_defaults>)

# Instrumented code runs several times slower, and the tests run side by side.
set(NV_TEST_TIMEOUT 600)
# Every test process (and every device program it starts) reports an undefined-behaviour finding
# with its stack, not just the line.
set(NV_TEST_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
message(STATUS "Building with AddressSanitizer and UndefinedBehaviorSanitizer")
