/*
 * Turns the short format of a label style into the label text of one map object, with marker
 * characters where fonts, boxes and anchor lines begin. EvaluateLabelFormat makes one evaluator
 * per call, whose Evaluate loads the first token and hands over to EvaluateItems. That loop passes
 * each term to EvaluateTerm, which appends to the target's text and loads the token after it; a
 * box start runs EvaluateItems again for its contents. Whether a term took a value from the object
 * travels back as the bool result, and an item without one is cut off the text again.
 */
#include "graphics/mapdraw/LabelFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/Result.h"
#include "mapdata/ExpressionParser.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"
#include "style/MapView.h"
#include "style/svg/FontAttributes.h"
#include "style/svg/Values.h"

namespace OrvalisCore {

namespace {

// The markers lie in Unicode's Private Use Area, apart from assigned characters. Built fonts 1 to
// 254 pair with U+F001 to U+F0FE, so a counter that has run out stops at U+F0FF, the label's own
// font.
constexpr uint16_t kFirstFontMarker = 0xF001, kLabelFontMarker = 0xF0FF;
constexpr uint16_t kFirstBoxMarker = 0xF100, kLastBoxMarker = 0xF1FE, kBoxEnd = 0xF1FF, kAnchor = 0xF200;
// Boxed groups evaluate recursively; deeper box starts are malformed.
constexpr int32_t kMaxGroupDepth = 32;
constexpr int32_t kMalformed = 10;
// Values compare ignoring punctuation, white space, accents and case.
constexpr TCompareFlags kDuplicateFlags(TCompareFlags::Loose);

bool IsBlank(uint16_t u) { return u == '\t' || u == '\n' || u == '\r' || u == ' '; }

class TLabelFormatEvaluator {
public:
    TLabelFormatEvaluator(TLabelFormatTarget& target, const MMapView& map, const MapObject& object,
                          const uint16_t* begin, const uint16_t* end, bool fontsNeeded, const MString& language)
        : iTarget(target), iMap(map), iObject(object), iCursor(begin), iEnd(end), iFontsNeeded(fontsNeeded),
          iLanguage(language) {}

    int32_t Evaluate(bool& wrapNeeded);

private:
    void NextToken();
    // Items until the token is empty or a box ends; whether one was kept.
    bool EvaluateItems();
    bool EvaluateTerm();
    bool EvaluateStyleTerm();
    bool EvaluateExpressionTerm();
    // Appends a value unless it repeats one appended before; whether it was appended.
    bool AppendValue(const MString& value);
    void BuildFont(const MString& style);
    void BuildBoxStyle(const MString& style);

