/*
 * Enciphers plain map bytes into a container for tests. Ovm1Container fills the key and pads the
 * plain text, hands both to GcryptTwofish, then writes the magic, length field, block size field,
 * vector and ciphertext in that order. GcryptTwofish opens a fresh libgcrypt handle for each call,
 * and Check turns a libgcrypt error code into an exception.
 */
#include "Ovm1Container.h"

#include <gcrypt.h>

#include <stdexcept>

namespace OrvalisTest {

namespace {

void Check(gcry_error_t error, const char* what) {
    if (error) throw std::runtime_error(std::string("libgcrypt ") + what + ": " + gcry_strerror(error));
}

}  // namespace

Bytes GcryptTwofish(const Bytes& key, const Bytes& vector, const Bytes& data, bool encipher) {
    if (key.size() != 16 && key.size() != 32) throw std::invalid_argument("libgcrypt Twofish takes 16- or 32-byte keys");
    if (data.size() % 16 != 0 || (!vector.empty() && vector.size() != 16))
        throw std::invalid_argument("whole 16-byte blocks and a 16-byte vector");
    // libgcrypt wants gcry_check_version called before its other functions; the static makes that
    // happen once per process.
    static const bool ready = gcry_check_version(nullptr) != nullptr;
    if (!ready) throw std::runtime_error("libgcrypt did not start");
    gcry_cipher_hd_t handle;
    const int algorithm = key.size() == 16 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
    Check(gcry_cipher_open(&handle, algorithm, vector.empty() ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC, 0),
          "open");
    Bytes out(data.size());
    // The handle has no destructor, so a throwing Check must pass through the catch below or the
    // handle would leak.
    try {
        Check(gcry_cipher_setkey(handle, key.data(), key.size()), "setkey");
        if (!vector.empty()) Check(gcry_cipher_setiv(handle, vector.data(), vector.size()), "setiv");
        if (!data.empty())
            Check(encipher ? gcry_cipher_encrypt(handle, out.data(), out.size(), data.data(), data.size())
                           : gcry_cipher_decrypt(handle, out.data(), out.size(), data.data(), data.size()),
                  encipher ? "encrypt" : "decrypt");
    } catch (...) {
        gcry_cipher_close(handle);
        throw;
    }
    gcry_cipher_close(handle);
    return out;
}

Bytes Ovm1Container(const Bytes& plain, const std::string& key, const Ovm1ContainerOptions& options) {
    // A 5-byte key grows to 16 and a 25-byte key to 32; lengths 17 to 24 and above 32 stay as they
    // are, and GcryptTwofish throws.
    Bytes filledKey(key.begin(), key.end());
    if (filledKey.size() <= 16) filledKey.resize(16, 0);
    else if (filledKey.size() > 24 && filledKey.size() <= 32) filledKey.resize(32, 0);
    Bytes padded = plain;
    // 17 bytes become 32, while 16 stay 16. By default the length field below still gives the
    // count before padding.
    padded.resize((plain.size() + 15) / 16 * 16, options.filling);
    const Bytes vector(options.vector.begin(), options.vector.end());
    const Bytes cipher = GcryptTwofish(filledKey, vector, padded, true);

    ByteWriter out;
    out.Raw(options.magic);
    out.U32(options.plainLength ? *options.plainLength : uint32_t(plain.size()));
    out.U32(options.blockSizeField);
    out.Raw(vector);
    out.Raw(cipher);
    return out.Take();
}

}  // namespace OrvalisTest
