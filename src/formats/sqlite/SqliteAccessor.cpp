#include "formats/sqlite/SqliteAccessor.h"

#include <sqlite3.h>

#include "base/Result.h"
#include "formats/sqlite/SqliteMapDataBase.h"

namespace OrvalisCore {

// The library is initialised here and never shut down: other parts of the process (PROJ's
// database of systems among them) keep their own SQLite connections open, and shutting the
// library down under them, or under stores that outlive the accessor, would break them.
CSqliteAccessor::CSqliteAccessor() {
    if (const int code = sqlite3_initialize(); code != SQLITE_OK) throw Result(ErrorCode::SqliteBase + uint32_t(code));
}

std::unique_ptr<CMapDataBase> CSqliteAccessor::CreateDataBase(FileInputStream*) {
    throw Result(ErrorCode::Unimplemented);
}

std::unique_ptr<CMapDataBase> CSqliteAccessor::OpenFile(const MString& name) {
    return CSqliteDataBase::Open(name.ToUtf8());
}

std::unique_ptr<CMapDataBase> CSqliteAccessor::CreateWritableDataBase(const TDataBaseCreateParam& param) {
    return CSqliteDataBase::Create(param);
}

}  // namespace OrvalisCore
