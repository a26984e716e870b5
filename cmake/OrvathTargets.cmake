# Shared settings for the project's own targets.

function(orvath_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVATH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
  target_link_libraries(${target} PUBLIC OpenMP::OpenMP_CXX Threads::Threads)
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

# orvath_test(NAME <exe> SOURCES ... LIBS ...)
# One GoogleTest program per source folder; CTest learns its cases when it runs.
function(orvath_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  orvath_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${ARG_NAME} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
