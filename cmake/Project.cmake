# Shared build rules: one static library per folder, tests beside the code.

set(VZ_WARNINGS -Wall -Wextra -Werror)
if(VZ_LINE_TABLES_ONLY)
  # gcc and clang both read -g1 as line tables and function names: backtraces and sanitizer reports keep their lines.
  add_compile_options(-g1)
endif()
if(VZ_SANITIZE)
  # Sanitized code is optimised a little (-O1, as the sanitizers' makers advise), so its tests and fuzzers stay quick.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Built with clang, the sanitizer build also carries the fuzzers' coverage instrumentation and builds the fuzz
  # targets, so one build serves the sanitizer tests and the fuzzing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VZ_WITH_FUZZERS ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
if(VZ_FUZZ)
  # Every library gets coverage instrumentation so the fuzzers can see into it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vz_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(vz_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# A test program's own sources are compiled together (one translation unit per batch) and without optimisation:
# most of their compile time goes to instantiating the same test-framework templates in every file and optimising
# code that runs once, while the code under test keeps the build type's options in its libraries.
function(vz_quick_test_sources name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE -O0)
endfunction()

# vz_test(name SOURCES ... [DEPS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [LOCK name])
# LOCK: tests that share the named resource never run at once (e.g. the download engine's fixed port).
# Labels: "unit" (default), "net" (loopback servers), "gui" (runs on an Xvfb of its own), "wine" (runs
# Windows programs under Wine; added to one of the others).
function(vz_test name)
  cmake_parse_arguments(A "" "TIMEOUT;LOCK" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  if(VZ_FUZZ)
    # Fuzz builds make no tests; a stand-in target keeps add_dependencies() on the test working.
    add_custom_target(${name})
    return()
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  vz_quick_test_sources(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(VZ_SANITIZE AND "gui" IN_LIST A_LABELS)
    # Sanitizer runs leave out the GUI tests (the X and GTK libraries are not instrumented): they are not built by
    # default there, which saves the largest links of the build. `cmake --build <dir> --target <name>` still makes one.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if("gui" IN_LIST A_LABELS)
    # Each GUI test runs on an X server of its own, so GUI tests no longer wait for one another's pointer and keys.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/lib/with_xvfb.sh")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  # Labels and environment are set by a file of our own that runs after discovery: passed through PROPERTIES, a list
  # is split on its way, and every entry after the first would become a property name instead of reaching the test.
  set(environment "VZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VZ_BINARY_DIR=${PROJECT_BINARY_DIR}" ${A_ENV})
  if("gui" IN_LIST A_LABELS)
    # What the toolkit's start in tests wants (kit/windows/real_driver.cpp), there before any thread: set by the
    # test once its fixtures run threads, a new variable could crash one of them reading the environment.
    list(APPEND environment "NO_AT_BRIDGE=1" "GTK_IM_MODULE=gtk-im-context-simple" "GDK_CORE_DEVICE_EVENTS=1")
  endif()
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties_file}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\" ENVIRONMENT \"${environment}\"\n"
    "    RESOURCE_LOCK \"${A_LOCK}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# vz_fuzz(name SOURCES ... [DEPS ...]): a libFuzzer target, built only with VZ_FUZZ.
function(vz_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VZ_FUZZ AND NOT VZ_WITH_FUZZERS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VZ_FUZZ_TARGETS ${name})
endfunction()

# vz_bench(name SOURCES ... [DEPS ...]): a Google Benchmark program in bench/.
function(vz_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VZ_BENCH OR VZ_FUZZ OR VZ_SANITIZE)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
