#include "style/LabelStyle.h"

#include "graphics/BlendStyle.h"

namespace OrvalisCore {

void TLabelStyle::Blend(const TBlendStyle& entry, TBlendedLabels& done) {
    // The done set also ends a chain that leads back into itself.
    for (TLabelStyle* label = this; label && done.insert(label).second; label = label->extra.get()) {
        label->color.Blend(entry.text);
        label->glow.Blend(entry.textGlow);
        label->triangleColor.Blend(entry.border);
        label->boxFillBlend = entry.fill;
        label->boxBorderBlend = entry.border;
        label->textBlend = entry.text;
    }
}

void TLabelStyle::Blend(const TBlendStyle& entry) {
    TBlendedLabels done;
    Blend(entry, done);
}

}  // namespace OrvalisCore
