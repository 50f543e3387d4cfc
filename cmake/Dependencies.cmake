# Libraries from Debian's packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)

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
if(ORVALIS_TESTS OR ORVALIS_BENCH)
  # Twofish reference for tests and benchmarks only; the engine never links it.
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
endif()
if(ORVALIS_BENCH)
  find_package(benchmark REQUIRED)
endif()