    TLabelFormatTarget& iTarget;
    const MMapView& iMap;
    const MapObject& iObject;
    const uint16_t* iCursor;
    const uint16_t* iEnd;
    // One token of lookahead: a term method finds its own token here and leaves the following one.
    // The exit for boxes nested too deep is the exception and sets iStop instead.
    Text iToken;
    bool iStop = false;
    bool iFontsNeeded;
    bool iWrap = false;
    uint16_t iNextFont = kFirstFontMarker;
    uint16_t iNextBox = kFirstBoxMarker;
    std::vector<String> iValues;
    int32_t iError = 0;
    int32_t iDepth = 0;
    const MString& iLanguage;
};

// A token is a view into the format, so its Data() also gives its place there. The format name+"x"
// yields name, + and "x". An opening parenthesis comes back alone, because the expression parser
// decides how far the expression reaches.
void TLabelFormatEvaluator::NextToken() {
    iStop = false;
    while (iCursor < iEnd && IsBlank(*iCursor)) ++iCursor;
    const uint16_t* start = iCursor;
    if (iCursor == iEnd) {
        // The empty token marks the end of the format, and further calls return it again.
        iToken = Text(start, 0);
        return;
    }
    const uint16_t first = *iCursor++;
    if (first == '"' || first == '\'') {
        while (iCursor < iEnd && *iCursor != first) {
            if (*iCursor == '\n') iWrap = true;
            ++iCursor;
        }
        if (iCursor < iEnd) ++iCursor;
    } else if (first == '{') {
        if (iCursor < iEnd && *iCursor == '[') iWrap = true;
        // A box end stops both loops of EvaluateItems; the next call of NextToken clears the flag.
        if (iCursor < iEnd && *iCursor == ']') iStop = true;
        while (iCursor < iEnd && *iCursor != '}') ++iCursor;
        if (iCursor < iEnd) ++iCursor;
    } else if (first != '(' && first != '+') {
        while (iCursor < iEnd && !IsBlank(*iCursor) && *iCursor != '"' && *iCursor != '\'' && *iCursor != '+' &&
               *iCursor != '{')
            ++iCursor;
    }
    iToken = Text(start, size_t(iCursor - start));
}

// With name + "(" ref ")" and no ref on the object, the second item writes both brackets, takes no
// value and is cut back to itemStart, leaving just the name.
bool TLabelFormatEvaluator::EvaluateItems() {
    bool kept = false;
    MString& out = iTarget.text;
    while (!iToken.IsEmpty() && !iStop) {
        const size_t itemStart = out.Length();
        bool succeeded = false;
        while (!iToken.IsEmpty() && !iStop) {
            if (iToken.Length() == 1 && iToken[0] == '+') {
                NextToken();
                break;
            }
            succeeded |= EvaluateTerm();
        }
        // The cut takes back text but not iNextFont or iNextBox. Later markers therefore keep the
        // same numbers for every object, as the fonts and box styles kept between objects require.
        if (succeeded)
            kept = true;
        else
            out.ResizeBuffer(itemStart);
    }
    return kept;
}

// A repeated value counts as no value, so an item that would only show the name a second time
// disappears with its brackets. The list spans the whole label, boxes included.
bool TLabelFormatEvaluator::AppendValue(const MString& value) {
    if (value.IsEmpty()) return false;
    for (const String& earlier : iValues)
        if (value.Compare(earlier, kDuplicateFlags) == 0) return false;
    iTarget.text.Append(value);
    iValues.emplace_back(value);
    return true;
}

bool TLabelFormatEvaluator::EvaluateTerm() {
    const uint16_t first = iToken[0];
    if (first == '"' || first == '\'' || first == '{') {
        // A token this short arises only when the quote or brace is the last character of the
        // format.
        if (iToken.Length() < 2) {
            iError = kMalformed;
            NextToken();
            return false;
        }
        if (first == '{') return EvaluateStyleTerm();
        // Literal text: between the quotes (to the end of an unclosed one); never a value.
        const size_t length = iToken.Length() - (iToken[iToken.Length() - 1] == first ? 2 : 1);
        // "ab" has length 4 and gives 2 characters; the unclosed "ab has length 3 and also gives
        // 2.
        iTarget.text.Append(iToken.Data() + 1, length);
        NextToken();
        return false;
    }
    if (first == '(') return EvaluateExpressionTerm();
    const Font* font = iTarget.fonts.empty() ? nullptr : &iTarget.fonts[0];
    // A label font without a typeface throws 32 here; it passes to the caller, since a map
    // drawn without its labels must not be reported as drawn.
    const bool appended = AppendValue(iObject.FirstStringAttribute(iToken, iLanguage, font));
    NextToken();
    return appended;
}

bool TLabelFormatEvaluator::EvaluateExpressionTerm() {
    // The expression starts at the '(' and takes as much of the format as it needs.
    const uint16_t* start = iToken.Data();
    const Text rest(start, size_t(iEnd - start));
    // The largest double stands for "no number"; NaN and positive infinity also fail the
    // comparison below and add nothing.
    double number = std::numeric_limits<double>::max();
    String text;
    bool truth = false;
    size_t consumed = 0;
    bool appended = false;
    try {
        CMapObjectDictionary dictionary(iObject);
        EvaluateExpression(&dictionary, rest, &number, &text, &truth, &consumed);
        // The cursor is set from the opening parenthesis, as consumed counts from there, and is
        // held within the format.
        iCursor = start + std::min(consumed, rest.Length());
        if (!text.IsEmpty()) {
            appended = AppendValue(text);
        } else if (number < std::numeric_limits<double>::max()) {
            appended = AppendValue(String(fmt::format("{}", number)));
        }
    } catch (const Result& r) {
        // A division by zero has no value; anything else did not parse. Either way the
        // format goes on after the expression's closing parenthesis.
        if (r.Code() != uint32_t(ErrorCode::DivideByZero)) iError = kMalformed;
        // For (a/(b-b)) x the depth runs 1, 2, 1, 0 and the cursor ends before the blank. Without
        // a closing parenthesis the rest of the format is skipped.
        int64_t depth = 0;
        const uint16_t* p = start;
        for (; p < iEnd; ++p) {
            if (*p == '(') ++depth;
            if (*p == ')' && --depth <= 0) {
                ++p;
                break;
            }
        }
        iCursor = p;
    }
    NextToken();
    return appended;
}

bool TLabelFormatEvaluator::EvaluateStyleTerm() {
    const bool boxStart = iToken.Length() >= 2 && iToken[1] == '[';
    const bool anchor = iToken.Length() >= 2 && iToken[1] == '-';
    const size_t from = boxStart || anchor ? 2 : 1;
    // An unclosed brace term runs to the end of the format and has no brace to take off.
    const size_t to = iToken[iToken.Length() - 1] == '}' ? iToken.Length() - 1 : iToken.Length();
    const Text style(iToken.Data() + std::min(from, to), to > from ? to - from : 0);

    if (boxStart && iDepth >= kMaxGroupDepth) {
        // Too deep: the rest of this group is left out as after a box end.
        iError = kMalformed;
        iStop = true;
        return false;
    }
    // Fonts are built in the order their markers are numbered. The numbers advance even when
    // fontsNeeded is false, so the text then refers to fonts built by an earlier call.
    if (iFontsNeeded && !style.IsEmpty()) BuildFont(style);
    if (iFontsNeeded && boxStart && size_t(iTarget.boxStyleCount) < TLabelFormatTarget::kMaxBoxStyles)
        BuildBoxStyle(style);

    MString& out = iTarget.text;
    if (boxStart) {
        out.Append(iNextBox);
        // The counter stays at its last value, as one more step would produce the box end marker.
        if (iNextBox < kLastBoxMarker) ++iNextBox;
    }
    if (anchor) out.Append(kAnchor);
    if (!style.IsEmpty()) {
        out.Append(iNextFont);
        if (iNextFont < kLabelFontMarker) ++iNextFont;
    } else if (!boxStart && !anchor) {
        out.Append(kLabelFontMarker);
    }
    NextToken();
    if (!boxStart) return false;

    // The boxed group: items up to the box end, the output trimmed.
    ++iDepth;
    const bool kept = EvaluateItems();
    --iDepth;
    out.Trim();
    const bool succeeded = kept && !out.IsEmpty();
    out.Append(kBoxEnd);
    // Steps over the box end, which also clears iStop so that the enclosing items go on.
    NextToken();
    return succeeded;
}

// Each style starts from a copy of the label font's spec, so font terms do not build on one
// another.
void TLabelFormatEvaluator::BuildFont(const MString& style) {
    if (iTarget.fonts.empty() || iTarget.fonts.size() >= TLabelFormatTarget::kMaxFonts) return;
    const Font& label = iTarget.fonts[0];
    FontSpec spec = label.Spec();
    Svg::TDimensionParam param;
    param.minimum = 5;
    param.maximum = 512;
    const double pixelSize = iMap.PixelSize();
    param.pixelsPerPoint = pixelSize > 0 ? 1 / pixelSize : 1;
    param.em = 16;
    param.ex = 4;
    try {
        Svg::SetSvgStyle(spec, style, param);
    } catch (const Result&) {
        // What was read before the error applies.
    }
    // Only a colour that differs from the label's is blended and reported through usesFontColors.
    if (!(spec.textColor == label.Spec().textColor)) {
        iTarget.usesFontColors = true;
        spec.textColor.Blend(iTarget.textBlend);
    }
    iTarget.fonts.emplace_back(label.Engine(), spec);
}

// The caller checks that boxStyles has a free place, because the count is used as the index here.
// Percentages are taken of the label font's pixel size, or of 0 without a font.
void TLabelFormatEvaluator::BuildBoxStyle(const MString& style) {
    TBoxStyle box;
    Svg::TDimensionParam param;
    param.percentageAllowed = true;
    param.percentageBase = iTarget.fonts.empty() ? 0 : iTarget.fonts[0].PixelSize();
    param.minimum = 0;
    param.maximum = 32767;
    try {
        Svg::ParseBoxStyle(box, style, param);
    } catch (const Result&) {
        // What was read before the error applies.
    }
    box.backgroundColor.Blend(iTarget.boxFillBlend);
    box.borderColor.Blend(iTarget.boxBorderBlend);
    iTarget.boxStyles[size_t(iTarget.boxStyleCount++)] = box;
}

// Runs once per evaluator, since the cursor, marker numbers and values seen are not reset. A
// format of literals alone gives an empty text.
int32_t TLabelFormatEvaluator::Evaluate(bool& wrapNeeded) {
    iTarget.text.Clear();
    NextToken();
    const bool kept = EvaluateItems();
    iTarget.text.Trim();
    if (!kept) iTarget.text.Clear();
    wrapNeeded = iWrap;
    return iError;
}

}  // namespace

int32_t EvaluateLabelFormat(TLabelFormatTarget& target, const MMapView& map, const MapObject& object,
                            const uint16_t* begin, const uint16_t* end, bool fontsNeeded, bool& wrapNeeded,
                            const MString& labelLanguage) {
    // A null or reversed range becomes an empty one, which gives empty text, no wrap and 0.
    if (!begin || end < begin) end = begin;
    TLabelFormatEvaluator evaluator(target, map, object, begin, end, fontsNeeded, labelLanguage);
    return evaluator.Evaluate(wrapNeeded);
}

}  // namespace OrvalisCore
