// The inspector's address search (-f) end to end on maps of the test writer, with and
// without the text and street indexes: whole outputs, their place among the other
// reports, and failures.

#include <fmt/format.h>

#include <string>

#include "InspectorRun.h"
#include "Ovm1AddressMap.h"
#include "framework/StreetFind.h"

using OrvalisTest::Ovm1AddressMap;

namespace {

class AddressSearch : public InspectorTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        OrvalisCore::InstallStreetAreaFinder();  // as the program does at start-up
        bytes = layout.Build(GetParam());
        path = Write(bytes);
    }
    std::string Road(size_t i) const { return std::to_string(layout.Position(Ovm1AddressMap::kRoads, i)); }
    std::string SpringfieldMainStreet(const char* length) const {
        return "id=" + Road(0) +
               ", Main Street, layer=road/residential, object type=line, feature type=residential road, drive on "
               "right; start=0.277916,0.280722; end=0.286899,0.280722; length = " +
               length + "\n";
    }
    std::string ShelbyvilleMainStreet(const char* length) const {
        return "id=" + Road(2) +
               ", Main Street, layer=road/residential, object type=line, feature type=residential road, drive on "
               "right; start=0.55864,0.561438; end=0.567623,0.561438; length = " +
               length + "\n";
    }

    Ovm1AddressMap layout = OrvalisTest::SpringfieldMap();
    OrvalisTest::Bytes bytes;
    std::string path;
};

// A dump that follows the search in each run.
const char* const kDump = "-dbuilding,addr:housenumber=\"14\"";

}  // namespace

TEST_P(AddressSearch, ResultsThenTotalsWithoutAHeader) {
    const struct Case {
        std::vector<std::string> options;
        std::string found;
    } cases[] = {
        {{"-f,Main Street,Springfield"}, SpringfieldMainStreet("999.99 m") + "    line objects: 1; length = 999.99 m\n"},
        // A house number the map lacks: the point between 10 and 14, 5 m north of the street.
        {{"-f12,Main Street,Springfield"},
         "id=0, layer=building, object type=point, feature type=unknown non-route; addr:housenumber=[12]; "
         "lon=0.283306 lat=0.280767\n    point objects: 1\n"},
        // Both towns' streets without a place; in imperial units with -i.
        {{"-i", "-f,Main Street"},
         SpringfieldMainStreet("1093.60 yards") + ShelbyvilleMainStreet("1093.56 yards") +
             "    line objects: 2; length = 1.24 mi\n"},
        // Ranked by the rank table: the made point of 6 before the streets.
        {{"-f6,Main Street"},
         "id=0, layer=building, object type=point, feature type=unknown non-route; addr:housenumber=[6]; "
         "lon=0.280611 lat=0.280767\n" +
             SpringfieldMainStreet("999.99 m") + ShelbyvilleMainStreet("999.95 m") +
             "    point objects: 1\n    line objects: 2; length = 2.00 km\n"},
        // A house text matching no number or name: the street, not its unlabelled building
        // numbered 12 ("x" is a single edit from the empty label).
        {{"-fx,Main Street,Shelbyville"}, ShelbyvilleMainStreet("999.95 m") + "    line objects: 1; length = 999.95 m\n"},
        // Nothing found, and a postcode alone, which searches nothing: no output at all.
        {{"-f,Nowhere Street,Springfield"}, ""},
        {{"-f,,,12345"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> alone = c.options, withDump = c.options, header = c.options;
        alone.insert(alone.begin(), "-n");
        alone.push_back(path);
        EXPECT_EQ(Run(alone).output, c.found) << c.options.back();

        // With -n the results come first; the dump that follows is unaffected.
        std::vector<std::string> dumpOnly = {"-n", kDump, path};
        if (c.options.front() == "-i") dumpOnly.insert(dumpOnly.begin(), "-i");
        withDump.insert(withDump.begin(), "-n");
        withDump.insert(withDump.end(), {kDump, path});
        const InspectorRun run = Run(withDump);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.found + Run(dumpOnly).output) << c.options.back();

        // Without -n the header report comes before them.
        header.push_back(path);
        std::vector<std::string> headerOnly = {path};
        EXPECT_EQ(Run(header).output, Run(headerOnly).output + c.found) << c.options.back();
    }
}

TEST_P(AddressSearch, CorruptMapEndsTheRunWithItsResult) {
    OrvalisTest::Bytes cut = bytes;
    cut.resize(300);  // the header, the directory and part of the first tables
    const std::string broken = Write(cut, "broken.ovm1");
    const InspectorRun failed = Run({"-n", "-f,Main Street,Springfield", kDump, broken});
    EXPECT_EQ(failed.status, 10);
    EXPECT_EQ(failed.output, "corrupt\n");
    // A postcode alone opens no database: the broken map is not read at all.
    const InspectorRun postcode = Run({"-n", "-f,,,12345", broken});
    EXPECT_EQ(postcode.status, 0);
    EXPECT_EQ(postcode.output, "");
}

INSTANTIATE_TEST_SUITE_P(Indexes, AddressSearch, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Indexed" : "Plain"; });
