# Fuzz targets: a libFuzzer entry point (LLVMFuzzerTestOneInput) with a committed seed corpus.
#
#   quarlix_add_fuzz_target(NAME SOURCES file... CORPUS folder [LIBRARIES target...])
#
# In a build with tests the entry point is linked with a small driver as NAME_replay, and the test
# NAME_seeds feeds it every file of the corpus once: the same inputs on every run, in seconds, with
# whatever compiler and sanitizers the build uses. With QUARLIX_FUZZ=ON (clang) it becomes the
# libFuzzer binary NAME instead, built by the target `fuzz`, and BUILD/fuzz/NAME.target names the
# binary and the corpus for scripts/fuzz.sh, which runs it for a bounded time on a copy of the
# corpus.

add_custom_target(fuzz)

function(quarlix_add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "CORPUS" "SOURCES;LIBRARIES")
  if(NOT FUZZ_SOURCES OR NOT FUZZ_CORPUS)
    message(FATAL_ERROR "quarlix_add_fuzz_target(${name}) needs SOURCES and CORPUS")
  endif()
  cmake_path(ABSOLUTE_PATH FUZZ_CORPUS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  if(QUARLIX_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${FUZZ_SOURCES})
    target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz ${name})
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz/${name}.target
         CONTENT "$<TARGET_FILE:${name}>\n${FUZZ_CORPUS}\n")
  else()
    add_executable(${name}_replay ${FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay.cpp)
    target_link_libraries(${name}_replay PRIVATE ${FUZZ_LIBRARIES})
    add_test(NAME ${name}_seeds COMMAND ${name}_replay ${FUZZ_CORPUS})
    set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz)
  endif()
endfunction()
