# Libraries from Debian's packages (scripts/install-deps.sh installs them). Those the engine
# links are found in EngineDependencies.cmake, which the installed package config reuses.
include(${CMAKE_CURRENT_LIST_DIR}/EngineDependencies.cmake)

# Expat in its UTF-16 build: 16-bit XML_Char.
find_library(EXPATW_LIBRARY NAMES expatw REQUIRED)
find_path(EXPAT_INCLUDE_DIR expat.h REQUIRED)
add_library(orvalis_expatw INTERFACE)
target_link_libraries(orvalis_expatw INTERFACE ${EXPATW_LIBRARY})
target_include_directories(orvalis_expatw INTERFACE ${EXPAT_INCLUDE_DIR})
target_compile_definitions(orvalis_expatw INTERFACE XML_UNICODE)

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(orvalis_rapidxml INTERFACE)
target_include_directories(orvalis_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

if(ORVALIS_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVALIS_TESTS OR ORVALIS_BENCH OR ORVALIS_FUZZ)
  # Twofish reference of the test writer (tests, benchmarks, fuzz targets); the engine never links it.
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
endif()
if(ORVALIS_TESTS)
  # Twofish reference for 192-bit keys, which libgcrypt lacks.
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
endif()
if(ORVALIS_TESTS OR ORVALIS_BENCH)
  # GEOS (its C interface): the independent reference for the validity and the areas of the
  # polygons the engine makes, and the polygon peer of the union benchmark.
  pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
  # Gradients and compositing of reference for the graphics tests, and the compositing peer
  # of the bitmap-drawing benchmark.
  pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
endif()
if(ORVALIS_BENCH)
  find_package(benchmark REQUIRED)
  # The path-filling peer of the rasterizer benchmark.
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
endif()
