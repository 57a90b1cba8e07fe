# larkspur_module(<target> [DEPS libs...] [TEST_DEPS libs...] [EXCLUDE files...])
#
# Makes one library of the *.cpp files in the calling folder (an INTERFACE library when
# there are none) and, when the folder holds *_test.cpp files, one GoogleTest program
# `<target>_test` registered with CTest and linked with the test support (src/test_support).
# Headers are included from src/ ("platform/text/utf8.hpp") and from the project root for
# tools/ ("tools/cosmos_gateway/gateway.hpp").
function(larkspur_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(excluded IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope}
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} ${scope} ${M_DEPS})

  if(tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} test_support ${M_TEST_DEPS}
      GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${target}_test PRIVATE
      LARKSPUR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      LARKSPUR_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
