/*
 * Turns the stream of XML events into drawing. CSvgXmlHandler listens until an svg element starts,
 * then creates a CSvgInterpreter, which makes itself the reader's handler and hands the reader
 * back when that element ends. Each open svg element is one level on a stack, and shapes, groups,
 * text and gradients go to the innermost level. Faults are thrown as Result, and Run turns them
 * into a code. The interpreter outlives its element, so that the finished bitmap can still be
 * taken from it.
 */
#include "style/svg/SvgInterpreter.h"

#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/XmlErrorPosition.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"

namespace OrvalisCore {

namespace {

// Limits only the bitmap the interpreter makes for itself; the size of a given target is not
// checked.
constexpr int32_t kMaxSide = 32767;

}  // namespace

// The handler is installed last: if StartSvg throws, the destructor does not run, and the reader
// would be left pointing at a dead object.
CSvgInterpreter::CSvgInterpreter(std::shared_ptr<MDrawingResources> engine, Sax::CXmlReader& reader,
                                 const Sax::MAttributes& attributes, int32_t requestedWidth,
                                 int32_t requestedHeight, const TAffineTransform* extraTransform,
                                 GraphicsContext* target)
    : iEngine(std::move(engine)), iReader(reader), iPreviousHandler(reader.ContentHandler()), iTarget(target) {
    StartSvg(attributes, requestedWidth, requestedHeight, extraTransform);
    iReader.SetContentHandler(this);
}

// Levels are still open here only when the document broke off. They are removed innermost first
// and without Close, which EndLevel calls for a level that ends normally.
CSvgInterpreter::~CSvgInterpreter() {
    if (iReader.ContentHandler() == this) iReader.SetContentHandler(iPreviousHandler);
    // Levels go before the target they draw into; layers are dropped, not composited.
    while (!iLevels.empty()) iLevels.pop_back();
}

Svg::TLevel& CSvgInterpreter::TopLevel() {
    if (iLevels.empty()) throw Result(ErrorCode::Corrupt);
    return *iLevels.back();
}

// One depth count covers nested svg, g and text elements together, so each of their end tags has
// to lower it again.
void CSvgInterpreter::Nest() {
    if (++iBudget.depth > Svg::TBudget::kMaxDepth) throw Result(ErrorCode::Corrupt);
}

// Works in a fixed order: read the attributes, settle the output size, make the target if there is
// none, build the state and its transforms, then push the level. The root differs from a nested
// svg in that it may create the target and starts from a fresh state, while a nested one starts
// from a child copy of the enclosing state.
void CSvgInterpreter::StartSvg(const Sax::MAttributes& attributes, int32_t requestedWidth, int32_t requestedHeight,
                               const TAffineTransform* extraTransform) {
    Nest();
    const bool root = iLevels.empty();
    Svg::TDimensionParam param;
    double width = 64, height = 64;
    if (!root) {
        param = TopLevel().Top().param;
        param.percentageAllowed = true;
        width = TopLevel().width;
        height = TopLevel().height;
    }
    double x = 0, y = 0;
    std::vector<double> viewBox;
    {
        // Percentages refer to the enclosing size, saved here because width and height are
        // overwritten in the loop. Otherwise the result would depend on the order of the
        // attributes.
        const double enclosingWidth = width, enclosingHeight = height;
        for (size_t i = 0; i < attributes.Count(); ++i) {
            const Text name = attributes.QualifiedName(i);
            const Text value = attributes.Value(i);
            param.percentageBase = name == "y" || name == "height" ? enclosingHeight : enclosingWidth;
            if (name == "x") {
                x = Svg::ParseDimension(param, value);
            } else if (name == "y") {
                y = Svg::ParseDimension(param, value);
            } else if (name == "width" || name == "height") {
                const double v = Svg::ParseDimension(param, value);
                if (v < 0) throw Result(ErrorCode::Corrupt);
                (name == "width" ? width : height) = v;
            } else if (name == "viewBox") {
                viewBox.clear();
                Svg::ParseNumberList(viewBox, value);
                if (viewBox.size() != 4) throw Result(ErrorCode::Corrupt);
            }
        }
        // The root's state takes this param over below, so the base of the last attribute must not
        // stay in it.
        param.percentageBase = 0;
    }

    // The output size: requested sides, the other in the document's proportion.
    double w = width, h = height;
    // A document of 100 by 50 with only a width of 200 requested gets the height 200 / 100 * 50 =
    // 100. Nested elements pass 0 for both and keep their own size.
    if (requestedWidth >= 1 && requestedHeight >= 1) {
        w = requestedWidth;
        h = requestedHeight;
    } else if (requestedWidth >= 1) {
        if (width == 0) throw Result(ErrorCode::Corrupt);
        w = requestedWidth;
        h = requestedWidth / width * height;
    } else if (requestedHeight >= 1) {
        if (height == 0) throw Result(ErrorCode::Corrupt);
        h = requestedHeight;
        w = requestedHeight / height * width;
    }

    // The condition is written as a negation so that a NaN side fails too.
    if (root && !iTarget) {
        // Sizes from documents are bounded before anything is allocated.
        if (!(w >= 0.5 && h >= 0.5 && w < kMaxSide + 0.5 && h < kMaxSide + 0.5)) throw Result(ErrorCode::Corrupt);
        const int32_t pw = Round(w), ph = Round(h);
        // Counted before the bitmap is allocated, in the same budget that the root state points
        // to.
        iBudget.AddPixels(int64_t(pw) * ph);
        iOwnedTarget = std::make_unique<C32BitColorBitmapGraphicsContext>(iEngine, pw, ph);
        iTarget = iOwnedTarget.get();
    }

    std::unique_ptr<Svg::TGraphicsState> state;
    if (root) {
        state = std::make_unique<Svg::TGraphicsState>();
        state->target = iTarget;
        state->budget = &iBudget;
        state->param = param;
    } else {
        // Everything of the enclosing state but its layer; the enclosing opacity is already
        // applied by the layer the state draws into.
        state = TopLevel().Top().ChildCopy();
    }
    state->ApplyAttributes(attributes, 0, 0, 0, 0);
    Rect clip = Rect::Everything();
    if (root) {
        // Maps the document's own box onto the output, whose corner is at 0, 0. The step is
        // skipped when the two are already the same.
        if (w != width || h != height || x != 0 || y != 0) state->SetViewport(0, 0, w, h, x, y, width, height);
    } else {
        // A nested svg element is a viewport at (x, y) of its parent's user space, which
        // the enclosing transforms (groups included) then place: they all become the base
        // that its own content's transforms come before. Its content is clipped to the
        // viewport, to whole pixels around the viewport's device box.
        TAffineTransform parent = state->elementTransform;
        parent.Concat(state->baseTransform);
        state->elementTransform = TAffineTransform();
        state->baseTransform = parent;
        RectFP viewport(x, y, x + width, y + height);
        parent.TransformRect(viewport);
        clip = Rect(viewport);
        // Without a viewBox only the origin moves. With one, SetViewport below receives x and y
        // itself, and moving here as well would shift the content twice.
        if (viewBox.empty()) state->baseTransform.PreConcat(TAffineTransform(1, 0, 0, 1, x, y));
    }
    // The level's size is in the units of its content, since nested elements take their
    // percentages from it. In an svg of 400 by 200 with the viewBox "0 0 200 100", a nested width
    // of 50% is 100.
    double levelWidth = width, levelHeight = height;
    if (!viewBox.empty()) {
        state->SetViewport(x, y, width, height, viewBox[0], viewBox[1], viewBox[2], viewBox[3]);
        levelWidth = viewBox[2];
        levelHeight = viewBox[3];
    }
    if (extraTransform) {
        // Applies the extra transform about the centre of the output: the centre moves to the
        // origin, the transform acts, and the centre moves back. A rotation thus turns the picture
        // in place. Only the root can get one, as StartElement passes null.
        state->baseTransform.Concat(TAffineTransform(1, 0, 0, 1, -w / 2, -h / 2));
        state->baseTransform.Concat(*extraTransform);
        state->baseTransform.Concat(TAffineTransform(1, 0, 0, 1, w / 2, h / 2));
    }
    // The clip goes on the context that the level's drawing reaches in the end: the svg
    // element's opacity layer is composited through it.
    GraphicsContext* clipTarget = state->parentTarget ? state->parentTarget : state->target;
    // The state moves into the level here, so clipTarget had to be read from it before.
    iLevels.push_back(std::make_unique<Svg::TLevel>(levelWidth, levelHeight, std::move(state)));
    if (!root && clipTarget) iLevels.back()->ClipTo(*clipTarget, clip);
}

// Close has to come before the pop, because destroying a level alone drops its layers. The depth
// given back is the one StartSvg took through Nest.
void CSvgInterpreter::EndLevel() {
    iLevels.back()->Close();
    iLevels.pop_back();
    --iBudget.depth;
}

// Shapes are drawn at once with the state on top of the level, so nothing later in the document
// can change them. Names not listed here do nothing themselves.
void CSvgInterpreter::StartElement(const MString&, const MString&, const MString& name,
                                   const Sax::MAttributes& attributes) {
    if (name == "svg") return StartSvg(attributes, 0, 0, nullptr);
    Svg::TLevel& level = TopLevel();
    if (name == "g") {
        Nest();
        level.PushState(attributes);
    } else if (name == "rect") {
        level.Rect(attributes);
    } else if (name == "circle") {
        level.Circle(attributes);
    } else if (name == "ellipse") {
        level.Ellipse(attributes);
    } else if (name == "line") {
        level.Line(attributes);
    } else if (name == "polyline" || name == "polygon") {
        level.Polyline(attributes, name == "polygon");
    } else if (name == "path") {
        level.Path(attributes);
    } else if (name == "text") {
        Nest();
        level.PushState(attributes);
        level.Top().StartText(attributes);
        // Lets Characters through until the end tag; the text's own state is already on top by
        // then.
        level.inText = true;
    } else if (name == "linearGradient") {
        level.StartGradient(attributes, Svg::TGradientDef::Linear);
    } else if (name == "radialGradient") {
        level.StartGradient(attributes, Svg::TGradientDef::Radial);
    } else if (name == "stop") {
        level.CurrentGradient().AddStop(attributes, level.Top().param);
    } else if (name == "range") {
        level.CurrentGradient().AddRange(attributes);
    }
}

// Undoes what StartElement opened: each g or text pops its state and gives back one step of depth.
void CSvgInterpreter::EndElement(const MString& uri, const MString& localName, const MString& name) {
    if (name == "svg") {
        if (iLevels.empty()) throw Result(ErrorCode::Corrupt);
        EndLevel();
        if (iLevels.empty()) {
            // The outermost svg is done. The previous handler saw its start tag, so it gets the
            // end tag as well and its view of the document stays balanced.
            iReader.SetContentHandler(iPreviousHandler);
            if (iPreviousHandler) iPreviousHandler->EndElement(uri, localName, name);
        }
        return;
    }
    Svg::TLevel& level = TopLevel();
    if (name == "g") {
        level.PopState();
        --iBudget.depth;
    } else if (name == "text") {
        level.inText = false;
        level.PopState();
        --iBudget.depth;
    } else if (name == "linearGradient" || name == "radialGradient") {
        level.EndGradient();
    }
}

// Draws each run of text as it arrives. Characters outside a text element, such as the line breaks
// between tags, are dropped.
void CSvgInterpreter::Characters(const MString& text) {
    if (!iLevels.empty() && iLevels.back()->inText) iLevels.back()->Top().DrawText(text);
}

CSvgXmlHandler::CSvgXmlHandler(std::shared_ptr<MDrawingResources> engine, int32_t requestedWidth,
                               int32_t requestedHeight)
    : iEngine(std::move(engine)), iRequestedWidth(requestedWidth), iRequestedHeight(requestedHeight) {}

// The interpreter goes first, because its destructor still calls the reader.
CSvgXmlHandler::~CSvgXmlHandler() {
    iInterpreter.reset();
    iReader.reset();
}

// Only Result is turned into a code; other exceptions pass through. The interpreter and reader are
// left alive for the caller, which takes what it needs and then resets them.
int32_t CSvgXmlHandler::Run(MInputStream& document, XmlErrorPosition* position) {
    int32_t code = 0;
    iReader = std::make_unique<Sax::CXmlReader>(this);
    try {
        iReader->Parse(document, position);
    } catch (const Result& r) {
        code = int32_t(r.Code());
    }
    return code;
}

// The null target makes the interpreter create a bitmap of its own.
std::unique_ptr<Bitmap> CSvgXmlHandler::RenderToBitmap(MInputStream& document, const TAffineTransform* extraTransform,
                                                       XmlErrorPosition* position) {
    iExtraTransform = extraTransform;
    iTarget = nullptr;
    std::unique_ptr<Bitmap> bitmap;
    const int32_t code = Run(document, position);
    // The bitmap is moved out before the reset below destroys the context that holds it. The
    // interpreter is null when the document had no svg element.
    if (code == 0 && iInterpreter && iInterpreter->OwnsTarget() && iInterpreter->Target()->Bitmap())
        bitmap = std::make_unique<Bitmap>(std::move(*iInterpreter->Target()->Bitmap()));
    iInterpreter.reset();
    iReader.reset();
    iExtraTransform = nullptr;
    return bitmap;
}

// Both pointers are borrowed for this call only and cleared at its end. A document that parses but
// has no svg element draws nothing and still returns 0.
int32_t CSvgXmlHandler::Draw(MInputStream& document, const TAffineTransform* extraTransform,
                             GraphicsContext* target) {
    iExtraTransform = extraTransform;
    iTarget = target;
    const int32_t code = Run(document, nullptr);
    iInterpreter.reset();
    iReader.reset();
    iExtraTransform = nullptr;
    iTarget = nullptr;
    return code;
}

// Elements around the svg are passed over, so it need not be the document's root. A second svg
// after the first has ended replaces the interpreter, and RenderToBitmap then returns the later
// picture.
void CSvgXmlHandler::StartElement(const MString&, const MString&, const MString& name,
                                  const Sax::MAttributes& attributes) {
    if (!(name == "svg")) return;
    iInterpreter.reset();
    iInterpreter = std::make_unique<CSvgInterpreter>(iEngine, *iReader, attributes, iRequestedWidth,
                                                     iRequestedHeight, iExtraTransform, iTarget);
}

}  // namespace OrvalisCore
