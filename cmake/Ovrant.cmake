# Helpers shared by every area of the tree.
#
# ovrant_add_library(<area> LAYER <n> [RECURSE] [DEPS <targets>...])
#   Builds the static library ovrant_<area> from every .cpp/.h in the calling
#   folder (with RECURSE, and in its subfolders: "<area>/<folder>/x.h"). Libraries may only link libraries of a lower layer; linking upwards
#   or sideways within a layer is a configure error, so a dependency cycle can
#   never form. Its headers are seen as "<area>/x.h" by itself and by what
#   links it, and by nothing else (scripts/check-layers checks the includes).
#
# ovrant_add_tests(<area> [LIBS <targets>...] [INCLUDES <folders>...])
#   Every tst_<name>.cpp in the calling folder becomes the Qt Test executable
#   tst_<area>_<name>, registered with CTest under the same name; INCLUDES are
#   searched for the tests' own shared headers.

function(ovrant_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-gnu-zero-variadic-macro-arguments)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option)
  endif()
  if(OVRANT_FUZZ)
    # The fuzz build is clang's: its warnings are shown, the g++ builds enforce them.
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

function(ovrant_add_library area)
  cmake_parse_arguments(ARG "RECURSE" "LAYER" "DEPS" ${ARGN})
  # The layer comes from the table in src/CMakeLists.txt; an area that names
  # its own must agree with it.
  if(NOT DEFINED OVRANT_AREA_LAYER)
    message(FATAL_ERROR "ovrant_${area} is not listed in the layer table of src/CMakeLists.txt")
  endif()
  if(DEFINED ARG_LAYER AND NOT ARG_LAYER EQUAL OVRANT_AREA_LAYER)
    message(FATAL_ERROR "ovrant_${area} says layer ${ARG_LAYER}, the layer table says ${OVRANT_AREA_LAYER}")
  endif()
  set(layer ${OVRANT_AREA_LAYER})
  set(recurse "")
  if(ARG_RECURSE)
    set(recurse _RECURSE)
  endif()
  file(GLOB${recurse} sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB${recurse} cpp_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target ovrant_${area})
  if(cpp_sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # Header-only area.
    add_library(${target} INTERFACE ${sources})
    set(scope INTERFACE)
  endif()
  # The include root of an area holds only that area's folder (a link to
  # src/<area>), so "<other area>/x.h" is found only through a linked, hence
  # lower, library: an upward or sideways include does not compile.
  set(include_root ${PROJECT_BINARY_DIR}/include-roots/${area})
  if(NOT EXISTS ${include_root}/${area})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${area} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${include_root})
  set_target_properties(${target} PROPERTIES OVRANT_LAYER ${layer})
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^ovrant_")
      if(NOT TARGET ${dep})
        message(FATAL_ERROR "${target} links ${dep}, which is not defined yet (list it earlier in src/CMakeLists.txt)")
      endif()
      get_target_property(dep_layer ${dep} OVRANT_LAYER)
      if(NOT dep_layer LESS layer)
        message(FATAL_ERROR "${target} (layer ${layer}) may not link ${dep} (layer ${dep_layer})")
      endif()
    endif()
  endforeach()
  target_link_libraries(${target} ${scope} ${ARG_DEPS})
  if(cpp_sources)
    ovrant_warnings(${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY OVRANT_LIBRARIES ${target})
endfunction()

function(ovrant_add_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;INCLUDES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^tst_" "" name ${stem})
    set(target tst_${area}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} ovrant_testsupport Qt6::Test)
    if(ARG_INCLUDES)
      target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
    endif()
    ovrant_warnings(${target})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OVRANT_SOURCE_DIR=${PROJECT_SOURCE_DIR};OVRANT_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures"
      TIMEOUT 300)
    if(ARG_LABELS)
      set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()

# ovrant_add_program_test(<name> ARGS <arguments>... [EXPECT_LOG <text>]
#                         [LABELS <labels>...])
#   Runs the program itself with the arguments in a fresh temporary profile:
#   LOCALAPPDATA, the program folder (OVRANT_PROGRAM_DIR) and the instance
#   folder (OVRANT_INSTANCE_DIR) point into a new temporary folder for each
#   run, so that no test writes into a real profile or beside the binary, and
#   none takes over an open window of the program or another run. With
#   EXPECT_LOG the run also has to leave that text in the program's log. The
#   runs share one resource lock with the take-over tests: one program start
#   at a time.
function(ovrant_add_program_test name)
  cmake_parse_arguments(ARG "" "EXPECT_LOG" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/run-in-profile "${ARG_EXPECT_LOG}" $<TARGET_FILE:Ovrant> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software"
    RESOURCE_LOCK ovrant_instances
    TIMEOUT 120)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
