# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(orvalis_options INTERFACE)
target_compile_options(orvalis_options INTERFACE -Wall -Wextra)
target_include_directories(orvalis_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(ORVALIS_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORVALIS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVALIS_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Programs other than the fuzz targets need the coverage callbacks too.
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Adds a library of one subsystem: orvalis_add_library(name SOURCES ... DEPENDS ...)
function(orvalis_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC orvalis_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
endfunction()
