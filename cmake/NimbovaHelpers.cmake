# nv_test_code_level(TARGET): a test file spends most of its compile optimising GoogleTest's
# expansions, and its own code runs for too short a time to gain from it, so test code builds with
# the optimisations that cost least to compile (gcc's -Og keeps the flow analysis its warnings
# need; clang's -Og is -O1, so -O0 there). What the tests exercise, the libraries, keeps the build
# type's level. The shared precompiled header's owner gets the same, as a compiler refuses a
# header made at another level.
function(nv_test_code_level target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    target_compile_options(${target} PRIVATE $<IF:$<CXX_COMPILER_ID:GNU>,-Og,-O0>)
  endif()
endfunction()

# nv_add_test_folder(NAME FOLDER LIBS...)
# Every *.cpp directly in FOLDER becomes part of one GoogleTest program NAME; each test case
# runs as its own CTest test (and so its own process, with its own temporary device root).
function(nv_add_test_folder name folder)
  if(NOT NV_BUILD_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${folder}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} nv_testing GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    NV_BUILD_DIR="${CMAKE_BINARY_DIR}"
    NV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NV_TEST_DATA_DIR="${folder}")
  if(NOT DEFINED NV_TEST_TIMEOUT)
    set(NV_TEST_TIMEOUT 120)
  endif()
  # Each test carries its program's folder as a label, so that a run can pick tests by where
  # they live (ctest -L REGEX) whatever their programs are called.
  file(RELATIVE_PATH _folder "${CMAKE_SOURCE_DIR}" "${folder}")
  set(_props TIMEOUT ${NV_TEST_TIMEOUT} LABELS "${_folder}/")
  if(NV_TEST_ENVIRONMENT)
    list(APPEND _props ENVIRONMENT "${NV_TEST_ENVIRONMENT}")
  endif()
  if("${_folder}/" MATCHES "${NV_CI_SANITIZE_TEST_FOLDERS}")
    set_property(GLOBAL APPEND PROPERTY NV_CI_SANITIZE_TEST_PROGRAMS ${name})
  endif()
  nv_test_code_level(${name})
  nv_use_test_pch(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${_props})
endfunction()

# nv_add_test_folders(PREFIX BASE LIBS...): one test program per sub-folder of BASE/tests
# (or BASE/tests itself when it holds sources), named PREFIX_<sub-folder>_tests.
function(nv_add_test_folders prefix base)
  if(NOT NV_BUILD_TESTS)
    return()
  endif()
  if(NOT IS_DIRECTORY "${base}/tests")
    return()
  endif()
  nv_add_test_folder(${prefix}_tests "${base}/tests" ${ARGN})
  file(GLOB _children LIST_DIRECTORIES true "${base}/tests/*")
  foreach(_child ${_children})
    if(IS_DIRECTORY "${_child}")
      get_filename_component(_leaf "${_child}" NAME)
      if(NOT _leaf STREQUAL "fixtures" AND NOT _leaf STREQUAL "data")
        nv_add_test_folder(${prefix}_${_leaf}_tests "${_child}" ${ARGN})
      endif()
    endif()
  endforeach()
endfunction()

# nv_add_bundle(TARGET OUTPUT STRINGS_FILE [IMAGES_FILE [MENUS_FILE]])
# Builds a resource bundle with the nvbundle tool as part of the default build. OUTPUT is relative
# to ${CMAKE_BINARY_DIR}/data (what `nvdevice install` copies into the installation folder)
# unless it is absolute. STRINGS_FILE, IMAGES_FILE and MENUS_FILE are relative to the calling
# folder; STRINGS_FILE and IMAGES_FILE may be "" when the bundle has none. The bundle is rebuilt
# when any list or any image it names changes.
function(nv_add_bundle target output strings)
  set(images "${ARGV3}")
  set(menus "${ARGV4}")
  if(NOT IS_ABSOLUTE "${output}")
    set(output "${CMAKE_BINARY_DIR}/data/${output}")
  endif()
  # The dependency file stays with CMake's files, so the data folder holds only what ships.
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${target}.d")
  set(args --output "${output}" --depfile "${depfile}")
  set(deps nvbundle)
  if(NOT strings STREQUAL "")
    get_filename_component(strings "${strings}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args --strings "${strings}")
    list(APPEND deps "${strings}")
  endif()
  if(NOT images STREQUAL "")
    get_filename_component(images "${images}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args --images "${images}")
    list(APPEND deps "${images}")
  endif()
  if(NOT menus STREQUAL "")
    get_filename_component(menus "${menus}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args --menus "${menus}")
    list(APPEND deps "${menus}")
  endif()
  get_filename_component(_name "${output}" NAME)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND nvbundle ${args}
    DEPENDS ${deps}
    DEPFILE "${depfile}"
    COMMENT "Building resource bundle ${_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()

# nv_export_platform(TARGET): the program carries every part of the platform layer and exports
# it to the libraries of code it loads (the home screen's items), which take their platform calls
# from it: one window system and one registry per process.
function(nv_export_platform target)
  add_dependencies(${target} platform)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:platform>,--no-whole-archive")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
