// The text and street searches of OVM1 map databases through the text index (table 8) and
// the street index (table 19).

#include <algorithm>

#include "base/Result.h"
#include "base/SteadyClock.h"
#include "formats/ovm1/Database.h"
#include "formats/ovm1/Reader.h"
#include "formats/ovm1/TextIndex.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Reads the records of the positions a text-index search finds in one layer and hands each
// to the caller once, until the deadline passes or the caller says stop.
class TType1ObjectCollector {
public:
    TType1ObjectCollector(CType1TextIndex& index, TType1Reader& reader, std::shared_ptr<CType1Layer> layer,
                          std::pair<uint64_t, uint64_t> records, const TClipRegion& clip, uint16_t majorVersion,
                          const MapObjectCallback& callback, int64_t deadline)
        : iIndex(index),
          iReader(reader),
          iLayer(std::move(layer)),
          iRecords(records),
          iClip(clip),
          iMajorVersion(majorVersion),
          iCallback(callback),
          iDeadline(deadline) {}

    // Called by the index search for each matching position; true lets the walk go on. Reading a
    // record here moves the same reader that the walk uses, which does no harm because ReadNode
    // seeks to an absolute position before it reads a node.
    bool operator()(uint64_t position) {
        if (SteadyNanoseconds() > iDeadline) {
            // The deadline is compared on each position found. Stop() marks the search as ended,
            // just as returning false does.
            iIndex.Stop();
            return false;
        }
        // A record filed under several matching keys, say its label and an attribute, comes up
        // once for each; the repeats are skipped without ending the search.
        if (iReported.Contains(position)) return true;
        // The index leads into the layer's own records only.
        if (position < iRecords.first || position >= iRecords.second) throw Result(ErrorCode::Corrupt);
        // The first time, and after a callback, which may have used the reader itself (a
        // load by id) or the stream through another reader.
        if (!iLayerSet) {
            iReader.SetLayer(nullptr, iLayer, iClip, 0, iMajorVersion, iRecords.second);
            iLayerSet = true;
        }
        iReader.SeekFresh(int64_t(position));
        std::unique_ptr<MapObject> object = iReader.ReadObject();
        if (!object) return true;  // outside the clip: not remembered
        iReported.Add(position);
        // Cleared before the callback runs, so that the next position sets the layer again
        // whatever the callback did with the reader.
        iLayerSet = false;
        const bool more = iCallback(std::move(object));
        iReader.Resync();
        return more;
    }

private:
    CType1TextIndex& iIndex;
    TType1Reader& iReader;
    std::shared_ptr<CType1Layer> iLayer;
    // Half-open range: first is the lowest valid position, second is one past the last.
    std::pair<uint64_t, uint64_t> iRecords;
    // The clip and the callback are held by reference, so both must outlive the collector;
    // FindText keeps it for one layer's search only.
    const TClipRegion& iClip;
    uint16_t iMajorVersion;
    const MapObjectCallback& iCallback;
    int64_t iDeadline;
    bool iLayerSet = false;
    TReportedPositions iReported;
};

}  // namespace

void CType1MapDataBase::FindTextInAllLayers(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                                            const std::vector<String>& keys, const TClipRegion& clip,
                                            int64_t deadline) {
    if (!iTextIndex) {
        CMapDataBase::FindTextInAllLayers(text, std::move(callback), flags, keys, clip, deadline);
        return;
    }
    FindText(text, std::move(callback), flags, Text(), keys, clip, deadline);
}

// Searches layer by layer with a fresh collector for each, so the record range and the set of
// reported positions belong to a single layer. An empty layer name means all layers, which is how
// FindTextInAllLayers calls it.
void CType1MapDataBase::FindText(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                                 const MString& layer, const std::vector<String>& keys, const TClipRegion& clip,
                                 int64_t deadline) {
    if (!iTextIndex) {
        CMapDataBase::FindText(text, std::move(callback), flags, layer, keys, clip, deadline);
        return;
    }
    for (size_t i = 0; i < iLayers.size(); ++i) {
        if (!layer.IsEmpty() && *iLayers[i]->Name() != layer) continue;
        const std::pair<uint64_t, uint64_t> records = RecordRange(*iLayers[i]);
        if (records.first < records.second) {
            iReader->Resync();
            TType1ObjectCollector collector(*iTextIndex, *iReader, iLayers[i], records, clip, MajorVersion(), callback,
                                            deadline);
            // The layer's place in iLayers is the layer number that starts its keys in the index.
            const int32_t number = int32_t(i);
            // std::ref makes the handler refer to this collector instead of copying it. An empty
            // keys list counts as no restriction in the index.
            iTextIndex->Find(std::ref(collector), *iReader, text, flags, &number, 1, &keys);
        }
        // A named layer ends the loop once it has been searched. The deadline is tested here too,
        // since the collector's stop ends only the search of its own layer.
        if (!layer.IsEmpty() || SteadyNanoseconds() > deadline) break;
    }
}

