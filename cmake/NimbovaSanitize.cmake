# Memory, race and undefined-behaviour faults often pass unnoticed in ordinary runs. NV_SANITIZE
# builds every target (libraries, programs, tests, tools) under a sanitizer so the tests catch them:
#   ON or address: AddressSanitizer and UndefinedBehaviorSanitizer (CI's sanitizer build). Any
#                  undefined behaviour ends the process with an error, so a test that meets one
#                  fails instead of printing a warning that nobody reads.
#   thread:        ThreadSanitizer, for data races between the threads of a program (the console's
#                  and the home-screen item's workers, the updater's download pool). Configure it
#                  in a build folder of its own: a program of one build cannot load a library of
#                  the other.
# Sanitized code defines NV_SANITIZED: a function built in several forms that the loader picks
# between (target_clones) is resolved before the sanitizer's run-time is ready, and crashes the
# program at start, so such code keeps one form there.
if(NOT NV_SANITIZE)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "NV_SANITIZE needs gcc or clang")
endif()

string(TOLOWER "${NV_SANITIZE}" _nv_sanitizer)
if(_nv_sanitizer STREQUAL "thread")
  set(_nv_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
  set(_nv_sanitize_link -fsanitize=thread)
  set(_nv_sanitizer_names "ThreadSanitizer")
elseif(_nv_sanitizer MATCHES "^(on|address|1|true|yes)$")
  set(_nv_sanitizer "address")
  set(_nv_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(_nv_sanitize_link -fsanitize=address,undefined)
  set(_nv_sanitizer_names "AddressSanitizer and UndefinedBehaviorSanitizer")
else()
  message(FATAL_ERROR "NV_SANITIZE is ON, address or thread, not \"${NV_SANITIZE}\"")
endif()
add_compile_options(${_nv_sanitize_flags})
add_compile_definitions(NV_SANITIZED=1)
add_link_options(${_nv_sanitize_link})

# The sanitizer's options are built into every program of this build, however it is started
# (cmake/sanitizer_defaults.cpp): a test's environment reaches neither a program run by hand nor
# every program a test starts through the device. Under AddressSanitizer the leak checker leaves
# out what the suppression file names (caches that libraries keep until the process ends).
add_library(nv_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp")
if(_nv_sanitizer STREQUAL "address")
  target_compile_definitions(nv_sanitizer_defaults PRIVATE
    NV_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/.ci/lsan-suppressions.txt")
else()
  target_compile_definitions(nv_sanitizer_defaults PRIVATE NV_TSAN_DEFAULTS=1)
endif()
# Only what is linked gets the object: in a static library it would come twice into a program
# that takes that library whole (the programs that export the platform to the libraries they load).
link_libraries($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>>:nv_sanitizer_defaults>)

# Instrumented code runs several times slower, and the tests run side by side.
set(NV_TEST_TIMEOUT 600)
if(_nv_sanitizer STREQUAL "address")
  # Every test process (and every device program it starts) reports an undefined-behaviour
  # finding with its stack, not just the line.
  set(NV_TEST_ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
else()
  # A race ends the test that meets it with the report, as an address fault does.
  set(NV_TEST_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
message(STATUS "Building with ${_nv_sanitizer_names}")
