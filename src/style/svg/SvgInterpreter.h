#pragma once
// Draws SVG documents while they stream in: CSvgXmlHandler waits for the svg element and
// hands the rest of it to a CSvgInterpreter, which draws each shape as its start tag
// arrives, keeping only the open svg elements (levels), their inherited drawing states
// and gradient definitions.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XmlReader.h"
#include "style/svg/GraphicsState.h"

namespace OrvalisCore {

class Bitmap;
class GraphicsContext;
class MDrawingResources;
class MInputStream;
struct TAffineTransform;
struct XmlErrorPosition;

class CSvgInterpreter final : public Sax::TDefaultHandler {
public:
    // Opens the first level for the svg element and takes over the reader's events until
    // that element ends. Without a target it draws into a 32-bit colour bitmap of its own.
    CSvgInterpreter(std::shared_ptr<MDrawingResources> engine, Sax::CXmlReader& reader,
                    const Sax::MAttributes& attributes, int32_t requestedWidth, int32_t requestedHeight,
                    const TAffineTransform* extraTransform, GraphicsContext* target);
    // Gives the reader its previous handler back.
    ~CSvgInterpreter() override;
    CSvgInterpreter(const CSvgInterpreter&) = delete;
    CSvgInterpreter& operator=(const CSvgInterpreter&) = delete;

    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;
    void Characters(const MString& text) override;

    bool OwnsTarget() const { return iOwnedTarget != nullptr; }
    GraphicsContext* Target() const { return iTarget; }

private:
    void StartSvg(const Sax::MAttributes& attributes, int32_t requestedWidth, int32_t requestedHeight,
                  const TAffineTransform* extraTransform);
    void EndLevel();
    Svg::TLevel& TopLevel();
    void Nest();

    std::shared_ptr<MDrawingResources> iEngine;
    Sax::CXmlReader& iReader;
    Sax::MContentHandler* iPreviousHandler;
    std::unique_ptr<GraphicsContext> iOwnedTarget;
    GraphicsContext* iTarget;
    Svg::TBudget iBudget;
    std::vector<std::unique_ptr<Svg::TLevel>> iLevels;
};

class CSvgXmlHandler final : public Sax::TDefaultHandler {
public:
    // A requested width or height below 1 is taken from the document.
    CSvgXmlHandler(std::shared_ptr<MDrawingResources> engine, int32_t requestedWidth, int32_t requestedHeight);
    ~CSvgXmlHandler() override;

    // The document drawn into a new bitmap; null when it has no svg element or fails (the
    // position, when given, then tells where an XML error lies).
    std::unique_ptr<Bitmap> RenderToBitmap(MInputStream& document, const TAffineTransform* extraTransform,
                                           XmlErrorPosition* position = nullptr);
    // The document drawn into the target; the Result code, 0 on success.
    int32_t Draw(MInputStream& document, const TAffineTransform* extraTransform, GraphicsContext* target);

    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;

private:
    // Parses the document; the Result code, 0 on success. Fills iOutput when drawing into a
    // bitmap of the interpreter's own.
    int32_t Run(MInputStream& document, XmlErrorPosition* position);

    std::shared_ptr<MDrawingResources> iEngine;
    std::unique_ptr<Sax::CXmlReader> iReader;
    std::unique_ptr<CSvgInterpreter> iInterpreter;
    int32_t iRequestedWidth;
    int32_t iRequestedHeight;
    const TAffineTransform* iExtraTransform = nullptr;
    GraphicsContext* iTarget = nullptr;
};

}  // namespace OrvalisCore
