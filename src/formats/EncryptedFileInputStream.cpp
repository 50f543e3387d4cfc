#include "formats/EncryptedFileInputStream.h"

#include <algorithm>
#include <cstring>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

constexpr char kMagic[8] = {'O', 'v', 'C', 'i', 'T', 'w', 'o', 'f'};
constexpr size_t kVectorSize = CTwofishEncryption::kBlockSize;

}  // namespace

CEncryptedFileInputStream::CEncryptedFileInputStream(const std::string& fileName, const std::string& key)
    : CEncryptedFileInputStream(fileName, &key, nullptr) {}

CEncryptedFileInputStream::CEncryptedFileInputStream(const std::string& fileName, const std::string* key,
                                                     const CTwofishEncryption* cipher)
    : FileInputStream(fileName, kBlockSize, kBlockCount),
      iReadBuffer(std::make_unique<uint8_t[]>(kVectorSize + size_t(kBlockSize))) {
    if (key) {
        const uint32_t code = iCipher.SetKey(reinterpret_cast<const uint8_t*>(key->data()), key->size());
        if (code) throw Result(code);
    } else if (cipher && cipher->KeySet()) {
        iCipher = *cipher;
    } else {
        throw Result(ErrorCode::InvalidArgument);
    }

    uint8_t header[kHeaderSize];
    if (ReadFile(header, sizeof header, 0) < sizeof header) throw Result(ErrorCode::Io);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) throw Result(ErrorCode::Unimplemented);
    if (header[12] != 0 || header[13] != 0 || header[14] != 0 || header[15] != 16)
        throw Result(ErrorCode::Unimplemented);
    const uint32_t claimed =
        uint32_t(header[8]) << 24 | uint32_t(header[9]) << 16 | uint32_t(header[10]) << 8 | header[11];
    // The header's length is believed only as far as whole cipher blocks back it: readers
    // size tables by the bytes left, and a damaged or cut file must not promise them 4 GiB.
    const int64_t held = (Length() - kHeaderSize) / int64_t(kVectorSize) * int64_t(kVectorSize);
    iPlainLength = uint32_t(std::min<int64_t>(claimed, held));
    SetLength(iPlainLength);
}

std::unique_ptr<CEncryptedFileInputStream> CEncryptedFileInputStream::New(uint32_t& code, const std::string& fileName,
                                                                          const std::string& key) noexcept {
    try {
        auto stream = std::make_unique<CEncryptedFileInputStream>(fileName, key);
        code = 0;
        return stream;
    } catch (...) {
        code = CurrentExceptionCode();
        return nullptr;
    }
}

std::unique_ptr<FileInputStream> CEncryptedFileInputStream::Copy() const {
    if (FileName().empty()) throw Result(ErrorCode::Unimplemented);
    return std::make_unique<CEncryptedFileInputStream>(FileName(), nullptr, &iCipher);
}

void CEncryptedFileInputStream::ReadBlock(TCacheBlock& block, int64_t position) {
    block.validCount = 0;
    // At or past the end there is nothing to decipher; the caller reports the end of data.
    if (position >= int64_t(iPlainLength)) return;
    // The cipher block before this one (the header's vector for the first) lies 16 bytes
    // before the block's cipher text, which starts at the header's end.
    const size_t got =
        ReadFile(iReadBuffer.get(), kVectorSize + size_t(kBlockSize), kHeaderSize - int64_t(kVectorSize) + position);
    if (got < kVectorSize) throw Result(ErrorCode::Io);
    // Whole cipher blocks only; of the last one, only the bytes up to the plain length.
    const int64_t whole = int64_t((got - kVectorSize) / kVectorSize * kVectorSize);
    const int64_t valid = std::min(whole, int64_t(iPlainLength) - position);
    iCipher.DecryptCbc(iReadBuffer.get() + kVectorSize, block.buffer, iReadBuffer.get(),
                       size_t(valid + int64_t(kVectorSize) - 1) / kVectorSize);
    block.validCount = valid;
}

}  // namespace OrvalisCore
