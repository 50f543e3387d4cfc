// Location descriptions through the framework over Springfield: addresses of objects and
// points, addresses from an object's own attributes, and their one-line texts.

#include <gtest/gtest.h>

#include "SpringfieldFixture.h"
#include "search/Address.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

TEST_F(SpringfieldTest, DescriptionsOfObjectsAndPoints) {
    Address query;
    query.Building = String("4");
    query.Street = String("Main Street");
    query.Locality = String("Springfield");
    std::vector<std::unique_ptr<MapObject>> found;
    ASSERT_EQ(framework->FindAddress(found, 1, query, false), 0u);
    ASSERT_EQ(found.size(), 1u);

    Address address;
    ASSERT_EQ(framework->GetAddress(address, *found[0]), 0u);
    EXPECT_EQ(Utf8(address.Street), "Main Street");
    EXPECT_EQ(Utf8(address.Locality), "Springfield");
    String text;
    ASSERT_EQ(framework->GetAddressText(text, *found[0]), 0u);
    EXPECT_EQ(Utf8(text).rfind("4, Main Street, Springfield", 0), 0u) << Utf8(text);

    // A point's text starts with its longitude and latitude.
    const PointFP centre = found[0]->Center();
    ASSERT_EQ(framework->GetAddressText(text, centre.x, centre.y, CoordinateType::MapUnits), 0u);
    double longitude = centre.x, latitude = centre.y;
    framework->Map()->ConvertPoint(longitude, latitude, CoordinateType::MapUnits, CoordinateType::Degrees);
    // Appended rather than added to a literal, which GCC's overflow check misreads.
    std::string start = "(";
    start.append(std::to_string(longitude), 0, 5);
    EXPECT_EQ(Utf8(text).rfind(start, 0), 0u) << Utf8(text);
    EXPECT_NE(Utf8(text).find("Springfield"), std::string::npos) << Utf8(text);

    // A failure leaves the text empty, whatever it held.
    EXPECT_NE(framework->GetAddressText(text, centre.x, centre.y, 99), 0u);
    EXPECT_EQ(text.Length(), 0u);

    // The building's own attributes name its street and postcode but no town: 6, with the
    // fields found.
    EXPECT_EQ(framework->GetAddressFromAttributes(address, *found[0]), 6u);
    EXPECT_EQ(Utf8(address.PostCode), "12345");
}
