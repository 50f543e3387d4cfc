#pragma once
// The object dumps' queries spread over threads. The calling thread walks the tile trees
// of a request's layers and hands their records out in runs, only passing over them
// (CType1MapDataContext::NextRun); worker threads, each with a database of its own on a
// copy of the stream, decode the runs and make what the pass wants of their objects: a
// count, measures, the lines of a listing. The batches come back to the calling thread in
// the order of the walk, so that what is written or summed from them is what one thread
// makes. A failure of the walk travels in that order too, as a batch of its own, so the
// first failure in the order of the objects is the one reported, as when one thread reads
// them one by one (CMapDataBaseArray::FindObjectsInLayers).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/String.h"
#include "formats/ovm1/QueryContext.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapAttributeTest.h"
#include "tools/ovm1_info/ObjectLines.h"
#include "tools/ovm1_info/OrderedWorkers.h"

namespace OrvalisCore {

class CType1MapDataBase;
class MInputStream;

// The layers of one dump request, each queried with the request's clip and condition.
struct TDumpLayers {
    TDumpLayers(CMapDataBase& dataBase, const String& pattern, const TClipRegion& clip, const String& condition);

    // The layers the pattern matches, in the order they are searched; a name that two
    // layers bear searches the first of them, as a query by name does.
    std::vector<String> names;
    TClipRegion clip;
    String condition;
    // Compiled when the walk reaches the first layer, as a query compiles it: a condition
    // that does not compile fails there.
    std::optional<CMapAttributeTest> test;
    std::optional<TAttributeTestTree> tree;
    // Tells the requests apart for the workers, which keep the query they run.
    uint64_t serial = 0;
    // The runs of the first walk over the layers, each with its layer and whether it ends
    // a batch, kept while they are few: a later pass hands them out again instead of
    // walking the trees, which would find the same ones. Complete once that walk ended
    // without failing.
    struct TPlannedRun {
        TType1RecordRun run;
        uint32_t layer = 0;
        bool endsBatch = false;
    };
    std::vector<TPlannedRun> plan;
    bool planComplete = false;
    bool planDropped = false;  // too many runs to keep
};

// What a pass makes of the objects.
enum class TDumpPass {
    Count,    // only counts them
    List,     // measures them and makes their lines, until the first failure
    Totals,   // counts them all and measures them until the first failure
};

// Runs of records of one layer, with what a worker made of their objects.
struct TDumpBatch {
    // Set by the walk: the runs, or a failure of the walk in their place (layers null).
    TDumpPass pass = TDumpPass::Count;
    const TDumpLayers* layers = nullptr;
    size_t layer = 0;
    std::vector<TType1RecordRun> runs;
    TDumpOptions options;
    // Made by the worker.
    uint64_t accepted = 0;   // objects the query gave
    std::string text;        // their lines, up to a failure
    TPartTotals totals;      // their measures, up to a failure
    TMeasureFailure failure;  // the first measure that failed
    std::exception_ptr error;  // what the walk, the reading or the making of a line threw

    void Clear();
};

class TDumpWorkers {
public:
    // The runs of a walk kept for the next pass over the same layers: 8 MiB of them at most.
    static constexpr size_t kMaxPlannedRuns = size_t(1) << 18;

    // threads above 1 start that many worker threads; otherwise the runs are decoded on the
    // calling thread, still through a database of their own. The stream must be a file or
    // memory stream (Result 7 otherwise) and outlive the workers; the database is the one
    // the walk uses, made on the stream. A walk that finds more than maxPlannedRuns runs
    // keeps none, and the next pass walks again.
    TDumpWorkers(MInputStream& stream, CType1MapDataBase& dataBase, size_t threads,
                 size_t maxPlannedRuns = kMaxPlannedRuns);
    ~TDumpWorkers();
    TDumpWorkers(const TDumpWorkers&) = delete;
    TDumpWorkers& operator=(const TDumpWorkers&) = delete;

    using Take = std::function<void(TDumpBatch&)>;
    // Runs the pass over the layers and hands every batch to take, in order, on the calling
    // thread; a batch is used again once take returns. What take throws passes on once the
    // workers have stopped, so that nothing of the pass is in use any more; the batches
    // still queued are dropped.
    void Run(TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take);

private:
    struct TWorker;
    void Work(TDumpBatch& batch, TWorker& worker);
    void Walk(TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take);
    void Replay(const TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take);
    TDumpBatch TakeSpare();
    // Hands a finished batch to take and keeps it for use again.
    std::function<void(TDumpBatch&)> HandBack(const Take& take);

    MInputStream& iStream;
    CType1MapDataBase& iDataBase;
    const size_t iThreads;
    const size_t iMaxPlannedRuns;
    uint64_t iSerials = 0;
    std::vector<std::unique_ptr<TWorker>> iWorkers;
    std::vector<TDumpBatch> iSpares;
    std::optional<TOrderedWorkers<TDumpBatch>> iPool;  // last: joined before the rest goes
};

}  // namespace OrvalisCore
