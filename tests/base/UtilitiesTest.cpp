/*
 * Tests four small helpers that share no state: the checksum against zlib, the engine version text
 * against its parts, the default insets of frame positions, and the intrusive list through its
 * insertions and removals.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/Crc32.h"
#include "base/FramePosition.h"
#include "base/IntrusiveList.h"
#include "base/Version.h"

using namespace OrvalisCore;

TEST(Crc32, CheckValueAndAgreementWithZlib) {
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    // Empty input returns the start value unchanged, which chaining relies on.
    EXPECT_EQ(Crc32(0x1234, "", 0), 0x1234u);
    uint32_t table[256];
    MakeCrc32Table(table);
    std::mt19937 rng(1);
    // The odd sizes leave a remainder for any loop that works on several bytes at a time.
    for (size_t size : {1u, 7u, 1000u, 65537u}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = uint8_t(rng());
        uLong reference = crc32(0, data.data(), uInt(size));
        EXPECT_EQ(Crc32(table, 0, data.data(), size), reference);
        // Passing the first result as the start value must equal one call over all bytes; for size
        // 1 the first part is empty.
        size_t half = size / 3;
        uint32_t chunked = Crc32(0, data.data(), half);
        chunked = Crc32(chunked, data.data() + half, size - half);
        EXPECT_EQ(chunked, reference);
    }
}

TEST(Version, SplitsTheBuildText) {
    const std::string& text = EngineVersionText();
    ASSERT_FALSE(EngineVersion().empty());
    EXPECT_EQ(text.substr(0, EngineVersion().size()), EngineVersion());
    // The text is the version, one separator and the build, so the build starts one character
    // behind the version.
    EXPECT_EQ(text.substr(EngineVersion().size() + 1, EngineBuild().size()), EngineBuild());
    EXPECT_EQ(EngineVersion().find('-'), std::string::npos);
    EXPECT_EQ(EngineBuild().find('-'), std::string::npos);
}

TEST(TFramePosition, DefaultInsets) {
    // Where a default inset applies depends on the position: 8 has none, 0 has a horizontal one,
    // and 4 only a vertical one of 3.
    TFramePosition none(8);
    EXPECT_EQ(none.horizontalInset, 0);
    EXPECT_EQ(none.verticalInset, 0);
    TFramePosition corner(0);
    EXPECT_EQ(corner.horizontalInset, 3.0);
    EXPECT_STREQ(corner.horizontalUnit, "mm");
    EXPECT_EQ(TFramePosition(4).horizontalInset, 0);
    EXPECT_EQ(TFramePosition(4).verticalInset, 3.0);
    EXPECT_EQ(TFramePosition(6).verticalInset, 0);
    // Units are cut to two characters, so ptx becomes pt, and a null unit becomes an empty string.
    TFramePosition custom(2, 1.5, "ptx", 2.5, nullptr);
    EXPECT_STREQ(custom.horizontalUnit, "pt");
    EXPECT_STREQ(custom.verticalUnit, "");
}

TEST(TIntrusiveList, InsertAppendRemove) {
    TIntrusiveListNode n[4];
    TIntrusiveList list;
    list.Append(&n[0]);
    EXPECT_EQ(list.Head(), &n[0]);
    // The list is a ring, so a single node is its own successor.
    EXPECT_EQ(n[0].next, &n[0]);
    list.Append(&n[1]);                // at the end
    list.InsertBefore(&n[2], &n[0]);   // before the head: the new head
    list.Append(&n[3], list.Head());   // before the head, head unchanged
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Head(), &n[2]);
    std::vector<TIntrusiveListNode*> order;
    auto* p = list.Head();
    // No node has a null successor; the walk ends when it is back at the head, and do-while lets
    // the head itself be visited first.
    do order.push_back(p), p = p->next;
    while (p != list.Head());
    EXPECT_EQ(order, (std::vector<TIntrusiveListNode*>{&n[2], &n[0], &n[1], &n[3]}));
    EXPECT_EQ(list.Tail(), &n[3]);
    // Removing the head makes its successor the head, and removing the last node leaves a null
    // head.
    list.Remove(&n[2]);
    EXPECT_EQ(list.Head(), &n[0]);
    list.Remove(&n[0]);
    list.Remove(&n[1]);
    list.Remove(&n[3]);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}
