// The object dumps on worker threads: every dump option gives the same bytes and status
// with any number of threads as with one, and as one thread reading and printing one
// object after another, failures and damaged files included, whether the listing reuses
// the runs its count found or walks again; and the ordered pool under them hands batches
// back in order and passes failures on.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "InspectorRun.h"
#include "Ovm1DumpSeeds.h"
#include "Ovm1RandomMap.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"
#include "tools/ovm1_info/DumpWorkers.h"
#include "tools/ovm1_info/ObjectDumps.h"
#include "tools/ovm1_info/OrderedWorkers.h"

using namespace OrvalisTest;

namespace {

// Sets ORVALIS_THREADS for the life of the object.
class ThreadsVariable {
public:
    explicit ThreadsVariable(const std::string& value) { setenv("ORVALIS_THREADS", value.c_str(), 1); }
    ~ThreadsVariable() { unsetenv("ORVALIS_THREADS"); }
};

const std::vector<std::vector<std::string>> kDumpOptions = {
    {"-n", "-d*"},
    {"-n", "-D*"},
    {"-n", "-a*"},
    {"-n", "-i", "-d*", "-a*"},
    {"-n", "-e-4.0,50.1,-3.6,50.4", "-d*", "-Dobjects", "-a*"},
    {"-n", "-d*,@ > 0", "-a*,@ > 0"},
};

// A map whose projection cannot convert every object: the orthographic view has no
// inverse beyond the Earth's disc, where a polygon, a line and a point lie, in a corner
// that the query reaches between two groups of good objects on the disc.
Ovm1TestMap MapWithFailingMeasures() {
    Ovm1TestMap map = RandomObjectMap(3000, 5);
    map.projection = Ovm1Projection::Proj("+proj=ortho +lat_0=0 +lon_0=0 +ellps=WGS84");
    constexpr int32_t kKilometre = 32000, kFar = 7000 * kKilometre;
    map.info.extent = {-kFar, -kFar, kFar + kKilometre, kFar + kKilometre};
    auto& objects = map.layers[0].objects;
    for (size_t i = 0; i < objects.size(); i++) {
        const int32_t shift = (i % 2 ? 3000 : -3000) * kKilometre;
        for (auto& contour : objects[i].contours) {
            for (Ovm1Point& p : contour) {
                p.x += shift - kRandomMapX0;
                p.y += shift - kRandomMapY0;
            }
        }
    }
    objects.push_back(Ovm1Object::Polygon({{kFar, -kFar}, {kFar, 3200 - kFar}, {kFar + 3200, 3200 - kFar}}));
    objects.push_back(Ovm1Object::Line({{kFar + 3200, -kFar}, {kFar + 6400, -kFar}}));
    objects.push_back(Ovm1Object::Point(kFar + 6400, 6400 - kFar));
    return map;
}

// Where two outputs part: the line of each at the first difference.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const size_t at = size_t(
        std::mismatch(a.begin(), a.begin() + ptrdiff_t(std::min(a.size(), b.size())), b.begin()).first - a.begin());
    auto line = [at](const std::string& s) {
        const size_t start = s.rfind('\n', at ? at - 1 : 0);
        const size_t begin = start == std::string::npos ? 0 : start + 1;
        return s.substr(begin, s.find('\n', at) - begin);
    };
    return "at byte " + std::to_string(at) + ":\n  " + line(a) + "\n  " + line(b);
}

// The dumps as one thread makes them, one object after another, as the steps of a dump
// run: each request's objects collected through the search of the database list, then
// the header with their number and the printer's lines and totals. Status and output.
std::string SerialDumps(const OrvalisCore::InspectorSettings& settings, const Bytes& bytes) {
    using namespace OrvalisCore;
    TStringTextOutput out;
    const int status = ReportFailure(
        [&] {
            MemoryInputStream stream(bytes.data(), bytes.size());
            CMapDataBaseArray dataBases;
            dataBases.Add(std::make_unique<CType1MapDataBase>(stream, 6));
            for (const DumpRequest& request : settings.dumps) {
                const size_t comma = request.text.View().find(u',');
                const String pattern(request.text.First(comma));
                const String condition(comma == std::u16string_view::npos ? std::u16string_view()
                                                                          : request.text.View().substr(comma + 1));
                std::vector<std::unique_ptr<MapObject>> objects;
                dataBases.FindObjectsInLayers(
                    pattern, TClipRegion(ExtentToMapRect(dataBases[0], request.extent)),
                    [&objects](std::unique_ptr<MapObject> object) {
                        objects.push_back(std::move(object));
                        return true;
                    },
                    &condition);
                const TDegreeExtent& e = request.extent;
                std::string header = "\nLayer '" + pattern.ToUtf8() + "' has " + CountText(objects.size(), "object");
                if (e.west < e.east && e.south < e.north)
                    header += "\n    in the rectangle " + FormatDouble(e.west) + "," + FormatDouble(e.south) + "," +
                              FormatDouble(e.east) + "," + FormatDouble(e.north);
                if (!condition.IsEmpty()) header += "\n    satisfying the condition '" + condition.ToUtf8() + "'";
                out.Write(header + ":\n");
                if (!objects.empty())
                    PrintMapObjects(objects, request.areaOnly, settings.metric, request.coordinates, out);
            }
        },
        "ovm1_info", out);
    return std::to_string(status) + "\n" + out.Text();
}

