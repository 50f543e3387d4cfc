// The one-line description of a map object and its classification for geocoding.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "base/Utf.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// The description is written straight into UTF-8: its UTF-16 pieces (label, layer name,
// attribute keys and values) are converted one by one, and everything between them is
// ASCII, so the result is the one a whole UTF-16 line would convert to.
class TDescriptionWriter {
public:
    explicit TDescriptionWriter(std::string& out) : iOut(out), iStart(out.size()) {}

    bool IsEmpty() const { return iOut.size() == iStart; }
    void Ascii(std::string_view text) { iOut += text; }
    void Unicode(const MString& text) { AppendUtf8(iOut, text.Data(), text.Length()); }

    // A "key=value" item after a ", " unless it is the first one counted; left out when
    // the value is empty. An empty key writes the value alone.
    template <class K, class V>
    void Item(size_t& count, const K& key, const V& value) {
        if (Empty(value)) return;
        if (count++ > 0) iOut += ", ";
        if (!Empty(key)) {
            Write(key);
            iOut += '=';
        }
        Write(value);
    }

private:
    static bool Empty(std::string_view text) { return text.empty(); }
    static bool Empty(const MString& text) { return text.IsEmpty(); }
    void Write(std::string_view text) { Ascii(text); }
    void Write(const MString& text) { Unicode(text); }

    std::string& iOut;
    const size_t iStart;
};

// The turn restrictions of "_R": two code units an entry holding the restriction code:
// bits 0-1 the role (via, to or from), bit 2 positive, the object id above.
void AppendRestrictions(TDescriptionWriter& line, const MString& value, std::string& scratch) {
    line.Ascii("_R=[");
    size_t count = 0;
    for (size_t i = 0; i + 1 < value.Length(); i += 2) {
        const uint32_t code = (uint32_t(value[i] & 0xFFFE) << 14) | (uint32_t(value[i + 1]) >> 1);
        const char* role = (code & 1) ? "via" : (code & 2) ? "to" : "from";
        scratch.clear();
        fmt::format_to(std::back_inserter(scratch), "id={} role={}{}", code >> 3, role, (code & 4) ? " positive" : "");
        line.Item(count, std::string_view(), std::string_view(scratch));
    }
    line.Ascii("]");
}

// The access word of a route from its no-pedestrians, no-cycles and no-motor-vehicles
// bits; null when everybody may pass.
const char* AccessWord(bool noMotorVehicles, bool noCycles, bool noPedestrians) {
    if (noMotorVehicles) {
        if (noCycles) return noPedestrians ? "no normal access" : "pedestrian access only";
        return noPedestrians ? "cycle access only" : "pedestrian and cycle access only";
    }
    if (noCycles) return noPedestrians ? "motor vehicle access only" : "no access for cycles";
    return noPedestrians ? "no access for pedestrians" : nullptr;
}

// Geocode kinds of three-letter feature types, sorted by code.
struct KindOfType {
    FeatureType type;
    int8_t kind;
};

constexpr KindOfType K(const char* letters, int kind) {
    return {FeatureTypeFromLetters(letters[0], letters[1], letters[2]), int8_t(kind)};
}

