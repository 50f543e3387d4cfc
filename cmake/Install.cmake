# cmake --install: the engine libraries (Orvalis::<name> for orvalis_<name>), their headers
# under include/orvalis/, ovm1_info, the style sheets, the sample maps and KML file under
# share/orvalis/, a CMake package config (find_package(Orvalis), which sets Orvalis_DATA_DIR
# to share/orvalis) and a pkg-config file (orvalis.pc, whose variable pkgdatadir is the same).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(_libraries GLOBAL PROPERTY ORVALIS_LIBRARIES)

# The project's own helper targets that the libraries link (interface libraries around
# outside packages) go into the export too, however deep.
set(_exported ${_libraries})
set(_queue ${_libraries})
while(_queue)
  list(POP_FRONT _queue _target)
  get_target_property(_links ${_target} INTERFACE_LINK_LIBRARIES)
  if(NOT _links)
    continue()
  endif()
  foreach(_link IN LISTS _links)
    if(_link MATCHES "^\\$<BUILD_INTERFACE:")
      continue()
    endif()
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
    if(TARGET ${_link} AND NOT _link IN_LIST _exported)
      get_target_property(_imported ${_link} IMPORTED)
      if(NOT _imported)
        list(APPEND _exported ${_link})
        list(APPEND _queue ${_link})
      endif()
    endif()
  endforeach()
endwhile()

foreach(_library IN LISTS _exported)
  string(REGEX REPLACE "^orvalis_" "" _name ${_library})
  set_target_properties(${_library} PROPERTIES EXPORT_NAME ${_name})
endforeach()
foreach(_library IN LISTS _libraries)
  target_include_directories(${_library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvalis>)
  target_compile_features(${_library} PUBLIC cxx_std_20)
endforeach()

install(TARGETS ${_exported} EXPORT OrvalisTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvalis
        FILES_MATCHING PATTERN "*.h")
if(TARGET ovm1_info)
  install(TARGETS ovm1_info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The style sheets, the sample maps and the sample KML file: what an application needs to
# draw a first map, plan a first route and read a first KML file.
set(ORVALIS_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orvalis)
install(FILES ${PROJECT_SOURCE_DIR}/data/sample.ovm1 ${PROJECT_SOURCE_DIR}/data/routing-sample.ovm1
        ${PROJECT_SOURCE_DIR}/data/walk.kml DESTINATION ${ORVALIS_INSTALL_DATADIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/styles DESTINATION ${ORVALIS_INSTALL_DATADIR}
        FILES_MATCHING PATTERN "*.xml")

set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Orvalis)
install(EXPORT OrvalisTargets NAMESPACE Orvalis:: DESTINATION ${_cmakedir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvalisConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvalisConfig.cmake INSTALL_DESTINATION ${_cmakedir} PATH_VARS ORVALIS_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvalisConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvalisConfig.cmake ${PROJECT_BINARY_DIR}/OrvalisConfigVersion.cmake
        ${CMAKE_CURRENT_LIST_DIR}/EngineDependencies.cmake DESTINATION ${_cmakedir})

# pkg-config: every library in one group, so that their order does not matter to the linker.
set(ORVALIS_PC_LIBS "")
foreach(_library IN LISTS _libraries)
  string(APPEND ORVALIS_PC_LIBS " -l${_library}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvalis.pc.in ${PROJECT_BINARY_DIR}/orvalis.pc.body @ONLY)
# The file's first line, prefix=, is written when installing: the prefix installed into is
# known only then (`cmake --install --prefix` changes it; DESTDIR stays out of it). It is
# made absolute (a relative prefix is taken from the folder the install runs in, as the files
# are) and normalised, so that pkg-config hands out clean paths such as
# /usr/local/share/orvalis, which applications compile in and print (a prefix found from the
# file's own place gave .../lib/pkgconfig/../..//share/orvalis).
install(CODE "
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE _orvalis_prefix)
  string(REGEX REPLACE \"/+$\" \"\" _orvalis_prefix \"\${_orvalis_prefix}\")
  file(READ \"${PROJECT_BINARY_DIR}/orvalis.pc.body\" _orvalis_pc)
  file(WRITE \"${PROJECT_BINARY_DIR}/pkgconfig/orvalis.pc\" \"prefix=\${_orvalis_prefix}\\n\${_orvalis_pc}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/pkgconfig/orvalis.pc\")
")