// The settings of a command line.
OrvalisCore::InspectorSettings Settings(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    OrvalisCore::TStringTextOutput out;
    return OrvalisCore::ParseCommandLine(int(argv.size()), argv.data(), out);
}

}  // namespace

TEST_F(InspectorTest, DumpsAreTheSameWithAnyNumberOfThreads) {
    const Bytes random = RandomObjectMap(3000).Build(), failing = MapWithFailingMeasures().Build();
    const std::vector<std::string> maps = {Write(random, "random.ovm1"), Write(failing, "failing.ovm1")};
    for (const std::string& path : maps) {
        for (const auto& options : kDumpOptions) {
            std::vector<std::string> args = options;
            args.push_back(path);
            SCOPED_TRACE(path + " " + args[1] + " " + args[2]);
            InspectorRun one;
            {
                ThreadsVariable threads("1");
                one = Run(args);
            }
            // As one thread makes them object after object.
            const std::string serial = SerialDumps(Settings(args), path == maps[0] ? random : failing);
            EXPECT_TRUE(std::to_string(one.status) + "\n" + one.output == serial)
                << "other output than one object after another " << FirstDifference(one.output, serial);
            for (const char* count : {"2", "7"}) {
                ThreadsVariable threads(count);
                const InspectorRun many = Run(args);
                EXPECT_EQ(many.status, one.status) << count;
                EXPECT_TRUE(many.output == one.output)
                    << count << " threads give other output " << FirstDifference(many.output, one.output);
            }
        }
    }
    // The failing map fails midway: after the lines of more objects than one batch.
    ThreadsVariable threads("3");
    const InspectorRun listing = Run({"-n", "-d*", maps[1]});
    EXPECT_EQ(listing.status, 13);
    const size_t failed = listing.output.find("could not calculate");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_GT(std::count(listing.output.begin(), listing.output.begin() + ptrdiff_t(failed), '\n'), 300);
    const InspectorRun totals = Run({"-n", "-a*", maps[1]});
    EXPECT_EQ(totals.status, 13);
    EXPECT_NE(totals.output.find("has 3003 objects:\ncould not calculate length or area of a map object\n"),
              std::string::npos)
        << totals.output;
}

TEST(ThreadedDumpBadInput, DamagedFilesGiveTheSameOutputWithThreads) {
    // -D and -a in memory, as the bad-input test runs them, with one and with three threads.
    auto dump = [](const Bytes& bytes, size_t threads) {
        OrvalisCore::InspectorSettings settings = AllObjectsAndTotals();
        settings.threads = threads;
        OrvalisCore::TStringTextOutput out;
        const int status = OrvalisCore::ReportFailure(
            [&] {
                OrvalisCore::MemoryInputStream stream(bytes.data(), bytes.size());
                OrvalisCore::RunReports(settings, stream, out);
            },
            "ovm1_info", out);
        return std::to_string(status) + "\n" + out.Text();
    };
    size_t start = 0;
    for (const auto& [name, bytes] : Ovm1DumpSeedFiles()) {
        SCOPED_TRACE(name);
        const OrvalisCore::InspectorSettings settings = AllObjectsAndTotals();
        EXPECT_EQ(dump(bytes, 3), dump(bytes, 1));
        EXPECT_EQ(dump(bytes, 1), SerialDumps(settings, bytes));
        for (size_t n = start % 11; n < bytes.size(); n += 11) {
            const Bytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
            EXPECT_EQ(dump(cut, 3), dump(cut, 1)) << "cut at " << n;
            EXPECT_EQ(dump(cut, 1), SerialDumps(settings, cut)) << "cut at " << n;
            Bytes damaged = bytes;
            damaged[n] ^= 0xFF;
            EXPECT_EQ(dump(damaged, 3), dump(damaged, 1)) << "flipped at " << n;
            EXPECT_EQ(dump(damaged, 1), SerialDumps(settings, damaged)) << "flipped at " << n;
        }
        ++start;
    }
}