constexpr auto kKindsOfTypes = [] {
    std::array table{
        K("con", 45), K("aaa", 44), K("cry", 43), K("aab", 42), K("aac", 41), K("aad", 40), K("sta", 40), K("aae", 39),
        K("reg", 39), K("aaf", 38), K("cou", 38), K("cit", 37), K("aag", 36), K("bor", 36), K("dst", 36), K("tow", 35),
        K("aah", 34), K("mun", 34), K("isl", 33), K("sub", 32), K("vil", 31), K("nei", 30), K("aai", 29), K("aaj", 28),
        K("pco", 27), K("ham", 26), K("hlt", 25), K("loc", 25),
        // Water.
        K("bas", 24), K("bay", 24), K("can", 24), K("dit", 24), K("doc", 24), K("dra", 24), K("rap", 24), K("riv", 24),
        K("rsv", 24), K("rvb", 24), K("sea", 24), K("spr", 24), K("str", 24), K("wat", 24), K("wet", 24),
        // Land use, leisure and natural areas.
        K("aer", 23), K("air", 23), K("all", 23), K("art", 23), K("att", 23), K("bea", 23), K("cem", 23), K("clf", 23),
        K("com", 23), K("cpk", 23), K("cvn", 23), K("fel", 23), K("fet", 23), K("for", 23), K("gar", 23), K("gdn", 23),
        K("gla", 23), K("gol", 23), K("gry", 23), K("hea", 23), K("inf", 23), K("kin", 23), K("lnd", 23), K("mar", 23),
        K("mea", 23), K("nat", 23), K("nav", 23), K("orc", 23), K("par", 23), K("pea", 23), K("pic", 23), K("pkg", 23),
        K("ply", 23), K("qar", 23), K("rec", 23), K("spo", 23), K("spp", 23), K("spt", 23), K("stm", 23), K("swi", 23),
        K("thp", 23), K("tre", 23), K("vig", 23), K("viw", 23), K("woo", 23), K("zoo", 23),
        // Routes that are not roads, and ways.
        K("cyr", 22), K("hik", 21), K("mry", 10), K("wlk", 8), K("cyc", 6), K("bri", 5), K("foo", 5), K("far", 4),
        K("fay", 4),
        // Buildings and points of interest.
        K("alp", 3), K("ate", 3), K("bar", 3), K("bed", 3), K("bnk", 3), K("boa", 3), K("bui", 3), K("cab", 3),
        K("caf", 3), K("chl", 3), K("cin", 3), K("cli", 3), K("col", 3), K("ffd", 3), K("fis", 3), K("fue", 3),
        K("gho", 3), K("gue", 3), K("han", 3), K("hos", 3), K("hot", 3), K("hst", 3), K("iso", 3), K("lib", 3),
        K("mot", 3), K("mus", 3), K("nur", 3), K("pbu", 3), K("pha", 3), K("plf", 3), K("plw", 3), K("pof", 3),
        K("pol", 3), K("pub", 3), K("rst", 3), K("sch", 3), K("sho", 3), K("stn", 3), K("sup", 3), K("the", 3),
        K("uni", 3), K("add", 2), K("pos", 1)};
    std::sort(table.begin(), table.end(), [](const KindOfType& a, const KindOfType& b) { return a.type < b.type; });
    return table;
}();

static_assert(std::adjacent_find(kKindsOfTypes.begin(), kKindsOfTypes.end(),
                                 [](const KindOfType& a, const KindOfType& b) { return a.type == b.type; }) ==
              kKindsOfTypes.end());

// Kinds of road types 0-31; 0 for the types that fall back to the layer name.
constexpr int8_t kKindsOfRoadTypes[32] = {20, 20, 19, 19, 18, 18, 17, 17, 16, 15, 14, 12, 13, 11, 9, 9,
                                          11, 6,  5,  5,  5,  5,  15, 12, 10, 10, 10, 10, 7,  7,  0, 0};

// The kinds of boundary polygons of sub-types 1 to 10, the administrative levels.
constexpr int8_t kKindsOfBoundaries[11] = {0, 44, 42, 41, 40, 39, 38, 36, 34, 29, 28};

}  // namespace

std::string MapObject::Describe() const {
    std::string line;
    AppendDescription(line);
    return line;
}

