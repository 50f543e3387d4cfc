// Text search over the layers of a database, and the matching of a text in an object's
// label and attributes.

#include "base/CodePoint.h"
#include "base/Result.h"
#include "base/SteadyClock.h"
#include "base/Tokenizer.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// With the prefix flag, the value begins with the text. Else the text occurs in it, or, with
// the fuzzy flag, the whole value is within the fuzzy edits of the text, as the map file's
// text index finds: the substring search itself knows no edits. As in the index, a text of
// up to 3 units is not taken fuzzily (it would be within two edits of every short value).
bool ValueMatches(const MString& value, const MString& text, TCompareFlags flags) {
    if (flags.HasAny(TCompareFlags::Prefix)) return value.Compare(text, flags) == 0;
    if (value.Find(text, flags) != npos) return true;
    return flags.HasAny(TCompareFlags::FuzzyEdits) && text.Length() > 3 && value.Compare(text, flags) == 0;
}

// A non-empty key list limits the search to those attributes, tried in the list's order, and an
// empty key in it stands for the label. Without keys, the items of the text are walked one by one
// until a value matches.
bool ObjectMatches(const MapObject& object, const MString& text, TCompareFlags flags,
                   const std::vector<String>& keys) {
    const Text attributes = object.StringAttributes();
    if (!keys.empty()) {
        for (const String& key : keys) {
            if (ValueMatches(attributes.Attribute(key), text, flags)) return true;
        }
        // None of the named attributes held the text. The walk below must not run now, or a match
        // under some other key would be reported.
        return false;
    }
    size_t position = 0;
    Text key, value;
    while (attributes.NextAttribute(position, key, value)) {
        if (ValueMatches(value, text, flags)) return true;
    }
    return false;
}

}  // namespace

// Objects are read one at a time, and each match is handed over to the callback, which then owns
// it and returns false to end the search of this layer. The deadline is a point on the
// SteadyNanoseconds clock, not a duration. It is tested only between objects, so one that has
// already passed yields no objects.
void CMapDataBase::FindText(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                            const MString& layer, const std::vector<String>& keys, const TClipRegion& clip,
                            int64_t deadline) {
    TMapDataQuery query;
    // The query holds the address of the caller's string, not a copy, so layer must stay alive
    // while the query is in use.
    query.layer = &layer;
    query.clip = clip;
    std::unique_ptr<CMapDataContext> context = CreateContext();
    if (!context->StartQuery(query)) return;
    while (deadline >= SteadyNanoseconds()) {
        std::unique_ptr<MapObject> object = context->Next();
        if (!object) break;
        if (!ObjectMatches(*object, text, flags, keys)) continue;
        if (!callback(std::move(object))) break;
    }
}

// Runs FindText on one layer after another with the same absolute deadline, so the layers share
// the time rather than each getting its own. The callback is passed on without being moved,
// because the next layer needs it again.
void CMapDataBase::FindTextInAllLayers(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                                       const std::vector<String>& keys, const TClipRegion& clip, int64_t deadline) {
    for (size_t i = 0;; ++i) {
        // A writable database may change its layer list here, which is why the size is read again
        // on each turn and not once before the loop.
        if (MWritableMapDataBase* writable = Writable()) writable->UpdateLayers();
        if (i >= iLayers.size()) break;
        // This copy of the pointer keeps the name alive during the search even if the callback
        // causes iLayers to change.
        const std::shared_ptr<String> layer = iLayers[i];
        FindText(text, callback, flags, *layer, keys, clip, deadline);
    }
}

// Works in two steps: first the areas of the place and of the postcode, then the streets inside
// each area. Results follow that order, place areas first. Nothing is merged, so a street found in
// two areas is returned once for each.
std::vector<std::unique_ptr<MapObject>> CMapDataBase::FindStreetsInPlaceOrPostcode(const MString& street,
                                                                                   const MString& place,
                                                                                   const MString& postcode,
                                                                                   TCompareFlags flags,
                                                                                   const TClipRegion& clip) {
    std::vector<std::unique_ptr<MapObject>> result;
    // This comes before the finder is asked for, so an incomplete request gives an empty result
    // even on a database without a finder, where a complete one throws.
    if (street.IsEmpty() || (place.IsEmpty() && postcode.IsEmpty())) return result;
    MStreetAreaFinder* finder = StreetAreaFinder();
    if (!finder) throw Result(ErrorCode::Unimplemented);

    CMapDataBase* const self = this;
    // The finder takes a list of databases. The span only points at the local variable self, so it
    // must not be used after this call returns.
    const std::span<CMapDataBase* const> list(&self, 1);
    std::vector<std::unique_ptr<MapObject>> areas;
    if (!place.IsEmpty()) areas = finder->FindPlaceObjects(list, flags, place, clip);
    if (!postcode.IsEmpty()) {
        // Unlike the place search, the postcode search is not given the compare flags.
        std::vector<std::unique_ptr<MapObject>> postcodeAreas = finder->FindPostcodeObjects(list, postcode, clip);
        for (std::unique_ptr<MapObject>& area : postcodeAreas) areas.push_back(std::move(area));
    }
    for (const std::unique_ptr<MapObject>& area : areas) {
        if (!area) continue;
        std::vector<std::unique_ptr<MapObject>> streets = finder->FindStreetObjectsInArea(list, *area, flags, street, clip);
        for (std::unique_ptr<MapObject>& s : streets) {
            if (!s) continue;
            // The user data tells the caller which area the street was found in. An id of 2^63 or
            // more appears negative here, and casting it back to uint64_t restores it.
            s->SetUserData(int64_t(area->Id()));
            result.push_back(std::move(s));
        }
    }
    return result;
}

