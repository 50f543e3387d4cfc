#pragma once
// Where along a path a label is tried: the offsets in the order they are tried, and
// whether the text over a stretch would read upside down and so has to be laid from the
// path's far end.

#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

class TFlatPath;

// The offsets (pixels from the path's start) at which a label of width w is tried on a
// path of length L. The first is where the label belongs: the start for label part 1 (the
// first of two labels), L - w for part 2 (the second ends at the path's end), (L - w) / 2
// otherwise (a single label is centred); it is tried only when w < L. Each later offset
// lies w + 1 pixels beyond the last one tried on its side: a single label alternates,
// towards the end first, part 1 moves only towards the end and part 2 only towards the
// start. A side is used up once its next place would start at or before 0 or end at or
// beyond L. A path of length 0 (a point) gives offset 0 once. Every offset taken spends
// one of the budget, which the caller shares between the layout variants of one label.
class TPathLabelOffsets {
public:
    TPathLabelOffsets(double length, double width, int32_t labelPart, int32_t& budget);

    // The next offset; false when the sides are used up or the budget is spent.
    bool Next(double& offset);

private:
    double iLength;
    double iWidth;
    int32_t& iBudget;
    double iFirst;
    double iEndSide;    // the last offset tried towards the end
    double iStartSide;  // and towards the start
    bool iStarted = false;
    bool iEndOpen;
    bool iStartOpen;
    bool iTowardsEnd = true;  // the side a single label tries next
};

// Whether the text from distance u to u + w along the path would read upside down: the
// chord between those points runs against the label up vector (ux, uy), that is
// -dy ux - dx uy > 0.
bool ReadsUpsideDown(TFlatPath& path, double u, double w, const Point2<double>& up);

}  // namespace OrvalisCore
