# Compiler settings shared by every target of the project.
#
# One sanitized clang build serves the tests and the fuzz targets: the engine libraries are
# compiled with AddressSanitizer, UndefinedBehaviorSanitizer and (ORVALIS_FUZZ) the fuzzer's
# coverage at the build type's optimisation; test programs are test code only, compiled
# quickly (ORVALIS_TEST_FLAGS) with a shared precompiled header; fuzz targets link libFuzzer.

# ccache keyed on paths relative to the source tree, so that a clone in another folder hits the
# cache of an earlier one. Settings given in the environment at configure time win.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_ccache_env)
  if(NOT DEFINED ENV{CCACHE_BASEDIR})
    list(APPEND _ccache_env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR})
  endif()
  if(NOT DEFINED ENV{CCACHE_NOHASHDIR})
    list(APPEND _ccache_env CCACHE_NOHASHDIR=1)
  endif()
  if(NOT DEFINED ENV{CCACHE_SLOPPINESS})
    # Precompiled headers: ccache checks the header's content, not its time stamps.
    list(APPEND _ccache_env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  endif()
  set(_launcher ${CCACHE_PROGRAM})
  if(_ccache_env)
    set(_launcher env ${_ccache_env} ${CCACHE_PROGRAM})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# lld when it is there: it links the many sanitized test and fuzz programs several times
# faster than the system's default linker.
find_program(ORVALIS_LLD ld.lld)
if(ORVALIS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_library(orvalis_options INTERFACE)
target_compile_options(orvalis_options INTERFACE -Wall -Wextra $<$<BOOL:${ORVALIS_WERROR}>:-Werror>)
target_include_directories(orvalis_options INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)

set(_clang $<CXX_COMPILER_ID:Clang>)
if(ORVALIS_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A warning, not an error: switching an existing folder to clang passes through here once.
  message(WARNING "ORVALIS_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++): no fuzz targets in this build")
  set(ORVALIS_FUZZ OFF)
endif()
if(ORVALIS_FUZZ AND NOT ORVALIS_SANITIZE)
  message(STATUS "ORVALIS_FUZZ: the engine is fuzzed with the sanitizers on (ORVALIS_SANITIZE=ON)")
  set(ORVALIS_SANITIZE ON CACHE BOOL "" FORCE)
endif()
if(ORVALIS_TSAN AND ORVALIS_SANITIZE)
  message(FATAL_ERROR "ORVALIS_TSAN and ORVALIS_SANITIZE exclude each other: use separate build folders")
endif()

# Sanitizers on every compiled file (engine, tests, harnesses) and every link.
if(ORVALIS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVALIS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Coverage for the fuzzer on the engine libraries only (orvalis_add_library); the fuzz targets
# add libFuzzer itself (fuzz/CMakeLists.txt).
set(ORVALIS_LIBRARY_FLAGS)
if(ORVALIS_FUZZ)
  set(ORVALIS_LIBRARY_FLAGS -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Flags of test code (test programs and their support library): no optimisation and line
# tables only, which is all a sanitizer report or a failed assertion needs. An optimised build
# keeps its own flags for the support library, which builds the benchmarks' networks and maps
# there, and compiles the test programs at -O1: what such a build tests is the engine as
# optimised, and -O3 would only lengthen the test code's compilation (and bring GCC's
# warnings that inlining the standard library's strings sets off in it).
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(_test_flags "")
  set(_test_program_flags "-O1")
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_test_flags "-O0 -gline-tables-only")
  set(_test_program_flags "${_test_flags}")
else()
  set(_test_flags "-O0 -g1")
  set(_test_program_flags "${_test_flags}")
endif()
set(ORVALIS_TEST_FLAGS "${_test_flags}" CACHE STRING
    "Compile flags of the test support library, after the build type's (empty: the build type's flags)")
set(ORVALIS_TEST_PROGRAM_FLAGS "${_test_program_flags}" CACHE STRING
    "Compile flags of the test programs, after the build type's (empty: the build type's flags)")
separate_arguments(_orvalis_test_flags UNIX_COMMAND "${ORVALIS_TEST_FLAGS}")
separate_arguments(_orvalis_test_program_flags UNIX_COMMAND "${ORVALIS_TEST_PROGRAM_FLAGS}")

# Marks a target as test code: the test flags above (PROGRAM: those of the test programs).
function(orvalis_test_code target)
  cmake_parse_arguments(ARG "PROGRAM" "" "" ${ARGN})
  if(ARG_PROGRAM)
    # GCC 12 sees overflows that cannot happen in the standard library's string code once
    # it is inlined into test code that builds strings with + (its bugs 105329 and 105651),
    # and a mismatch in a test's replacement of operator new and delete; and in a unity unit it
    # takes a fixture whose members have types of its file's unnamed namespace for a header's
    # class (-Wsubobject-linkage). The engine's own code keeps these warnings; test code runs
    # under AddressSanitizer in the clang build, which finds real overflows.
    target_compile_options(${target} PRIVATE ${_orvalis_test_program_flags}
      $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict
                               -Wno-mismatched-new-delete -Wno-subobject-linkage>)
  else()
    target_compile_options(${target} PRIVATE ${_orvalis_test_flags})
  endif()
  target_link_libraries(${target} PRIVATE orvalis_options)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# The libraries of the project, for installing (cmake/Install.cmake).
set_property(GLOBAL PROPERTY ORVALIS_LIBRARIES "")

# Adds a library of one subsystem: orvalis_add_library(name SOURCES ... DEPENDS ... PRIVATE ...)
# DEPENDS are public dependencies (their headers appear in this library's headers), PRIVATE
# the ones only its sources use. Every library is installed with its public headers.
function(orvalis_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:orvalis_options> ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
  target_compile_options(${name} PRIVATE ${ORVALIS_LIBRARY_FLAGS})
  orvalis_unity_build(${name})
  set_property(GLOBAL APPEND PROPERTY ORVALIS_LIBRARIES ${name})
endfunction()
