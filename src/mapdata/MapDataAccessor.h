#pragma once
// Accessors: the factories that turn a file into a map database of one format, and make
// new writable databases. The engine keeps a list of them and tries each in turn when a
// map is opened by name.

#include <cstdint>
#include <memory>
#include <string>

#include "base/String.h"

namespace OrvalisCore {

class CMapDataBase;
class FileInputStream;

// The parameters of a new writable database.
struct TDataBaseCreateParam {
    String projection;  // the projection definition; empty for none
    String dataSetName;
    String copyright;
    String fileName;  // empty for databases that live only in memory
};

class CMapDataAccessor {
public:
    static constexpr int32_t kDefaultBlockSize = 65536;
    static constexpr int32_t kDefaultBlockCount = 32;
    // Read the upper levels of the text and street indexes eagerly.
    static constexpr int32_t kDefaultIndexOption = 6;

    virtual ~CMapDataAccessor() = default;
    CMapDataAccessor(const CMapDataAccessor&) = delete;
    CMapDataAccessor& operator=(const CMapDataAccessor&) = delete;

    // A database over an open stream, which the accessor does not own. Result 11 when the
    // data is not of the accessor's format, which tells the engine to try the next one.
    virtual std::unique_ptr<CMapDataBase> CreateDataBase(FileInputStream* stream) = 0;
    // Opens the file through the file cache and makes a database over it, which then owns
    // the stream.
    virtual std::unique_ptr<CMapDataBase> OpenFile(const MString& name);
    // The same for an enciphered map container and its key. Result 11 from an accessor
    // that reads no enciphered files, as for a file not of its format: a wrong key then
    // ends in the 11 of the accessor whose format the file is, not in "unimplemented".
    virtual std::unique_ptr<CMapDataBase> OpenEncryptedFile(const MString& name, const std::string& key);
    // A new, empty writable database. Result 7 where unsupported.
    virtual std::unique_ptr<CMapDataBase> CreateWritableDataBase(const TDataBaseCreateParam& param);
    // The kind of writable database that CreateWritableDataBase makes; -1 for none.
    virtual int32_t WritableDataBaseType() const { return -1; }

    // For files opened later: a block size below 4 means 65536, a count of 0 or less 32.
    void SetFileCacheParameters(int32_t blockSize, int32_t blockCount);
    int32_t BlockSize() const { return iBlockSize; }
    int32_t BlockCount() const { return iBlockCount; }
    // Passed by the map-file accessor to the databases it makes.
    int32_t IndexOption() const { return iIndexOption; }
    void SetIndexOption(int32_t option) { iIndexOption = option; }

protected:
    CMapDataAccessor() = default;
    // The stream over an enciphered container (UTF-8 name). The cipher belongs to the file
    // formats, so the accessors there that read enciphered files supply it; here Result 11.
    virtual std::unique_ptr<FileInputStream> OpenEncryptedStream(const std::string& name, const std::string& key);

private:
    // Makes the database and hands it the stream; the stream is deleted when that fails.
    std::unique_ptr<CMapDataBase> CreateOwningDataBase(std::unique_ptr<FileInputStream> stream);

    int32_t iBlockSize = kDefaultBlockSize;
    int32_t iBlockCount = kDefaultBlockCount;
    int32_t iIndexOption = kDefaultIndexOption;
};

}  // namespace OrvalisCore
