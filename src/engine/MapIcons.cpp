// Icons of a map: those the application adds by name, and the icon each object shows.

#include "base/Result.h"
#include "engine/Map.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/MapStyle.h"
#include "style/ObjectStyle.h"
#include "style/ThreadSafeIconList.h"

namespace OrvalisCore {

namespace {

// The icon an attribute names: the map's list first, then the style's icons. An object
// without the attribute names nothing (the style keeps unnamed icons too).
std::shared_ptr<CIcon> NamedIcon(const CThreadSafeIconList& list, const CMapStyle* style, const MString& name) {
    if (name.IsEmpty()) return nullptr;
    if (std::shared_ptr<CIcon> icon = list.Find(name)) return icon;
    if (style) {
        for (const std::shared_ptr<CIcon>& icon : style->icons)
            if (icon && icon->Id() == name) return icon;
    }
    return nullptr;
}

std::shared_ptr<CIcon> LookUpIcon(const CThreadSafeIconList& list, const CMapStyle* built, const TObjectStyle& style,
                                  const MapObject& object, TColor& color) {
    const Text attributes = object.StringAttributes();
    std::shared_ptr<CIcon> icon;
    if (!style.iconNameAttribute.IsEmpty())
        icon = NamedIcon(list, built, attributes.Attribute(style.iconNameAttribute));
    if (!icon) icon = style.icon;
    if (!icon) return nullptr;
    color = style.iconColor;
    const Text colorName = attributes.Attribute(style.iconColorAttribute.IsEmpty() ? Text(u"_color")
                                                                                    : Text(style.iconColorAttribute));
    if (!colorName.IsEmpty()) TColor::Parse(color, colorName);
    // Only text icons show it; the text stays with the shared icon until the next object.
    icon->SetText(style.iconTextAttribute.IsEmpty() ? Text(u"") : attributes.Attribute(style.iconTextAttribute));
    return icon;
}

}  // namespace

void CMap::AddIcon(std::unique_ptr<CIcon> icon) { iIconList->Add(std::move(icon)); }

void CMap::DeleteIcon(const MString& name) { iIconList->Remove(name); }

void CMap::ShareIconList(const CMap& other) { iIconList = other.iIconList; }

std::shared_ptr<CIcon> CMap::GetIconForObject(const TObjectStyle& style, const MapObject& object, TColor& color) {
    EnsureMapStyle();
    return LookUpIcon(*iIconList, iMapStyle.get(), style, object, color);
}

std::shared_ptr<CIcon> CMap::IconForObject(const MapObject& object, const TObjectStyle& style, TColor& color) const {
    return LookUpIcon(*iIconList, iMapStyle.get(), style, object, color);
}

}  // namespace OrvalisCore
