#include "tools/ovm1_info/DumpWorkers.h"

#include <typeinfo>
#include <utility>

#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Projection.h"

namespace OrvalisCore {

namespace {

// A batch ends after 1024 records or 32 KiB of them, from as many tiles as it takes:
// enough that a hand-over, which may wake a thread, costs little beside the work on them,
// few enough that a small query still spreads over the workers.
constexpr uint32_t kBatchRecords = 1024;
constexpr uint64_t kBatchBytes = uint64_t(32) << 10;
// The blocks of a worker's copy of a plain file: a run takes few more bytes than its own.
constexpr int64_t kCopyBlockSize = 16384;
constexpr int32_t kCopyBlockCount = 8;
// Batches in flight per worker: the walk keeps well ahead of the workers, so that a worker
// held up on a busy machine keeps the others waiting for its batch only after that many;
// memory stays flat.
constexpr size_t kBatchesPerWorker = 16;
// The first block of a worker's arena: room for the objects of a run of small ones.
constexpr size_t kArenaBlock = size_t(256) << 10;
// The copies of the database read one level of the text indexes: the dumps never search
// them.
constexpr int32_t kCopyEagerLevels = 1;

// A stream of its own on the same bytes, for a worker.
std::unique_ptr<MInputStream> CopyOfStream(MInputStream& stream) {
    if (const auto* file = dynamic_cast<const FileInputStream*>(&stream)) {
        if (typeid(*file) == typeid(FileInputStream))
            return std::make_unique<FileInputStream>(file->FileName(), kCopyBlockSize, kCopyBlockCount);
        return file->Copy();  // a stream that reads its blocks its own way
    }
    if (const auto* memory = dynamic_cast<const MemoryInputStream*>(&stream))
        return std::make_unique<MemoryInputStream>(*memory);
    throw Result(ErrorCode::Unimplemented);
}

// The query of a layer as a search by name makes it.
TMapDataQuery LayerQuery(const TDumpLayers& layers, size_t layer, const TAttributeTestTree* tree) {
    TMapDataQuery query;
    query.layer = &layers.names[layer];
    query.clip = layers.clip;
    query.conditionTree = tree;
    return query;
}

}  // namespace

TDumpLayers::TDumpLayers(CMapDataBase& dataBase, const String& pattern, const TClipRegion& clip,
                         const String& condition)
    : clip(clip), condition(condition) {
    if (CMapDataBaseArray::IsAllLayers(pattern)) {
        for (const std::shared_ptr<String>& name : dataBase.Layers()) names.emplace_back(*name);
        return;
    }
    CMapDataBase* const list[1] = {&dataBase};
    CMapDataBaseArray::ForEachMatchingLayer(list, pattern, [this](CMapDataBase&, const MString& layer) {
        names.emplace_back(layer);
        return true;
    });
}

void TDumpBatch::Clear() {
    layers = nullptr;
    runs.clear();
    accepted = 0;
    text.clear();
    totals.Clear();
    failure = {};
    error = nullptr;
}

// A worker's own database on its own stream, with the query it last ran, and the arena its
// objects are made in, emptied after each run.
struct TDumpWorkers::TWorker {
    std::unique_ptr<MInputStream> stream;
    std::unique_ptr<CType1MapDataBase> dataBase;
    std::unique_ptr<CMapDataContext> context;
    TArena arena{kArenaBlock};
    uint64_t serial = 0;
    size_t layer = 0;
    std::optional<CMapAttributeTest> test;
    std::optional<TAttributeTestTree> tree;

