#pragma once
// What finds do with the objects they found: rank them by relevance, and join lines that
// continue each other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {

class MapObject;
class MPath;
class MString;
class TAbbreviationDictionary;

// The part of an object's relevance score (lower is better) that needs no location:
// 0, 256, 512, 2048 or 4096 for a name match of quality 4, 3, 2, 1 or 0 against a
// non-empty text (0 without one), plus 510 - 2 x the geocode kind.
int32_t RelevanceScore(const MapObject& object, const MString* text, const TAbbreviationDictionary* dictionary);

// Scores every object from start on (RelevanceScore, plus with a location the square root
// of the distance in metres between the centroids, at most 255), keeps the score in the
// object's user data and sorts those objects by it, best first. Nothing happens when
// fewer than two objects of a longer list lie at or after start.
void SortObjectsByRelevance(std::vector<std::unique_ptr<MapObject>>& objects, const MString* text, size_t start,
                            const MPath* location, const TAbbreviationDictionary* dictionary);

// Joins the lines of one contour from start on that share a point and may be merged
// (MapObject::CanMergeWith) into one object per group, of one contour per member in link
// order. The merged object takes the first member's place, layer, id and type. Its
// attributes are collected member by member: a value fills a key that has none, a
// differing value empties it (a later member may fill it again); "_merged" holds the
// member count. The objects' user data is left holding the links.
void MergeLineObjects(std::vector<std::unique_ptr<MapObject>>& objects, size_t start);

}  // namespace OrvalisCore
