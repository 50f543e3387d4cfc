#pragma once
// What a map data set tells the frameworks that show it: each framework on a set registers
// with it and hears of every load, creation and unload, whichever framework (or caller of
// the set itself) made it, so that none goes on drawing or routing on the set as it was.

namespace OrvalisCore {

class MMapDataSetObserver {
public:
    virtual ~MMapDataSetObserver() = default;
    // After a database joined or left the set. Told on the thread that changed the set;
    // must not throw.
    virtual void OnMapDataSetChange() = 0;
};

}  // namespace OrvalisCore
