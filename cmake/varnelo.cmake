# Helpers shared by every folder's CMakeLists.txt.

set(VARNELO_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

# varnelo_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One static library per folder of src/; headers are included as "folder/file.h" from src/.
function(varnelo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${VARNELO_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# varnelo_test(<name> SOURCES <files...> [DEPS <targets...>] [LABELS <labels...>] [DISPLAY])
# One GoogleTest program registered with CTest, case by case. DISPLAY: its cases put windows on the
# shared X display and move its one pointer, so they run one at a time (the CTest lock "x_display").
function(varnelo_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gmock GTest::gtest_main)
  if(VARNELO_SANITIZE)
    target_link_libraries(${name} PRIVATE test_sanitizer_options)
  endif()
  set(properties)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_DISPLAY)
    list(APPEND properties RESOURCE_LOCK x_display)
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Every subfolder (one level, and one more under platform/) that has a CMakeLists.txt.
function(varnelo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/* ${CMAKE_CURRENT_SOURCE_DIR}/platform/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# varnelo_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(varnelo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
