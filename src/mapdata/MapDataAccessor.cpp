/*
 * Opens map files as cached streams and builds databases over them through the CreateDataBase of
 * the derived accessor. Both ways of opening end in CreateOwningDataBase, which joins stream and
 * database; encrypted streams and writable databases are refused unless a derived class overrides
 * those methods.
 */
#include "mapdata/MapDataAccessor.h"

#include "base/FileInputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

std::unique_ptr<CMapDataBase> CMapDataAccessor::OpenFile(const MString& name) {
    return CreateOwningDataBase(std::make_unique<FileInputStream>(name.ToUtf8(), iBlockSize, iBlockCount));
}

std::unique_ptr<CMapDataBase> CMapDataAccessor::OpenEncryptedFile(const MString& name, const std::string& key) {
    return CreateOwningDataBase(OpenEncryptedStream(name.ToUtf8(), key));
}

std::unique_ptr<CMapDataBase> CMapDataAccessor::CreateWritableDataBase(const TDataBaseCreateParam&) {
    throw Result(ErrorCode::Unimplemented);
}

void CMapDataAccessor::SetFileCacheParameters(int32_t blockSize, int32_t blockCount) {
    iBlockSize = blockSize < 4 ? kDefaultBlockSize : blockSize;
    iBlockCount = blockCount <= 0 ? kDefaultBlockCount : blockCount;
}

std::unique_ptr<FileInputStream> CMapDataAccessor::OpenEncryptedStream(const std::string&, const std::string&) {
    throw Result(ErrorCode::UnknownDataFormat);
}

std::unique_ptr<CMapDataBase> CMapDataAccessor::CreateOwningDataBase(std::unique_ptr<FileInputStream> stream) {
    if (!stream) throw Result(ErrorCode::Unimplemented);
    // The database gets a plain pointer while this function still owns the stream, so a throw or a
    // null result frees it. Moving the ownership afterwards leaves the stream at the same address.
    std::unique_ptr<CMapDataBase> dataBase = CreateDataBase(stream.get());
    if (!dataBase) throw Result(ErrorCode::UnknownDataFormat);
    dataBase->SetOwnedStream(std::move(stream));
    return dataBase;
}

}  // namespace OrvalisCore