    // Opens the database on first use and starts the query of the batch's layer.
    CType1MapDataContext& Start(const TDumpLayers& layers, size_t index) {
        if (!dataBase) {
            dataBase = std::make_unique<CType1MapDataBase>(*stream, kCopyEagerLevels);
            dataBase->SetArena(&arena);
            context = dataBase->CreateContext();
            serial = 0;
        }
        if (serial != layers.serial || layer != index) {
            if (serial != layers.serial) {
                // A copy of the compiled condition: nothing of it is shared between threads.
                tree.reset();
                test = layers.test;
                if (test) tree.emplace(*test);
                serial = layers.serial;
            }
            layer = index;
            // The copy reads the same bytes as the walk, which started this query.
            if (!context->StartQuery(LayerQuery(layers, index, tree ? &*tree : nullptr)))
                throw Result(ErrorCode::Corrupt);
        }
        return static_cast<CType1MapDataContext&>(*context);
    }
};

TDumpWorkers::TDumpWorkers(MInputStream& stream, CType1MapDataBase& dataBase, size_t threads, size_t maxPlannedRuns)
    : iStream(stream), iDataBase(dataBase), iThreads(threads > 1 ? threads : 0), iMaxPlannedRuns(maxPlannedRuns) {
    for (size_t i = 0; i < std::max<size_t>(iThreads, 1); ++i) {
        iWorkers.push_back(std::make_unique<TWorker>());
        iWorkers.back()->stream = CopyOfStream(iStream);
    }
}

TDumpWorkers::~TDumpWorkers() { iPool.reset(); }

TDumpBatch TDumpWorkers::TakeSpare() {
    if (iSpares.empty()) return TDumpBatch();
    TDumpBatch batch = std::move(iSpares.back());
    iSpares.pop_back();
    return batch;
}

void TDumpWorkers::Work(TDumpBatch& batch, TWorker& worker) {
    if (!batch.layers) return;  // a failure of the walk, handed back as it is
    // What the pass makes of an object; false when the batch ends there.
    const auto take = [&batch](const MapObject& object, const Projection* mapProjection) {
        ++batch.accepted;
        if (batch.pass == TDumpPass::Count || batch.failure.message) return true;
        const std::shared_ptr<Projection> own = object.Projection();
        TObjectMeasure measure = MeasureObject(object, own ? own.get() : mapProjection, batch.options, batch.text);
        if (measure.error) {
            batch.error = std::move(measure.error);
            return false;
        }
        if (measure.failure.message) {
            batch.failure = measure.failure;
            return batch.pass != TDumpPass::List;  // the listing ends there; the totals count the rest
        }
        batch.totals.Add(measure);
        return true;
    };
    try {
        CType1MapDataContext& context = worker.Start(*batch.layers, batch.layer);
        const Projection* mapProjection = worker.dataBase->Projection().get();
        bool goOn = true;
        for (size_t i = 0; i < batch.runs.size() && goOn; ++i) {
            context.StartRun(batch.runs[i]);
            while (goOn) {
                const std::unique_ptr<MapObject> object = context.Next();
                if (!object) break;
                goOn = take(*object, mapProjection);
            }
        }
    } catch (...) {
        batch.error = std::current_exception();
    }
    worker.arena.Reset();
}

void TDumpWorkers::Run(TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take) {
    if (!iPool) {
        iPool.emplace(iThreads, std::max<size_t>(iThreads, 1) * kBatchesPerWorker,
                      [this](TDumpBatch& batch, size_t worker) { Work(batch, *iWorkers[worker]); });
    }
    if (!layers.serial) layers.serial = ++iSerials;
    try {
        if (layers.planComplete)
            Replay(layers, pass, options, take);
        else
            Walk(layers, pass, options, take);
    } catch (...) {
        iPool.reset();
        throw;
    }
}

std::function<void(TDumpBatch&)> TDumpWorkers::HandBack(const Take& take) {
    return [this, &take](TDumpBatch& batch) {
        take(batch);
        batch.Clear();
        iSpares.push_back(std::move(batch));
    };
}

void TDumpWorkers::Replay(const TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take) {
    const std::function<void(TDumpBatch&)> done = HandBack(take);
    TDumpBatch batch = TakeSpare();
    for (const TDumpLayers::TPlannedRun& planned : layers.plan) {
        batch.runs.push_back(planned.run);
        if (!planned.endsBatch) continue;
        batch.pass = pass;
        batch.options = options;
        batch.layers = &layers;
        batch.layer = planned.layer;
        iPool->Submit(std::move(batch), done);
        batch = TakeSpare();
    }
    iSpares.push_back(std::move(batch));
    iPool->Finish(done);
}

void TDumpWorkers::Walk(TDumpLayers& layers, TDumpPass pass, const TDumpOptions& options, const Take& take) {
    const std::function<void(TDumpBatch&)> done = HandBack(take);
    layers.plan.clear();  // what an earlier walk that failed kept
    const std::unique_ptr<CMapDataContext> context = iDataBase.CreateContext();
    auto& walk = static_cast<CType1MapDataContext&>(*context);
    // The batch being filled, its records and bytes.
    TDumpBatch batch = TakeSpare();
    uint32_t records = 0;
    uint64_t bytes = 0;
    const auto submit = [&] {
        if (batch.runs.empty()) return;
        if (!layers.planDropped) layers.plan.back().endsBatch = true;
        batch.pass = pass;
        batch.options = options;
        iPool->Submit(std::move(batch), done);
        batch = TakeSpare();
        records = 0;
        bytes = 0;
    };
    std::exception_ptr failure;
    for (size_t i = 0; i < layers.names.size() && !failure; ++i) {
        bool started = false;
        try {
            // A query compiles its condition before it reads anything.
            if (!layers.condition.IsEmpty() && !layers.test) {
                CMapAttributeTest test;
                test.SetCondition(layers.condition);
                layers.test.emplace(std::move(test));
                layers.tree.emplace(*layers.test);
            }
            started = walk.StartQuery(LayerQuery(layers, i, layers.tree ? &*layers.tree : nullptr));
        } catch (...) {
            failure = std::current_exception();
        }
        batch.layers = &layers;
        batch.layer = i;
        while (started && !failure) {
            TType1RecordRun run;
            bool more = false;
            try {
                more = walk.NextRun(run, kBatchRecords - records, kBatchBytes - bytes);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!more) break;
            batch.runs.push_back(run);
            if (layers.plan.size() == iMaxPlannedRuns) {
                layers.plan = {};
                layers.planDropped = true;
            }
            if (!layers.planDropped) layers.plan.push_back({run, uint32_t(i), false});
            records += run.count;
            bytes += run.bytes;
            if (records >= kBatchRecords || bytes >= kBatchBytes) submit();
            batch.layers = &layers;
            batch.layer = i;
        }
        submit();  // a batch holds the runs of one layer
    }
    if (failure) {
        batch.Clear();
        batch.error = std::move(failure);
        batch.pass = pass;
        iPool->Submit(std::move(batch), done);
    } else {
        iSpares.push_back(std::move(batch));
        layers.planComplete = !layers.planDropped;
    }
    iPool->Finish(done);
}

}  // namespace OrvalisCore
