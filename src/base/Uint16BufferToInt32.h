#pragma once
// Iterators over UTF-16 text held as bytes, in either byte order. They hand on code
// units as they are; pairing surrogates is the consumer's business.

#include <cstddef>
#include <cstdint>

#include "base/Utf.h"

namespace OrvalisCore {

class TUint16BufferToInt32 : public MIter<int> {
public:
    // Next returns 0 with the next unit, or 3 when fewer than two bytes remain.
    uint32_t Next(int& value) override {
        if (iEnd - iCurrent < 2) {
            iAtEnd = true;
            return ErrorCode::EndOfData;
        }
        ReadUnit(value);
        iCurrent += 2;
        return 0;
    }
    void Back() override {
        if (iAtEnd)
            iAtEnd = false;
        else if (iCurrent - iStart >= 2)
            iCurrent -= 2;
    }

protected:
    TUint16BufferToInt32(const uint8_t* data, size_t length) : iStart(data), iCurrent(data), iEnd(data + length) {}
    ~TUint16BufferToInt32() = default;
    // Reads the unit at the current position.
    virtual void ReadUnit(int& value) = 0;

    const uint8_t* iStart;
    const uint8_t* iCurrent;
    const uint8_t* iEnd;
    bool iAtEnd = false;
};

class TUint16BeBufferToInt32 final : public TUint16BufferToInt32 {
public:
    TUint16BeBufferToInt32(const uint8_t* data, size_t length) : TUint16BufferToInt32(data, length) {}

protected:
    void ReadUnit(int& value) override { value = (iCurrent[0] << 8) | iCurrent[1]; }
};

class TUint16LeBufferToInt32 final : public TUint16BufferToInt32 {
public:
    TUint16LeBufferToInt32(const uint8_t* data, size_t length) : TUint16BufferToInt32(data, length) {}

protected:
    void ReadUnit(int& value) override { value = iCurrent[0] | (iCurrent[1] << 8); }
};

}  // namespace OrvalisCore