namespace {
bool IsWordSeparator(int32_t c) {
    return c == '\'' || c == '-' || c == '/' || c == ':' || TCodePoint::IsWhiteSpace(c);
}
}  // namespace

// Looks right from the position first, then left. With ignorePunctuation, other punctuation is
// stepped over until a separator, a letter or digit, or an end of the text decides. In "(Old)
// Town" position 1 is a boundary with the flag, as the scan passes '(' and reaches the start, but
// not without it. In "St.Mary" position 3 is none either way: the scan passes '.' and meets 't'.
bool IsWordBoundary(const MString& s, size_t position, bool ignorePunctuation) {
    const size_t length = s.Length();
    if (position == 0 || position >= length) return true;
    for (size_t i = position;; ++i) {
        if (i >= length) return true;
        const int32_t c = s[i];
        if (IsWordSeparator(c)) return true;
        if (!ignorePunctuation || TCodePoint::IsAlphanumeric(c)) break;
    }
    // Here i counts the units to the left, so the unit looked at is s[i - 1]. Testing for 0 first
    // keeps the unsigned index from wrapping.
    for (size_t i = position;; --i) {
        if (i == 0) return true;
        const int32_t c = s[i - 1];
        if (IsWordSeparator(c)) return true;
        if (!ignorePunctuation || TCodePoint::IsAlphanumeric(c)) return false;
    }
}

TAttributeMatch MapObject::FindMatchingAttribute(const MString& text, TCompareFlags flags,
                                                 const MString* keyPatterns, bool wordMatch) const {
    TAttributeMatch match;
    std::vector<String> patterns;
    if (keyPatterns) {
        TTokenizer tokenizer(*keyPatterns, u" ,");
        patterns = tokenizer.All();
        for (String& pattern : patterns) {
            // The label is stored under the empty key, so "$" turns into an empty pattern. The
            // entry stays in the list, which keeps the key filter on.
            if (pattern == "$") pattern.Clear();
        }
    }
    const bool prefix = flags.HasAny(TCompareFlags::Prefix);
    const bool ignorePunctuation = flags.HasAny(TCompareFlags::IgnorePunctuation);
    const Text attributes = StringAttributes();
    size_t position = 0;
    Text key, value;
    while (attributes.NextAttribute(position, key, value)) {
        if (!patterns.empty()) {
            bool wanted = false;
            for (const String& pattern : patterns) {
                if (key.WildMatch(pattern)) {
                    wanted = true;
                    break;
                }
            }
            if (!wanted) continue;
        }
        if (value.IsEmpty()) continue;

        const size_t length = value.Length();
        size_t start = npos, end = npos;
        for (size_t from = 0; from < length;) {
            size_t e = npos;
            // The search runs on a view of the rest of the value, so both the hit and its end are
            // relative to from and are shifted back below. The boundary tests use the whole value,
            // because they need the unit before the hit.
            const size_t p = Text(value.Data() + from, length - from).Find(text, flags, &e);
            if (p == npos) break;
            const size_t s = from + p;
            e += from;
            if (!wordMatch) {
                // Only at the start: the value begins with the text, or is the text.
                if (s == 0 && (prefix || e >= length)) start = s, end = e;
                // One hit is enough here: a later one could not start at 0.
                break;
            }
            if (IsWordBoundary(value, s, ignorePunctuation) && (prefix || IsWordBoundary(value, e, ignorePunctuation))) {
                start = s;
                end = e;
                break;
            }
            // Goes on one unit after the start of the rejected hit, not after its end, so that
            // overlapping hits are seen. For "ana" in "banana ana" the hits at 1 and 3 start
            // inside a word, and the one at 7 is accepted.
            from = s + 1;
        }
        if (start == npos) continue;

        while (start < end && value[start] == ' ') ++start;
        while (end > start && value[end - 1] == ' ') --end;
        match.found = 1;
        match.key.Set(key);
        match.value.Set(value);
        match.start = int64_t(start);
        match.end = int64_t(end);
        return match;
    }
    return match;
}

// The member hides the free function of the same name, so the call must be qualified.
String MapObject::FeatureTypeName() const { return String(OrvalisCore::FeatureTypeName(GetFeatureInfo().Type())); }

}  // namespace OrvalisCore
