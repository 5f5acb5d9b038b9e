# Parsers of outside data (templates, pictures, resource bundles, registry files, stored record
# texts) must survive any input; libFuzzer finds the inputs that ordinary tests do not think of.
# Only clang ships libFuzzer, so with another compiler the targets are left out with a note.
#
# nv_add_fuzz_target(NAME SOURCES file... [LIBS lib...] [SEEDS file-or-folder...])
# SOURCES are compiled with the fuzzer's coverage and the sanitizers (the code under test is
# compiled again here, so that libFuzzer sees its branches); LIBS are linked as they are. SEEDS
# are copied into ${CMAKE_BINARY_DIR}/fuzz-corpus/NAME, the corpus folder to run the target with,
# so that what the fuzzer adds stays out of the source tree.
function(nv_add_fuzz_target name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(STATUS "NV_BUILD_FUZZ needs clang: ${name} is not built")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY NV_FUZZ_TARGETS ${name})
  set(_corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
  file(MAKE_DIRECTORY "${_corpus}")
  foreach(_seed ${F_SEEDS})
    get_filename_component(_seed "${_seed}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(IS_DIRECTORY "${_seed}")
      file(GLOB _files "${_seed}/*")
      file(COPY ${_files} DESTINATION "${_corpus}")
    else()
      file(COPY "${_seed}" DESTINATION "${_corpus}")
    endif()
  endforeach()
endfunction()
