#pragma once
// The inspector's address search (-f): the file opened a second time as a map database of
// a small map on a bare engine, the engine's address search asked for the address, and
// the objects found printed as the object dumps print them.

#include "search/Address.h"
#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

class MInputStream;

// Whether the address starts a search: a building, street or locality is given (a
// postcode alone does not).
bool IsAddressSearch(const Address& address);

// Finds the address in the map file on the stream (read from position 0; the stream
// stays open) with up to 100 results and fuzzy matching, and prints the object lines and
// totals without a header; nothing when nothing is found. Failures pass out as Result.
void RunAddressSearch(MInputStream& stream, const Address& address, bool metric, MTextOutput& out);

}  // namespace OrvalisCore
