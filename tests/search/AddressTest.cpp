/*
 * Checks how an address is turned into text, both as a readable line and as a list of key=value
 * pairs. The readable line puts an optional location first and then picks among the fields, since
 * some of them replace others; the key=value form writes each field that is set.
 */
#include <gtest/gtest.h>

#include <string>

#include "search/Address.h"

using namespace OrvalisCore;

namespace {

std::string Utf8(const MString& text) { return text.ToUtf8(); }

}  // namespace

TEST(Address, ToStringWithLocation) {
    Address address;
    EXPECT_EQ(Utf8(address.ToString(true, nullptr)), "");
    // The point is longitude, then latitude. The sign becomes a letter, W or S when negative, and
    // zero counts as E and N.
    const Point2<double> london(-0.127, 51.507);
    EXPECT_EQ(Utf8(address.ToString(false, &london)), "(0.127000W,51.507000N)");
    const Point2<double> origin(0, 0), south(12.5, -33.25);
    EXPECT_EQ(Utf8(address.ToString(false, &origin)), "(0.000000E,0.000000N)");
    EXPECT_EQ(Utf8(address.ToString(false, &south)), "(12.500000E,33.250000S)");
    address.Street = String("High Street");
    EXPECT_EQ(Utf8(address.ToString(false, &london)), "(0.127000W,51.507000N), High Street");
}

TEST(Address, ToStringFieldOrder) {
    Address address;
    address.Building = String("12");
    address.Feature = String("Park");
    address.Street = String("High Street");
    address.SubLocality = String("Soho");
    address.Island = String("Isle");
    address.SubAdminArea = String("County");
    address.AdminArea = String("State");
    address.Country = String("Country");
    address.PostCode = String("W1");
    EXPECT_EQ(Utf8(address.ToString(true, nullptr)), "12, High Street, Soho, State, Country, W1");
    // False drops the admin area and the country but keeps the postcode.
    EXPECT_EQ(Utf8(address.ToString(false, nullptr)), "12, High Street, Soho, W1");
    address.Building.Clear();
    // With the building cleared the feature appears in its place, and a locality replaces the
    // sub-locality, so "Soho" is gone.
    address.Locality = String("London");
    EXPECT_EQ(Utf8(address.ToString(false, nullptr)), "Park, High Street, London, W1");

    Address island;
    island.Island = String("Isle");
    EXPECT_EQ(Utf8(island.ToString(true, nullptr)), "");
}

TEST(Address, KeyValueStringAndClear) {
    Address address;
    EXPECT_EQ(Utf8(address.ToKeyValueString()), "");
    // Each field gets its own part number, so a value written under the wrong name would show.
    for (int32_t i = 0; i < kAddressPartCount; ++i) address.Field(AddressPart(i)) = String(std::to_string(i));
    EXPECT_EQ(Utf8(address.ToKeyValueString()),
              "building=0, feature=1, street=2, sub-locality=3, locality=4, island=5, sub-admin-area=6, "
              "admin-area=7, country=8, postcode=9");
    address.Clear();
    EXPECT_EQ(Utf8(address.ToKeyValueString()), "");
    EXPECT_STREQ(Address::FieldName(AddressPart::PostCode), "postcode");
}
