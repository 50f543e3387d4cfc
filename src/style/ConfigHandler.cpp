/*
 * Feeds abbreviations from an XML configuration document into the bound dictionary as start and
 * end tags arrive, with two flags recording which container elements are open so that misplaced
 * ones are rejected.
 */
#include "style/ConfigHandler.h"

#include "base/Result.h"

namespace OrvalisCore {

namespace {

[[noreturn]] void Reject() { throw Result(ErrorCode::Corrupt); }

}  // namespace

void CConfigHandler::StartElement(const MString&, const MString&, const MString& qualifiedName,
                                  const Sax::MAttributes& attributes) {
    if (qualifiedName == "OrvalisConfig") {
        if (iInRoot) Reject();
        iInRoot = true;
    } else if (qualifiedName == "abbreviations") {
        if (!iInRoot || iInAbbreviations) Reject();
        iInAbbreviations = true;
        // Clearing happens at the start tag, before the child entries arrive, so it drops only
        // what was added earlier.
        for (size_t i = 0; i < attributes.Count(); i++)
            if (attributes.QualifiedName(i) == "clear" && attributes.Value(i) == "yes") iAbbreviations.Clear();
    } else if (qualifiedName == "abbrev") {
        Text longForm, shortForm;
        // Stays in force when the type attribute is absent; an unrecognised value gives the same
        // rule.
        int32_t rule = AbbreviationRule::Anywhere;
        for (size_t i = 0; i < attributes.Count(); i++) {
            const Text name = attributes.QualifiedName(i);
            if (name == "long")
                longForm = attributes.Value(i);
            else if (name == "short")
                shortForm = attributes.Value(i);
            else if (name == "type") {
                const Text type = attributes.Value(i);
                rule = type == "start" ? AbbreviationRule::FirstWord
                       : type == "end" ? AbbreviationRule::LastWord
                                       : AbbreviationRule::Anywhere;
            }
        }
        // "Street" to "St" passes as 2 < 6, while an absent long form has length 0, which nothing
        // undercuts, so that element is skipped.
        if (shortForm.Length() < longForm.Length()) iAbbreviations.Add(longForm, shortForm, rule);
    }
}

void CConfigHandler::EndElement(const MString&, const MString&, const MString& qualifiedName) {
    if (qualifiedName == "OrvalisConfig") {
        if (!iInRoot) Reject();
        iInRoot = false;
    } else if (qualifiedName == "abbreviations") {
        if (!iInAbbreviations) Reject();
        // Lets a later sibling element open.
        iInAbbreviations = false;
    }
}

}  // namespace OrvalisCore
