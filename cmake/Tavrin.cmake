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

# tavrin_test(<name> DIR <folder under tests/> [DEPS <targets...>])
# One GoogleTest executable per folder; every test runs on Qt's offscreen platform.
function(tavrin_test name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${A_DIR}/*.cpp
       ${PROJECT_SOURCE_DIR}/tests/${A_DIR}/*.h)
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_fixtures GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# tavrin_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(tavrin_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
