# Helpers shared by the subsystem folders.

# k4200_gtest(<name> SOURCES ... LIBS ... [ENV ...] [FIXTURES <name>])
# A GoogleTest program next to its subsystem; every test case becomes one CTest test. With
# FIXTURES every test case requires that CTest fixture (for example a database server).
function(k4200_gtest name)
  cmake_parse_arguments(T "" "FIXTURES" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT K4200_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_FIXTURES)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${T_ENV}" TIMEOUT 300 FIXTURES_REQUIRED "${T_FIXTURES}")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${T_ENV}" TIMEOUT 300)
  endif()
endfunction()

# k4200_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>)
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput, CORPUS is its seed corpus folder.
# - <name>_corpus, built with the project compiler from SOURCES and tools/fuzz/corpusrunner.cpp
#   and always under AddressSanitizer and UndefinedBehaviorSanitizer, feeds every file of the
#   folders or files it is given to the entry point. With K4200_TESTS it is registered as the
#   CTest test <name>_corpus over CORPUS; run it on a crash file to reproduce a finding.
# - <name>, built only when the compiler is clang, is the libFuzzer program for fuzzing runs:
#     <name> -max_total_time=300 <scratch folder> <CORPUS>
#   For coverage of the libraries' code as well, configure that build with
#   -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DK4200_SANITIZE=ON.
function(k4200_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "k4200_fuzz_target(${name}): SOURCES and CORPUS are required")
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)

  if(K4200_TESTS)
    add_executable(${name}_corpus ${F_SOURCES} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/fuzz/corpusrunner.cpp")
    target_link_libraries(${name}_corpus PRIVATE ${F_LIBS})
    if(NOT K4200_SANITIZE)
      target_compile_options(${name}_corpus PRIVATE ${sanitizers})
      target_link_options(${name}_corpus PRIVATE ${sanitizers})
    endif()
    add_test(NAME ${name}_corpus COMMAND ${name}_corpus "${corpus}")
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()

  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT K4200_SANITIZE)
      target_compile_options(${name} PRIVATE ${sanitizers})
      target_link_options(${name} PRIVATE ${sanitizers})
    endif()
  endif()
endfunction()
