#pragma once
// One layer of a map style: its name, its own object style and the conditions that give
// some of its objects other styles. A condition is the test queries run, so a database
// files each object it finds under the condition that styles it (the object's match
// index is the condition's index in the layer).

#include <cstdint>
#include <memory>
#include <vector>

#include "base/String.h"
#include "mapdata/MapDataBase.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

class TBlendStyleSet;

// A condition element: its compiled test (user value its index in the layer, level its
// nesting, 0 directly inside the layer) and the style of the objects it selects.
class TConditionalStyle : public CMapAttributeTest {
public:
    TConditionalStyle(int32_t level, const TObjectStyle& base) : CMapAttributeTest(0, level), style(base) {}

    TObjectStyle style;
};

// Values of TLayerStyle::kind.
namespace LayerKind {
inline constexpr int32_t Ordinary = 0;
inline constexpr int32_t Label = 1;
inline constexpr int32_t Stratum = 2;
}  // namespace LayerKind

class TLayerStyle : public MStyleLayer {
public:
    explicit TLayerStyle(String aName = String()) : name(std::move(aName)) {}
    TLayerStyle(const TLayerStyle&) = delete;
    TLayerStyle& operator=(const TLayerStyle&) = delete;

    // The conditions in document order, with the tests queries run.
    const std::vector<CMapAttributeTest*>& ConditionTests() const override { return iTests; }
    const std::vector<std::unique_ptr<TConditionalStyle>>& Conditions() const { return iConditions; }
    // Appends a condition and makes its index its user value.
    TConditionalStyle& AddCondition(std::unique_ptr<TConditionalStyle> condition);

    // After the layer's end tag: each style finished, and the layer's largest extent.
    void Finish();
    // The style of an object, or null: the own style when the layer has no conditions,
    // else the deepest matching condition's. Conditions that fail to evaluate throw.
    const TObjectStyle* FindObjectStyle(uint64_t id, int32_t kind, const MString& layerName, uint32_t featureInfo,
                                        const MString& stringAttributes) const;
    // The same, but the first condition in document order that matches.
    const TObjectStyle* FirstMatchingStyle(uint64_t id, int32_t kind, const MString& layerName,
                                           uint32_t featureInfo, const MString& stringAttributes) const;
    // The first entry of the set naming this layer blends the own style and every
    // condition's; each shared label once, by done.
    void Blend(const TBlendStyleSet& set, TBlendedLabels& done);
    void Blend(const TBlendStyleSet& set);

    String name;
    TObjectStyle style;
    int32_t kind = LayerKind::Ordinary;
    // The largest extent of the layer's styles, in pixels; set by Finish.
    double largestExtent = 0;
    int32_t groupNumber = 0;

private:
    std::vector<std::unique_ptr<TConditionalStyle>> iConditions;
    std::vector<CMapAttributeTest*> iTests;
};

}  // namespace OrvalisCore
