# kavrilo_package(NAME DEPS <targets...> [TEST_DEPS <targets...>] [LABELS <labels...>])
#
# One directory under src/ is one package: its sources (recursively, minus the
# other platforms' folders) form the library kavrilo_<NAME>, and its *_test.cpp
# files form one test binary <NAME>_test registered with CTest.
function(kavrilo_package name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()

  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(src IN LISTS all_sources)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(KAVRILO_PLATFORM STREQUAL "linux" AND rel MATCHES "(^|/)darwin/")
      continue()
    endif()
    if(KAVRILO_PLATFORM STREQUAL "darwin" AND rel MATCHES "(^|/)linux/")
      continue()
    endif()
    if(rel MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(rel MATCHES "_bench\\.cpp$")
      # benchmarks are built from bench/
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(kavrilo_${name} STATIC ${lib_sources})
    target_include_directories(kavrilo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kavrilo_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(kavrilo_${name} INTERFACE)
    target_include_directories(kavrilo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kavrilo_${name} INTERFACE ${ARG_DEPS})
  endif()

  if(test_sources AND KAVRILO_BUILD_TESTS)
    add_executable(${name}_test ${test_sources})
    target_link_libraries(${name}_test PRIVATE kavrilo_${name} ${ARG_TEST_DEPS}
                          kavrilo_testing GTest::gmock_main)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60)
    # A list in gtest_discover_tests' PROPERTIES reaches CTest as its first
    # item only; the directory's labels apply to every test it holds.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
endfunction()
