/*
 * Chooses an object's style within one layer, and finishes and blends the layer's own style along
 * with those of its conditions. AddCondition keeps two parallel lists: FirstMatchingStyle walks
 * the owned conditions, while FindObjectStyle hands the plain test pointers to a test tree. The
 * own style answers lookups only while there are no conditions; once there is one, an object that
 * matches none gets null.
 */
#include "style/LayerStyle.h"

#include <algorithm>

#include "graphics/BlendStyle.h"

namespace OrvalisCore {

TConditionalStyle& TLayerStyle::AddCondition(std::unique_ptr<TConditionalStyle> condition) {
    condition->SetUserValue(int64_t(iConditions.size()));
    // Reserving first means the last push_back cannot throw, so a failed allocation never leaves a
    // condition without its test.
    iTests.reserve(iConditions.size() + 1);
    iConditions.push_back(std::move(condition));
    iTests.push_back(iConditions.back().get());
    return *iConditions.back();
}

void TLayerStyle::Finish() {
    style.Finish();
    // Starts again from the own style, so an earlier maximum is not carried over.
    largestExtent = style.extent;
    for (auto& condition : iConditions) {
        condition->style.Finish();
        largestExtent = std::max(largestExtent, condition->style.extent);
    }
}

const TObjectStyle* TLayerStyle::FindObjectStyle(uint64_t id, int32_t kind, const MString& layerName,
                                                 uint32_t featureInfo, const MString& stringAttributes) const {
    if (iConditions.empty()) return &style;
    TAttributeTestTree tree;
    tree.Set(iTests);
    const CMapAttributeTest* match = tree.FindMatch(id, kind, layerName, featureInfo, stringAttributes);
    // The tests are the conditions themselves.
    return match ? &static_cast<const TConditionalStyle*>(match)->style : nullptr;
}

const TObjectStyle* TLayerStyle::FirstMatchingStyle(uint64_t id, int32_t kind, const MString& layerName,
                                                    uint32_t featureInfo, const MString& stringAttributes) const {
    if (iConditions.empty()) return &style;
    for (const auto& condition : iConditions)
        if (condition->Matches(id, kind, layerName, featureInfo, stringAttributes)) return &condition->style;
    return nullptr;
}

void TLayerStyle::Blend(const TBlendStyleSet& set, TBlendedLabels& done) {
    const TBlendStyle* entry = set.Find(name);
    if (!entry) return;
    style.Blend(*entry, done);
    for (auto& condition : iConditions) condition->style.Blend(*entry, done);
}

void TLayerStyle::Blend(const TBlendStyleSet& set) {
    TBlendedLabels done;
    Blend(set, done);
}

}  // namespace OrvalisCore
