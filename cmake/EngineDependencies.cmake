# The libraries from Debian's packages that the engine libraries link. Included by the build
# (cmake/Dependencies.cmake) and by the installed package config (OrvalisConfig.cmake), so a
# program using the installed engine finds the same ones: add a new one here, and its
# pkg-config name to ORVALIS_PKGCONFIG_REQUIRES for orvalis.pc.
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

set(ORVALIS_PKGCONFIG_REQUIRES "fmt proj polyclipping sqlite3 zlib libpng libjpeg freetype2")
