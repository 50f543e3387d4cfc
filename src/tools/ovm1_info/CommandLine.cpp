/*
 * Turns the argument vector into InspectorSettings in one pass from left to right, so the order of
 * options matters: a dump option copies the extent that the latest -e left. An option is one
 * letter with its value joined on in the same argument. Unknown letters and dump options without a
 * value write a message and throw, whereas a bad -e writes its message and parsing goes on.
 * ParseExtent and the -f option share SplitAtCommas for their lists.
 */
#include "tools/ovm1_info/CommandLine.h"

#include "base/Numbers.h"
#include "base/Result.h"
#include "base/Version.h"
#include "geometry/TileCoordinates.h"

namespace OrvalisCore {

namespace {

// A tile number truncated toward zero; values that no tile has are refused like the tile.
int64_t TileNumber(double v) {
    // Written as a negated range test so that a NaN is refused too. The bounds are exclusive and
    // one beyond int32_t below, since -2147483648.5 still truncates to a value that fits.
    if (!(v > -2147483649.0 && v < 2147483648.0)) throw Result(ErrorCode::InvalidArgument);
    return int64_t(v);
}

// Cuts text at commas; a comma at the very end starts no further piece.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // Empty pieces in the middle are kept, so "a,,b" gives three and "a," gives one; empty text
    // gives none.
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        pieces.push_back(text.substr(start, comma - start));
        // After the last piece this is one past the size, which ends the loop.
        start = comma + 1;
    }
    return pieces;
}

}  // namespace

uint32_t ParseExtent(std::string_view text, TDegreeExtent& extent, MTextOutput& out) {
    // Cleared first, so that each failing return leaves the whole map selected.
    extent = {};
    auto pieces = SplitAtCommas(text);
    size_t count = pieces.size();
    double v[4] = {};
    // Pieces past the fourth are not read, but count still includes them and makes the final test
    // fail.
    for (size_t i = 0; i < count && i < 4; i++) v[i] = ParseDoubleUtf8(pieces[i].data(), pieces[i].size());
    TDegreeExtent e{v[0], v[1], v[2], v[3]};
    if (count == 3) {
        try {
            int64_t zoom = TileNumber(v[0]), x = TileNumber(v[1]), y = TileNumber(v[2]);
            // The limit is INT32_MAX itself because x + 1 and y + 1 below must also fit an
            // int32_t. A negative zoom has to be caught before its cast to unsigned.
            if (zoom < 0 || x >= INT32_MAX || y >= INT32_MAX) throw Result(ErrorCode::InvalidArgument);
            TileToDegrees(uint32_t(zoom), int32_t(x), int32_t(y), e.west, e.north);
            // Tile rows count southwards, so the corner of the diagonal neighbour is this tile's
            // south-east corner. For 1,0,0 the west and east are -180 and 0, and the south is 0.
            TileToDegrees(uint32_t(zoom), int32_t(x + 1), int32_t(y + 1), e.east, e.south);
        } catch (const Result& r) {
            out.Write("incorrect tile spec after -e; the correct format is zoom,x,y");
            return r.Code();
        }
    }
    // The strict comparisons refuse an extent without area, one containing a NaN, and one across
    // the 180th meridian, such as 170 to -170.
    if ((count == 3 || count == 4) && e.west < e.east && e.south < e.north) {
        extent = e;
        return 0;
    }
    out.Write("empty or missing extent after -e; the correct order is W, S, E, N, with W < E and S < N");
    return ErrorCode::InvalidArgument;
}

InspectorSettings ParseCommandLine(int argc, const char* const* argv, MTextOutput& out) {
    InspectorSettings settings;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // An empty argument counts as a file name and replaces an earlier one.
        if (arg.empty() || arg[0] != '-') {
            settings.fileName = arg;
            continue;
        }
        // A lone "-" gives 0, which no case matches, so it is reported as illegal.
        char option = arg.size() > 1 ? arg[1] : 0;
        // "-dRoads" has the value "Roads"; in "-d Roads" the value is empty and the option is
        // refused.
        std::string_view value = arg.size() > 2 ? arg.substr(2) : std::string_view();
        switch (option) {
            case 'd':
            case 'D':
            case 'a': {
                if (value.empty()) {
                    out.Write(std::string("-") + option + " must be followed by the name of a layer\n");
                    throw Result(ErrorCode::InvalidArgument);
                }
                DumpRequest request;
                request.text.Set(value);
                request.coordinates = option == 'D';
                request.areaOnly = option == 'a';
                // A copy, so a later -e does not change this request.
                request.extent = settings.extent;
                settings.dumps.push_back(std::move(request));
                break;
            }
            case 'e':
                // The returned code is not used: after a bad -e the extent is all zero and later
                // dumps cover the whole map.
                ParseExtent(value, settings.extent, out);
                break;
            case 'f': {
                auto pieces = SplitAtCommas(value);
                String* fields[] = {&settings.address.Building, &settings.address.Street,
                                    &settings.address.Locality, &settings.address.PostCode};
                // All four fields are set each time, so a second -f leaves nothing of the first.
                // "-f12,High Street" fills Building and Street and empties the other two.
                for (size_t k = 0; k < 4; k++) fields[k]->Set(k < pieces.size() ? pieces[k] : std::string_view());
                break;
            }
            case 'i':
                settings.metric = false;
                break;
            case 'n':
                settings.info = false;
                break;
            case 'v':
                settings.verbose = true;
                break;
            case 'V':
                settings.verbose = true;
                settings.moreVerbose = true;
                break;
            default:
                out.Write("illegal option " + std::string(arg) + "\n");
                throw Result(ErrorCode::InvalidArgument);
        }
    }
    // Tested after the loop because the name may stand anywhere among the options. No message is
    // written here.
    if (settings.fileName.empty()) throw Result(ErrorCode::InvalidArgument);
    return settings;
}

void PrintUsage(const char* programName, MTextOutput& out) {
    out.Write("\n");
    out.Write(programName ? programName : "");
    out.Write(" built using Orvalis " + EngineVersion() + "." + EngineBuild() + "\n");
    // The letters are listed by hand and have to be kept in step with the switch in
    // ParseCommandLine.
    out.Write(
        "\n"
        "usage : ovm1_info { -option1 ... -optionN } <ovm1 file name>\n"
        "    options:\n"
        "        -d<layer>{,<condition>}: dumps all map objects in a layer,\n"
        "            optionally using a condition to select objects\n"
        "        -D<layer>{,<condition>}: like -d but also dumps coordinates\n"
        "        -a<layer>{,<condition>}: like -d but gives combined area and length of objects only\n"
        "        -e<W,S,E,N> or <zoom,X,Y>: applies an extent to following -d or -D options\n"
        "        -f<building>,<street>,<city>{,<postcode>}: finds addresses\n"
        "        -i: uses imperial units (miles, yards, acres) instead of metric units (kilometres, metres, "
        "hectares)\n"
        "        -n: no info (for use with -d, etc.) does not list global information, tables or layers\n"
        "        -v: verbose: lists layers\n"
        "        -V: more verbose: lists layers and low-res layers\n");
}

}  // namespace OrvalisCore
