#pragma once
// The accessor through which the engine opens and creates SQLite map stores.

#include <cstdint>
#include <memory>

#include "mapdata/MapDataAccessor.h"

namespace OrvalisCore {

class CMapDataBase;

// The factory of SQLite stores (writable-database type 1).
class CSqliteAccessor final : public CMapDataAccessor {
public:
    // Initialises the SQLite library (done as the program loaded, SqliteOpenHandoff.h, unless
    // the program has shut it down since); its failure is thrown as an SQLite Result.
    CSqliteAccessor();

    // A store cannot be read from a stream: Result 7.
    std::unique_ptr<CMapDataBase> CreateDataBase(FileInputStream* stream) override;
    // Opens the store of that name (CSqliteDataBase::Open). Stores are not read enciphered:
    // OpenEncryptedFile answers 11, not its format.
    std::unique_ptr<CMapDataBase> OpenFile(const MString& name) override;
    // A new store file (CSqliteDataBase::Create); an empty file name makes a private
    // temporary store that disappears when the database and its copies are destroyed (in
    // memory where no file can be made for it).
    std::unique_ptr<CMapDataBase> CreateWritableDataBase(const TDataBaseCreateParam& param) override;
    int32_t WritableDataBaseType() const override { return 1; }
};

}  // namespace OrvalisCore