TEST(ThreadedDump, ListingIsTheSameWithTheCountsRunsKeptOrWalkedAgain) {
    // The count of a layer and then its lines, as a listing makes them; whether the count
    // kept its runs for the lines.
    using namespace OrvalisCore;
    const Bytes bytes = RandomObjectMap(3000).Build();
    const auto listing = [&bytes](size_t threads, size_t maxRuns, bool& kept) {
        MemoryInputStream stream(bytes.data(), bytes.size());
        CType1MapDataBase dataBase(stream, 6);
        TDumpWorkers workers(stream, dataBase, threads, maxRuns);
        TDumpLayers layers(dataBase, String("*"), TClipRegion(Rect()), String());
        uint64_t count = 0, listed = 0;
        std::string text;
        workers.Run(layers, TDumpPass::Count, {}, [&count](TDumpBatch& batch) { count += batch.accepted; });
        kept = layers.planComplete;
        workers.Run(layers, TDumpPass::List, {}, [&](TDumpBatch& batch) {
            listed += batch.accepted;
            text += batch.text;
        });
        return std::to_string(count) + " counted, " + std::to_string(listed) + " listed\n" + text;
    };
    bool kept = false;
    const std::string expected = listing(1, TDumpWorkers::kMaxPlannedRuns, kept);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(expected.starts_with("3000 counted, 3000 listed\n")) << expected.substr(0, 100);
    for (const size_t threads : {1, 3}) {
        EXPECT_EQ(listing(threads, TDumpWorkers::kMaxPlannedRuns, kept), expected) << threads << " threads";
        for (const size_t maxRuns : {0, 1, 7}) {
            EXPECT_EQ(listing(threads, maxRuns, kept), expected) << threads << " threads, " << maxRuns << " runs kept";
            EXPECT_FALSE(kept);
        }
    }
}

TEST(OrderedWorkers, HandsBatchesBackInOrder) {
    for (size_t threads : {0, 1, 3, 8}) {
        OrvalisCore::TOrderedWorkers<std::vector<int>> workers(threads, 4, [](std::vector<int>& batch, size_t) {
            // Uneven work, so that later batches often finish first.
            std::this_thread::sleep_for(std::chrono::microseconds(batch[0] % 7 * 50));
            for (int& v : batch) v *= 2;
        });
        std::vector<int> seen;
        const auto take = [&seen](std::vector<int>& batch) { seen.insert(seen.end(), batch.begin(), batch.end()); };
        for (int i = 0; i < 200; i += 2) workers.Submit({i, i + 1}, take);
        workers.Finish(take);
        ASSERT_EQ(seen.size(), 200u) << threads;
        for (int i = 0; i < 200; i++) EXPECT_EQ(seen[size_t(i)], 2 * i) << threads;
    }
}

TEST(OrderedWorkers, FailuresReachTheCallerInOrder) {
    // A work that throws: the batches before it are handed back, then its exception comes.
    OrvalisCore::TOrderedWorkers<int> workers(4, 3, [](int& batch, size_t) {
        if (batch == 5 || batch == 9) throw std::runtime_error(std::to_string(batch));
    });
    std::vector<int> seen;
    const auto take = [&seen](int& batch) { seen.push_back(batch); };
    try {
        for (int i = 0; i < 20; i++) workers.Submit(i, take);
        workers.Finish(take);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "5");
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));

    // A hand-back that throws while workers are busy: the exception passes on and the
    // workers are stopped and joined when the pool goes.
    std::atomic<int> worked = 0;
    try {
        OrvalisCore::TOrderedWorkers<int> busy(3, 6, [&worked](int&, size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++worked;
        });
        for (int i = 0; i < 100; i++)
            busy.Submit(i, [](int& batch) {
                if (batch == 2) throw std::logic_error("stop");
            });
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "stop");
    }
    EXPECT_LT(worked.load(), 100);
}

// Every batch fails: each exception reaches the caller in turn, Submit and Finish throwing
// one at a time. A worker that let go of its own copy of an exception after handing it over
// could free it while the caller read it: ThreadSanitizer, which cannot see the count an
// exception_ptr keeps inside the standard library, saw a race in about one hand-over in a
// hundred, so the thousands here show it on every run.
TEST(OrderedWorkers, EveryFailureReachesTheCallerAlone) {
    constexpr int kBatches = 3000;
    OrvalisCore::TOrderedWorkers<int> workers(
        4, 4, [](int& batch, size_t) { throw std::runtime_error(std::to_string(batch)); });
    int handed = 0;
    const auto take = [](int& batch) { ADD_FAILURE() << batch << " handed back"; };
    const auto caught = [&handed](const std::runtime_error& e) {
        EXPECT_EQ(e.what(), std::to_string(handed));
        ++handed;
    };
    for (int i = 0; i < kBatches; i++) {
        try {
            workers.Submit(i, take);
        } catch (const std::runtime_error& e) {
            caught(e);
        }
    }
    for (bool more = true; more;) {
        try {
            workers.Finish(take);
            more = false;
        } catch (const std::runtime_error& e) {
            caught(e);
        }
    }
    EXPECT_EQ(handed, kBatches);
}

TEST(OrderedWorkers, ThreadCountFromTheEnvironment) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::pair<const char*, size_t> cases[] = {{"1", 1},         {"7", 7},          {"1024", 1024},
                                                    {"0", hardware},  {"", hardware},    {"2x", hardware},
                                                    {"-3", hardware}, {"1025", hardware}};
    for (const auto& [text, expected] : cases) {
        ThreadsVariable threads(text);
        EXPECT_EQ(OrvalisCore::WorkerThreadCount(), expected) << '"' << text << '"';
    }
    unsetenv("ORVALIS_THREADS");
    EXPECT_EQ(OrvalisCore::WorkerThreadCount(), hardware);
}
