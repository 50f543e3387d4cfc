// The nesting bound is checked against the DOM parser it protects: for documents the parser
// reads, the bound must refuse exactly those nested deeper than the limit, whatever markup
// surrounds the elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

#include "formats/XmlNesting.h"

using namespace OrvalisCore;

namespace {

using Node = rapidxml::xml_node<char>;

int32_t ElementDepth(const Node& node) {
    int32_t deepest = 0;
    for (const Node* child = node.first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element) deepest = std::max(deepest, ElementDepth(*child));
    return node.type() == rapidxml::node_element ? deepest + 1 : deepest;
}

// The deepest element nesting the parser builds from the text in its default mode; -1 when
// it refuses the text.
int32_t ParsedDepth(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        document.parse<rapidxml::parse_default>(copy.data());
    } catch (const rapidxml::parse_error&) {
        return -1;
    }
    return ElementDepth(document);
}

std::string Nest(int32_t depth) {
    std::string text;
    for (int32_t i = 0; i < depth; ++i) text += "<a>";
    for (int32_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

}  // namespace

TEST(XmlNesting, BoundsExactlyTheDepthTheParserBuilds) {
    const std::string nest = Nest(40);
    // Elements hidden from a walk that does not follow the parser's grammar, and markup
    // that holds what looks like elements but is none.
    const std::string cases[] = {
        nest,
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE r [<!ELEMENT r ANY> <!-- <b><b> --> [<b>]]><r>" + nest + "</r>",
        // Brackets count only in the document type; another declaration ends at its '>'.
        "<!x[>" + nest,
        "<!DOCTYPEx [>" + nest,
        "<!DOCTYPE r ] [ > <!-- ] >" + nest,
        // A comment or instruction starts after its opening, so "<!-->" and "<?>" end later.
        "<r><!--> <? -->" + nest + "?></r>",
        "<r><?> <!-- ?>" + nest + "--></r>",
        "<r><?xml <!-- ?>" + nest + "--></r>",
        // Quotes belong to names; only attribute values are quoted.
        "<r'>" + nest + "</r'>",
        "<r a'=\"'\">" + nest + "</r>",
        "<r a='>' b=\"/>\"><c d='<e>'/>" + nest + "</r>",
        // Markup that holds no element.
        "<r><![CDATA[<b><b><b>]]><!-- <b><b> --><? <b> ?>text &amp; <b/>" + nest + "</r>",
        "<r>\t<b\n x = 'y'\r/>" + nest + "</r  >",
    };
    for (const std::string& text : cases) {
        const int32_t depth = ParsedDepth(text);
        ASSERT_GT(depth, 0) << text;
        EXPECT_TRUE(XmlNestingWithin(text, depth)) << text;
        EXPECT_FALSE(XmlNestingWithin(text, depth - 1)) << text;
    }
}

TEST(XmlNesting, AgreesWithTheParserOnGeneratedMarkup) {
    // Pieces of markup that the parser and a looser walk read differently, joined at random
    // (a fixed seed): whatever the parser reads must be bounded at its own depth.
    const char* const pieces[] = {"<a>", "</a>", "<a/>",  "<!--", "-->", "<?", "?>",    "<![CDATA[",  "]]>",
                                  "<!",  ">",    "[",     "]",    "'",   "\"", " ",     "<!DOCTYPE ", "<b x='",
                                  "'>",  "<c'>", "</c'>", "=",    "/",   "x",  "<?xml "};
    std::mt19937 random(73);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int32_t> length(1, 24);
    int32_t parsed = 0;
    for (int32_t round = 0; round < 60000; ++round) {
        std::string text;
        for (int32_t i = length(random); i > 0; --i) text += pieces[piece(random)];
        const int32_t depth = ParsedDepth(text);
        if (depth < 0) continue;
        ++parsed;
        EXPECT_TRUE(XmlNestingWithin(text, depth)) << text;
        if (depth > 0) {
            EXPECT_FALSE(XmlNestingWithin(text, depth - 1)) << text;
        }
    }
    // Enough of the texts are documents the parser reads for the comparison to mean something.
    EXPECT_GT(parsed, 500);
}
