# Shared settings for the project's own targets.

# Unity builds compile each target's sources in batches: the heavy headers
# (Boost, OpenVDB, GoogleTest) are parsed once per batch instead of once per
# file, which cuts a clean build on two cores by about a third. Off by default
# (a developer's incremental build recompiles a whole batch per edited file);
# scripts/build.sh, and so CI, turns it on. Sources whose file-local names
# could meet a neighbour's are found at configure time and compiled alone.
option(ORVATH_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(ORVATH_UNITY_EXCLUSIONS "")
if(ORVATH_UNITY_BUILD)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/unity-scan.py ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _unity_out RESULT_VARIABLE _unity_rc)
  endif()
  if(NOT Python3_Interpreter_FOUND OR NOT _unity_rc EQUAL 0)
    message(WARNING "No python3 for the scan of file-local names: unity builds are off")
    set(ORVATH_UNITY_BUILD OFF)
  else()
    string(STRIP "${_unity_out}" _unity_out)
    string(REPLACE "\n" ";" ORVATH_UNITY_EXCLUSIONS "${_unity_out}")
    list(LENGTH ORVATH_UNITY_EXCLUSIONS _unity_n)
    message(STATUS "Unity builds: ${_unity_n} sources compiled on their own")
  endif()
endif()

function(orvath_unity target)
  if(NOT ORVATH_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A test fixture in an anonymous namespace is sound in a source of its own;
  # batched, the source counts as included and GCC would warn of it.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # Marking a source the target does not hold is harmless, and so sources
  # added to the target later are covered too.
  foreach(rel IN LISTS ORVATH_UNITY_EXCLUSIONS)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${rel} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

function(orvath_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVATH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    if(ORVATH_SANITIZE)
      # The sanitizers' instrumentation makes GCC 12 see a false
      # maybe-uninitialized inside std::regex; it stays a warning there.
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
  target_link_libraries(${target} PUBLIC OpenMP::OpenMP_CXX Threads::Threads)
  orvath_unity(${target})
endfunction()

# orvath_library(NAME <target> SOURCES ... [LIBS ...])
# One shared library of the system; every library is a deliverable that the
# program and the libraries above it link at load time.
function(orvath_library)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_NAME" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
  orvath_target_defaults(${ARG_NAME})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${ARG_NAME} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
  orvath_version_info(${ARG_NAME})
endfunction()

# orvath_version_info(<target> [DESCRIPTION text])
# Compiles the deliverable's version block (company, product, file and
# product version from the project's version) into the target; the module
# registers it when it is loaded, for Vy::GetVersionInfoData and friends.
function(orvath_version_info target)
  cmake_parse_arguments(VI "" "DESCRIPTION" "" ${ARGN})
  set(VI_TARGET ${target})
  if(NOT VI_DESCRIPTION)
    set(VI_DESCRIPTION ${target})
  endif()
  set(VI_MAJOR ${PROJECT_VERSION_MAJOR})
  set(VI_MINOR ${PROJECT_VERSION_MINOR})
  set(VI_PATCH ${PROJECT_VERSION_PATCH})
  set(VI_TWEAK 0)
  if(PROJECT_VERSION_TWEAK)
    set(VI_TWEAK ${PROJECT_VERSION_TWEAK})
  endif()
  set(VI_VERSION "${VI_MAJOR}.${VI_MINOR}.${VI_PATCH}.${VI_TWEAK}")
  get_target_property(type ${target} TYPE)
  get_target_property(outputName ${target} OUTPUT_NAME)
  if(NOT outputName)
    set(outputName ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(VI_FILE_TYPE VFT_APP)
    set(VI_FILE_NAME ${outputName})
  else()
    set(VI_FILE_TYPE VFT_DLL)
    set(VI_FILE_NAME ${CMAKE_SHARED_LIBRARY_PREFIX}${outputName}${CMAKE_SHARED_LIBRARY_SUFFIX})
  endif()
  set(generated ${PROJECT_BINARY_DIR}/generated/versioninfo/${target}_VersionInfo.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.cpp.in ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()

# orvath_test(NAME <exe> SOURCES ... LIBS ... [TEST_FILTER <gtest filter>])
# One GoogleTest program per source folder; CTest learns its cases when it runs.
# Every case carries the program's name as its label (ctest -L <exe>): CTest
# names the cases after GoogleTest, so -R <exe> would match none of them.
# TEST_FILTER registers only the cases it matches (the others can then be
# registered with properties of their own, see orvath_test_cases).
function(orvath_test)
  cmake_parse_arguments(ARG "" "NAME;TEST_FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  orvath_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${ARG_NAME} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(NOT ARG_TEST_FILTER)
    set(ARG_TEST_FILTER "*")
  endif()
  orvath_test_cases(${ARG_NAME} TEST_FILTER "${ARG_TEST_FILTER}")
endfunction()

# orvath_test_cases(<exe> TEST_FILTER <gtest filter> [TIMEOUT <seconds>])
# Registers the cases of a test program that the filter matches, labelled
# with the program's name; TIMEOUT bounds each of them (many times what a
# case needs, longer again under the sanitizers).
function(orvath_test_cases exe)
  cmake_parse_arguments(ARG "" "TEST_FILTER;TIMEOUT" "" ${ARGN})
  set(properties LABELS ${exe})
  if(ARG_TIMEOUT)
    if(ORVATH_SANITIZE)
      math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 20")
    endif()
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "${ARG_TEST_FILTER}"
    PROPERTIES ${properties})
endfunction()
