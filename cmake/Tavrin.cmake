# Helpers that keep each folder's CMakeLists.txt to a few lines.
# Sources are globbed per folder, so adding a file needs no CMake edit.

# tavrin_library(<name> DIR <folder under src/> [DEPS <targets...>])
function(tavrin_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${A_DIR}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${A_DIR}/*.h
       ${PROJECT_SOURCE_DIR}/src/${A_DIR}/*.qrc)
  list(FILTER _src INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT _src)
    # A folder with headers only (or not started yet) still gives a target.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  file(GLOB _hdr CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${A_DIR}/*.h)
  add_library(${name} STATIC ${_src} ${_hdr})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(TAVRIN_FUZZ)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# tavrin_test(<name> DIR <folder under tests/> [HEADLESS] [DEPS <targets...>])
# One GoogleTest executable per folder; its tests run on Qt's offscreen
# platform, or HEADLESS under a QCoreApplication with no platform at all.
function(tavrin_test name)
  cmake_parse_arguments(A "HEADLESS" "DIR" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${A_DIR}/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/${A_DIR}/*.h)
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_fixtures GTest::gtest GTest::gmock)
  if(A_HEADLESS)
    target_link_libraries(${name} PRIVATE test_main_core)
    # No display of any kind: the program must not need one.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=unset:;DISPLAY=unset:;WAYLAND_DISPLAY=unset:"
                 TIMEOUT 300)
  else()
    target_link_libraries(${name} PRIVATE test_main_gui)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()

# tavrin_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(tavrin_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
