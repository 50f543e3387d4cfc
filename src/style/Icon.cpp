#include "style/Icon.h"

#include "geometry/Path.h"

namespace OrvalisCore {

// The corners of the bounds bound every point of the icon, whichever way it is turned.
double CIcon::MaxRadius() {
    return Outline(Bounds()).MaxRadius();
}

}  // namespace OrvalisCore
