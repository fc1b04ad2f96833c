# Every target of ours compiles with warnings as errors.
function(sorvelin_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Werror)
endfunction()

# A library target of ours: warnings, and the project root as include base ("model/BoneModel.h").
function(sorvelin_library target)
  add_library(${target} STATIC ${ARGN})
  sorvelin_target_warnings(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A GoogleTest executable of ours, registered with CTest:
# sorvelin_test(target sources... [PROPERTIES name value ...]) sets the properties on each test.
function(sorvelin_test target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  sorvelin_target_warnings(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  if(ARG_PROPERTIES)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