// Works in two stages: the text index gives the positions of areas matching the place or the
// postcode, then each street matching by name is looked up in the street index to see which of
// those areas it is filed with. With both given, lying in either one is enough.
std::vector<std::unique_ptr<MapObject>> CType1MapDataBase::FindStreetsInPlaceOrPostcode(const MString& street,
                                                                                        const MString& place,
                                                                                        const MString& postcode,
                                                                                        TCompareFlags flags,
                                                                                        const TClipRegion& clip) {
    std::vector<std::unique_ptr<MapObject>> result;
    if (street.IsEmpty() || (place.IsEmpty() && postcode.IsEmpty())) return result;
    if (!iTextIndex || !iStreetIndex)
        return CMapDataBase::FindStreetsInPlaceOrPostcode(street, place, postcode, flags, clip);
    iReader->Resync();

    // The positions of the matching areas, and the street-index keys that lead to them.
    std::vector<uint64_t> areas;
    std::vector<String> areaKeys;
    auto findAreas = [&](const MString& name, const char* layerPattern, TCompareFlags areaFlags) {
        for (size_t i = 0; i < iLayers.size(); ++i) {
            if (!iLayers[i]->Name()->WildMatchPath(layerPattern)) continue;
            const int32_t number = int32_t(i);
            std::vector<uint64_t> found = iTextIndex->Find(*iReader, name, areaFlags, &number, 1, nullptr);
            areas.insert(areas.end(), found.begin(), found.end());
        }
    };
    if (!place.IsEmpty()) {
        findAreas(place, "place/", flags);
        areaKeys.emplace_back("sc");
    }
    if (!postcode.IsEmpty()) {
        // Postcodes are matched with the Loose flags whatever flags the caller passed.
        findAreas(postcode, "postcode/", TCompareFlags(TCompareFlags::Loose));
        areaKeys.emplace_back("sp");
    }
    // Sorted for the binary search in the street handler below.
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    if (areas.empty()) return result;

    for (size_t i = 0; i < iLayers.size(); ++i) {
        if (!LayerAccepted(i)) continue;
        const std::pair<uint64_t, uint64_t> records = RecordRange(*iLayers[i]);
        if (records.first >= records.second) continue;
        iReader->SetLayer(nullptr, iLayers[i], clip, 0, MajorVersion(), records.second);
        const int32_t number = int32_t(i);
        std::vector<uint64_t> streets = iTextIndex->Find(*iReader, street, flags, &number, 1, nullptr);
        // A street found through several keys (its label and an attribute) counts once.
        std::sort(streets.begin(), streets.end());
        streets.erase(std::unique(streets.begin(), streets.end()), streets.end());
        for (const uint64_t q : streets) {
            if (q < records.first || q >= records.second) throw Result(ErrorCode::Corrupt);
            // The street index is keyed by the street's own record position packed into text
            // units, hence FindKey, which compares them without case folding or wildcards.
            const String packed = StringFromPackedChars(q);
            std::vector<uint64_t> containing;
            iStreetIndex->FindKey(
                [&](uint64_t x) {
                    // Keeps only areas found above. The same area can come up under both "sc" and
                    // "sp", so it is added once.
                    if (std::binary_search(areas.begin(), areas.end(), x) &&
                        std::find(containing.begin(), containing.end(), x) == containing.end())
                        containing.push_back(x);
                    return true;
                },
                *iReader, std::u16string_view(reinterpret_cast<const char16_t*>(packed.Data()), packed.Length()),
                nullptr, 0, &areaKeys);
            // One copy of the street for each area it lies in.
            for (const uint64_t x : containing) {
                // The record is read anew for each copy because the previous object has moved into
                // the result. A street in two matching areas x1 and x2 gives two objects.
                iReader->SeekFresh(int64_t(q));
                std::unique_ptr<MapObject> object = iReader->ReadObject();
                if (!object) break;  // outside the clip
                // The user data carries the area's record position, which tells the copies of one
                // street apart.
                object->SetUserData(int64_t(x));
                result.push_back(std::move(object));
            }
        }
    }
    return result;
}

}  // namespace OrvalisCore
