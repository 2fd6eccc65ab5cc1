# Warnings for the project's own targets only; third-party headers come in as system headers.
add_library(vandrel_warnings INTERFACE)
target_compile_options(vandrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wimplicit-fallthrough
  $<$<BOOL:${VANDREL_WERROR}>:-Werror>)

# What only one platform has lives in its own file: FooPosix.cpp is built everywhere but on
# Windows, FooWin.cpp only on Windows.
function(vandrel_platform_sources list_var)
  if(WIN32)
    list(FILTER ${list_var} EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER ${list_var} EXCLUDE REGEX "Win\\.cpp$")
  endif()
  set(${list_var} ${${list_var}} PARENT_SCOPE)
endfunction()

# One static library per folder, globbing its sources so folders can grow without touching
# each other's build files. EXCLUDE names files of the folder that another target builds.
function(vandrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  # Headers are listed too, so that moc sees every Q_OBJECT class (also those without a .cpp).
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  vandrel_platform_sources(sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vandrel_warnings)
endfunction()

# One GoogleTest binary per folder of tests/.
function(vandrel_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  vandrel_platform_sources(sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        vandrel_warnings)
  target_compile_definitions(${name} PRIVATE
    VANDREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VANDREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
