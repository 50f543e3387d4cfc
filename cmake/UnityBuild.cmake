# Unity build of the engine libraries (ORVALIS_UNITY, turned on by CI's scripts): each library
# compiles its sources in units of ORVALIS_UNITY_BATCH_SIZE files that include them one after
# another, so that the headers they share are parsed once per unit instead of once per file.
# Developers keep the per-file build (the option is off by default).
#
# Files in one unit share one translation unit: two files of a library that define the same
# name at file scope (in an unnamed namespace, static, or a using-declaration) collide, and
# the compiler reports a redefinition "In file included from .../unity_N_cxx.cxx". Either give
# one of the names a more specific name, or list the file below with the reason, which
# compiles it on its own:
#   src/<folder>/<File>.cpp "<what collides with what>"
# scripts/check-unity-build.py BUILD_DIR finds every colliding pair of a library at once,
# whatever files CMake puts together, in a fraction of the build's time. GCC adds one more:
# a file included into a unit counts as a header, so a class there whose members have types
# of an unnamed namespace warns (-Wsubobject-linkage) in the release build only.
set(ORVALIS_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unit of the unity build")
set(ORVALIS_UNITY_SEPARATE
  src/base/Trim.cpp "its IsStyleCode (codes up to F200) differs from ReorderBidi.cpp's (up to F0FF)"
  src/framework/api/FrameworkTiles.cpp "kFilePageSize and kFilePageCount, also in FrameworkMapDataSetObjects.cpp"
  src/framework/api/FrameworkTraffic.cpp "Check, also in FrameworkObjects.cpp"
  src/framework/api/FrameworkView.cpp "kDegreesPerRadian, also in FrameworkNavigation.cpp"
  src/geometry/ClipTraverse.cpp "AsFP, also in Bezier.cpp and PathDetail.h"
  src/geometry/ContourMeasures.cpp "AsFP, also in Bezier.cpp and PathDetail.h"
  src/geometry/PathMeasures.cpp "AsFP, also in Bezier.cpp and PathDetail.h"
  src/geometry/FlattenTraverser.cpp "Mid, also in ClipToRect.cpp"
  src/geometry/Shapes.cpp "Coord, also in PathStroker.cpp"
  src/geometry/TileCoordinates.cpp "kPi and kDegreesPerRadian, also in Shapes.cpp and Projection.cpp"
  src/geometry/Traverse.cpp "FloorMean, also in ClipToRect.cpp"
  src/graphics/MonoBitmapGraphicsContext.cpp "kMaxSide and Side, also in ColorBitmapGraphicsContext.cpp"
  src/graphics/mapdraw/LabelFormat.cpp "kBoxEnd, also in LabelDrawer.cpp"
  src/graphics/mapdraw/MapDrawerLines.cpp "StyleOf, also in MapDrawer.cpp"
  src/mapdata/ExpressionValue.cpp "Truth, also in ExpressionParser.cpp"
  src/mapdata/MemoryMapDataBase.cpp "a class with members of unnamed-namespace types: GCC's -Wsubobject-linkage in a unit"
  src/routing/route/RoadMatch.cpp "kPi, also in Junction.cpp"
  src/routing/route/RouteBuilding.cpp "TypeOf, also in Junction.cpp"
  src/routing/route/RouteXml.cpp "Write, also in RouteProfileXml.cpp"
  src/routing/routers/AStarRouter.cpp "kNotAllowed and OtherNode, also in AStarPlainSearch.cpp"
  src/routing/routers/ArcCost.cpp "kAccessBits, also in route/RoadGathering.cpp"
  src/routing/routers/TECHAttachment.cpp "kUnitsPerMetre, also in CompactTurnExpandedSearch.cpp"
  src/routing/routers/TECHSearch.cpp "CTECHRouterForProfile, kNoCost and kImpassable, also in ContractionHierarchySearch.cpp"
  src/routing/routers/TurnExpandedAttachment.cpp "kUnitsPerMetre, kOnRoadMetres and NoRoad, also in TECHAttachment.cpp"
  src/routing/routers/TurnExpandedMatrix.cpp "kNone, also in TurnExpandedGroups.cpp"
  src/routing/routers/TurnExpandedSearch.cpp "kNone, kMaxCost and kEarthRadius, also in TurnExpandedGroups.cpp"
  src/routing/routers/TurnExpandedTable.cpp "kMinNodeBytes and its kin, also in CompactTurnExpandedData.cpp"
  src/search/AddressPartFind.cpp "TPartSearch and its helpers, also in AddressFind.cpp"
  src/search/AddressScoring.cpp "WordOf and SetWord, also in AddressFind.cpp"
  src/search/HouseNumbers.cpp "kNearStreet, also in AddressFind.cpp"
  src/style/PathIcon.cpp "Saturated, also in BitmapIcon.cpp"
  src/style/StyleSheetHandler.cpp "Reject, also in ConfigHandler.cpp"
  src/style/svg/TransformList.cpp "kRadiansPerDegree, also in PathData.cpp"
  src/style/svg/Values.cpp "Is and WholeNumber, also in TransformList.cpp and PathData.cpp"
  tests/support/Ovm1TurnExpandedTable.cpp "kRoadType3, also in Ovm1AStarFuzzMap.cpp"
)

# Applies the unity build to a library made in the current folder (orvalis_add_library).
function(orvalis_unity_build target)
  if(NOT ORVALIS_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVALIS_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  set(separate ${ORVALIS_UNITY_SEPARATE})
  while(separate)
    list(POP_FRONT separate file why)
    if("${PROJECT_SOURCE_DIR}/${file}" IN_LIST sources)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endwhile()
endfunction()
