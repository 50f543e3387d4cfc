# Unity build of the engine libraries and the test programs (ORVALIS_UNITY, turned on by CI's
# scripts): each compiles its sources in units of ORVALIS_UNITY_BATCH_SIZE files that include
# them one after another, so that the headers they share are parsed once per unit instead of
# once per file (test files are most of what CI compiles, twice).
# Developers keep the per-file build (the option is off by default).
#
# Files in one unit share one translation unit: two files of a library that define the same
# name at file scope (in an unnamed namespace, static, or a using-declaration) collide, and
# the compiler reports a redefinition "In file included from .../unity_N_cxx.cxx". Either give
# one of the names a more specific name, or list the file below with the reason, which
# compiles it on its own:
#   src/<folder>/<File>.cpp "<what collides with what>"
# (test files likewise: tests/<folder>/<File>.cpp).
# scripts/check-unity-build.py BUILD_DIR finds every colliding pair of a library at once,
# whatever files CMake puts together, in a fraction of the build's time. GCC adds one more:
# a file included into a unit counts as a header, so a class there whose members have types
# of an unnamed namespace warns (-Wsubobject-linkage) in the release build only; test programs,
# whose fixtures often hold such types, are built without that warning.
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
  tests/base/DataInputStreamTest.cpp "Case, also in tests/base/AbbreviationTest.cpp"
  tests/engine/MapTest.cpp "MercatorDataBase, also in tests/engine/EditLayerTest.cpp"
  tests/engine/TextRunTest.cpp "Sized, also in another file of its program"
  tests/engine/legend/LegendNoticeTest.cpp "kSheet, also in tests/engine/legend/LegendDrawTest.cpp"
  tests/engine/legend/MapLegendFrameworkTest.cpp "kSheet, also in tests/engine/legend/LegendDrawTest.cpp"
  tests/formats/KmlReaderTest.cpp "kUnit, also in tests/formats/GpxTest.cpp"
  tests/framework/FindTest.cpp "kKm, also in tests/framework/FindRTreeTest.cpp"
  tests/framework/SerializedSaveTest.cpp "Strings, also in tests/framework/LayerPatternTest.cpp"
  tests/framework/api/FrameworkCoordinatesTest.cpp "kNaN, also in tests/framework/api/FrameworkAccessorsTest.cpp"
  tests/geometry/ClipToRectTest.cpp "ToClipper, also in tests/geometry/BooleanOperationsTest.cpp"
  tests/geometry/ContourMeasuresTest.cpp "Square, also in tests/geometry/BooleanOperationsTest.cpp"
  tests/geometry/FastPathTest.cpp "PrintTo, also in tests/geometry/ContourFixtures.h"
  tests/geometry/InteriorLabelPathTest.cpp "PrintTo, also in tests/geometry/FlatPathTest.cpp"
  tests/geometry/PathTest.cpp "PointsOf, also in another file of its program"
  tests/geometry/PathWalkerTest.cpp "PrintTo, also in tests/geometry/FlatPathTest.cpp"
  tests/geometry/ShapesTest.cpp "kPi, also in tests/geometry/AffineTransformTest.cpp"
  tests/graphics/ColorBitmapDrawingTest.cpp "OrvalisTest::Bytes, also in tests/graphics/BitmapTest.cpp"
  tests/graphics/ColorBitmapGraphicsContextTest.cpp "OrvalisTest::Bytes, also in tests/graphics/BitmapTest.cpp"
  tests/graphics/LabelLayerTest.cpp "OrvalisTest::Bytes, also in tests/graphics/BitmapTest.cpp"
  tests/graphics/mapdraw/MapDrawerOverlayTest.cpp "kWhite, also in tests/graphics/mapdraw/MapDrawPassTest.cpp"
  tests/graphics/mapdraw/MapDrawerTest.cpp "kBlack, also in tests/graphics/mapdraw/MapDrawPassTest.cpp"
  tests/graphics/mapdraw/MapStoreTest.cpp "OrvalisTest::Bytes of ByteWriter.h, also in tests/graphics/ColorContextFixture.h"
  tests/graphics/mapdraw/PathLabelPlacementTest.cpp "kDejaVuSans, also in tests/graphics/mapdraw/LabelDrawerTest.cpp"
  tests/graphics/mapdraw/PointLabelTest.cpp "kDejaVuSans, also in tests/graphics/mapdraw/LabelDrawerTest.cpp"
  tests/mapdata/MapAttributeTestTest.cpp "kCity, also in tests/mapdata/FeatureInfoTest.cpp"
  tests/mapdata/MapDataTextTest.cpp "kEverything, also in tests/mapdata/MapDataFindTest.cpp"
  tests/mapdata/MapObjectRecordTest.cpp "Mercator, also in tests/mapdata/MapObjectGeometryTest.cpp"
  tests/mapdata/MapObjectTextTest.cpp "Bit, also in tests/mapdata/MapObjectDictionaryTest.cpp"
  tests/mapdata/PackedMapObjectTest.cpp "Layer, also in tests/mapdata/MapObjectTest.cpp"
  tests/routing/CompactTurnExpandedRouterTest.cpp "Waypoint, also in another file of its program"
  tests/routing/CompiledRouteProfileTest.cpp "a helper with default arguments, also in tests/routing/ArcCostTest.cpp"
  tests/routing/ContractionHierarchyDataTest.cpp "kRoad, also in tests/routing/ContractionHierarchyAttachTest.cpp"
  tests/routing/ContractionHierarchySearchTest.cpp "kRoad, also in tests/routing/ContractionHierarchyAttachTest.cpp"
  tests/routing/EndAttachmentTest.cpp "M, also in another file of its program"
  tests/routing/HeadingTest.cpp "Turn, also in another file of its program"
  tests/routing/InstructionWriterTest.cpp "Road, also in another file of its program"
  tests/routing/MapFileProfilesTest.cpp "TOpened, also in another file of its program"
  tests/routing/NavigatorNavigateTest.cpp "Waypoint, also in another file of its program"
  tests/routing/NavigatorPlanningTest.cpp "Waypoint, also in another file of its program"
  tests/routing/NavigatorTest.cpp "Waypoint, also in another file of its program"
  tests/routing/RoadGatheringTest.cpp "a helper of the same name and arguments, also in tests/routing/ArcCostTest.cpp"
  tests/routing/RoadGraphTest.cpp "InsertRoadWithAttributes, also in another file of its program"
  tests/routing/RouteBuildingTest.cpp "Road, also in another file of its program"
  tests/routing/RouteTest.cpp "kPi, also in tests/routing/JunctionTest.cpp"
  tests/routing/RoutingTablesTest.cpp "TOpened, also in another file of its program"
  tests/routing/TECHAttachmentTest.cpp "kX, also in tests/routing/ContractionHierarchyAttachTest.cpp"
  tests/routing/TECHMatrixTest.cpp "kNone, also in tests/routing/RoadMatchTest.cpp"
  tests/routing/TECHRouterTest.cpp "TOpened, also in another file of its program"
  tests/routing/TECHSearchTest.cpp "At, also in another file of its program"
  tests/routing/TrafficInfoTest.cpp "kCar, also in tests/routing/NavigationInstructionsTest.cpp"
  tests/routing/TurnExpandedAttachmentTest.cpp "kNone, also in tests/routing/RoadMatchTest.cpp"
  tests/routing/TurnExpandedSearchTest.cpp "Mercator, also in tests/routing/TurnExpandedGraphTest.cpp"
  tests/routing/TurnExpandedTableTest.cpp "TOpened, also in another file of its program"
  tests/routing/VehicleRestrictionsTest.cpp "kOtherAccess, also in tests/routing/ExtendedRoadTypeTest.cpp"
  tests/search/AddressPartFindTest.cpp "kBoundary, also in tests/search/AddressFindRangesTest.cpp"
  tests/search/AddressScoringTest.cpp "Word, also in tests/search/AddressFindTest.cpp"
  tests/search/CountryNamesTest.cpp "Utf8, also in tests/search/AddressTest.cpp"
  tests/search/StepwiseAddressSearchTest.cpp "kVillage, also in tests/search/AddressOfPointTest.cpp"
  tests/style/MacroInterpreterTest.cpp "Sheet, also in another file of its program"
  tests/style/StyleSheetDrawingTest.cpp "kRed, also in tests/style/PathIconTest.cpp"
  tests/style/StyleSheetHandlerTest.cpp "Sheet, also in another file of its program"
  tests/style/StyleSheetIconsTest.cpp "Sheet, also in another file of its program"
  tests/style/svg/GradientDefTest.cpp "kRed, also in tests/style/PathIconTest.cpp"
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