void MapObject::AppendDescription(std::string& out) const {
    const uint32_t fi = iFeatureInfo.Value();
    const bool route = iFeatureInfo.IsRoute();
    const FeatureType t = iFeatureInfo.Type();
    TDescriptionWriter line(out);
    size_t count = 0;
    using std::string_view;
    const string_view none;
    char number[24];  // the decimal digits of a 64-bit value
    const auto digits = [&number](auto value) {
        return string_view(number, size_t(fmt::format_to_n(number, sizeof number, "{}", value).out - number));
    };

    line.Item(count, string_view("id"), digits(iId));
    line.Item(count, none, Label());
    line.Item(count, string_view("layer"), LayerNameText());
    static const char* const kTypeNames[] = {"point", "line", "polygon", "array"};
    const int32_t type = int32_t(iType);
    line.Item(count, string_view("object type"), string_view(type >= 0 && type <= 3 ? kTypeNames[type] : " [invalid object type]"));
    const std::string featureTypeName = OrvalisCore::FeatureTypeName(t);
    line.Item(count, string_view("feature type"), string_view(featureTypeName));
    if (!route && (fi >> 21) != 0) line.Item(count, string_view("sub-type"), digits(fi >> 21));
    if (fi & FeatureInfo::LevelMask) line.Item(count, string_view("level"), digits(iFeatureInfo.Level()));

    if (t <= 31) {
        const auto word = [&](const char* text) { line.Item(count, none, string_view(text)); };
        if (route) {
            if (uint32_t speed = (fi >> 15) & 255) {
                std::string speedText(digits(speed));
                speedText += " kph";
                line.Item(count, string_view("speed limit"), string_view(speedText));
            }
            if (iFeatureInfo.IsTunnel())
                word("tunnel");
            else if (iFeatureInfo.IsBridge())
                word("bridge");
        }
        if (iFeatureInfo.Toll()) word("toll");
        if (FeatureTypeIsRoad(t)) {
            if (iFeatureInfo.Roundabout()) word("roundabout");
            if (!StringAttributes().Attribute(Text(u"_R")).IsEmpty()) word("restricted turn");
            word(iFeatureInfo.OneWay()        ? "one-way"
                 : iFeatureInfo.DriveOnLeft() ? "drive on left"
                                              : "drive on right");
        }
        if (route) {
            if (const char* access =
                    AccessWord(iFeatureInfo.NoMotorVehicles(), iFeatureInfo.NoCycles(), iFeatureInfo.NoPedestrians()))
                word(access);
        }
        if (iFeatureInfo.NoEmergencyVehicles()) word("no access for emergency vehicles");
        if (iFeatureInfo.OtherAccessRules()) word("other access rules");
    }

    // The attributes after a "; ". Turn restrictions follow without a separator of
    // their own and are not counted, so the next attribute gets a "; " again. An item
    // with an empty value is left out, and so is its separator.
    size_t attributeCount = 0;
    size_t position = 0;
    Text key, value;
    std::string scratch;
    while (NextStringAttribute(position, key, value)) {
        if (key.IsEmpty()) continue;
        if (value.IsEmpty() && key.View() != u"_R") continue;
        if (attributeCount == 0 && !line.IsEmpty()) line.Ascii("; ");
        if (key.View() == u"_R")
            AppendRestrictions(line, value, scratch);
        else
            line.Item(attributeCount, static_cast<const MString&>(key), static_cast<const MString&>(value));
    }
}

int32_t MapObject::GeoCodeKind() const {
    const FeatureType t = iFeatureInfo.Type();
    if (t < 32) {
        if (int32_t kind = kKindsOfRoadTypes[t]) return kind;
    } else if (t == FeatureTypeFromLetters('b', 'o', 'u')) {
        const uint32_t subType = iFeatureInfo.SubType();
        return iType == MapObjectType::Polygon && subType >= 1 && subType <= 10 ? kKindsOfBoundaries[subType] : 0;
    } else {
        auto it = std::lower_bound(kKindsOfTypes.begin(), kKindsOfTypes.end(), t,
                                   [](const KindOfType& k, FeatureType type) { return k.type < type; });
        if (it != kKindsOfTypes.end() && it->type == t) return it->kind;
    }
    const Text layer = LayerNameText();
    if (layer.View() == u"postcode") return 27;
    if (layer.View() == u"address") return 2;
    if (layer.View() == u"_position") return 1;
    return 0;
}

TGeoCodeItem MapObject::GetGeoCodeItem(const char* locale) const {
    TGeoCodeItem item;
    item.kind = GeoCodeKind();
    item.name = LocalizedStringAttribute(Text(), locale);
    if (item.kind == 3) {
        for (const char16_t* key : {u"addr:housename", u"addr:housenumber"}) {
            Text part = LocalizedStringAttribute(Text(key), locale);
            if (part.IsEmpty()) continue;
            if (!item.name.IsEmpty()) item.name.Append(u", ");
            item.name.Append(part);
        }
    } else if (item.kind >= 16 && item.kind <= 20) {
        Text ref = LocalizedStringAttribute(Text(u"ref"), locale);
        if (!ref.IsEmpty()) {
            if (item.name.IsEmpty()) {
                item.name.Set(ref);
            } else {
                item.name.Append(u" (");
                item.name.Append(ref);
                item.name.Append(u")");
            }
        }
    }
    const Text attributes = StringAttributes();
    for (const char16_t* key : {u"pco", u"addr:postcode", u"pcol", u"pcor"}) {
        Text postcode = attributes.Attribute(Text(key));
        if (!postcode.IsEmpty()) {
            item.postcode.Set(postcode);
            break;
        }
    }
    if (item.kind == 27 && item.postcode.IsEmpty()) item.postcode = LocalizedStringAttribute(Text(), locale);
    return item;
}

}  // namespace OrvalisCore
