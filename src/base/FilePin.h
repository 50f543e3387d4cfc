#pragma once
// A file kept by reference, without reading or writing it (an O_PATH descriptor).
//
// While a pin lasts the file's inode is not freed, even once every name of it is removed,
// so no file made meanwhile can have its identity (device and inode); and the name that
// leads to it now can be asked, wherever it or a folder above it was renamed or moved.
// Letting a pin go drops none of the process's record locks on the file: Linux drops them
// when a descriptor that reads or writes the file closes, not one that only refers to it.
// So, unlike the descriptors of base/HeldFiles.h, a pin may be taken and let go on a file
// that SQLite holds.

#include <string>

#include "base/HeldFiles.h"

namespace OrvalisCore {

class TFilePin {
public:
    TFilePin() = default;
    ~TFilePin() { Reset(); }
    TFilePin(const TFilePin&) = delete;
    TFilePin& operator=(const TFilePin&) = delete;

    // Pins what the name leads to, a link at its end not followed, when it is a regular
    // file; false, with nothing pinned, otherwise. Lets go what was pinned before.
    bool Pin(const std::string& name);
    // Pins the file of an open descriptor (through /proc/self/fd), when it is a regular
    // file; false, with nothing pinned and errno set, otherwise (EMFILE: no descriptor left).
    bool PinOpenFile(int descriptor);
    void Reset();
    void Swap(TFilePin& other) noexcept;
    bool Pinned() const { return iDescriptor >= 0; }
    // Of the file pinned; meaningful while it is.
    const TFileIdentity& Identity() const { return iIdentity; }
    // The absolute name that leads to the pinned file now (as /proc/self/fd tells it);
    // empty when none does (it was removed) or it cannot be told.
    std::string Name() const;
    // The absolute name of the folder that the pinned file's entry is in now, as /proc tells
    // it, also for a file pinned before it had a name (made unnamed, then linked: /proc names
    // no file by its descriptors then, but still its folder); empty when it cannot be told.
    std::string Folder() const;

private:
    int iDescriptor = -1;
    TFileIdentity iIdentity;
};

// Whether the process may open that many more descriptors now (at most 8): each is opened,
// as a pin of the root directory (which reads nothing and holds no lock), and closed again.
// An operation that must not stop half-way for want of a descriptor asks before it starts;
// another thread may still take them in between.
bool DescriptorsLeft(int count);
// Whether a failed call's errno tells of a want of descriptors: the process's table is full
// (EMFILE) or the system's (ENFILE).
bool OutOfDescriptors(int error);

}  // namespace OrvalisCore
