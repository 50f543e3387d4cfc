/*
 * Serves a borrowed memory block as a single run: one Read uses up all that is left, and Seek back
 * makes bytes readable again.
 */
#include "base/InputStream.h"

#include "base/Result.h"

namespace OrvalisCore {

void MemoryInputStream::Read(const uint8_t*& data, size_t& length) {
    if (iPosition >= iLength) throw Result(ErrorCode::EndOfData);
    data = iData + iPosition;
    length = size_t(iLength - iPosition);
    iPosition = iLength;
}

void MemoryInputStream::Seek(int64_t position) {
    if (position < 0) throw Result(ErrorCode::InvalidArgument);
    if (position > iLength) throw Result(ErrorCode::EndOfData);
    iPosition = position;
}

}  // namespace OrvalisCore
