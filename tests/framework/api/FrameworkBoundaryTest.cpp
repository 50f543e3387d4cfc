// Every public operation reports through the one boundary: a fault raised inside it comes
// out as the operation's code, and objects are null.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "FrameworkFixture.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Clears the fault however the test ends.
struct TFault {
    // The fault stays installed for the whole scope of this object, so each framework call made
    // there runs under it, including calls meant only as checks.
    explicit TFault(TBoundaryFault fault) { SetBoundaryFault(fault); }
    // A null pointer means no fault. An outer fault is not restored, so two of these must not be
    // alive at once.
    ~TFault() { SetBoundaryFault(nullptr); }
};

// The code of an operation that makes an object, 999 when it gave one with a code.
template <class T>
uint32_t Made(uint32_t code, const T& object) {
    // Code and object have to agree: zero with an object, or non-zero with null. Code 21 with a
    // null object gives 21. Code 0 with null, or 21 together with an object, gives 999, which no
    // expectation in the table matches, so the test fails.
    return (code == 0) == bool(object) ? code : 999;
}

using FrameworkBoundary = FrameworkTest;

}  // namespace

// Builds a table of operations and runs all of it once under each injected fault, comparing each
// returned code with the one that the fault maps to. The framework is the same throughout, so an
// operation that failed must leave it fit for the next one.
TEST_F(FrameworkBoundary, EveryOperationTurnsFaultsIntoCodes) {
    // The data set and the engine are fetched before any fault is installed. The lambdas below
    // capture these locals by reference, so they must outlive the table.
    FrameworkMapDataSet& set = *framework->MapDataSet();
    const std::shared_ptr<FrameworkEngine> engine = framework->EngineWrapper();
    const String mapFile(map->Path());
    const String font(kTestFont);
    // Shared output arguments for the operations. Their contents are never checked, only the codes
    // are.
    std::vector<uint8_t> bytes;
    uint64_t count = 0;
    uint64_t id = 0;
    std::string text;

    // One row of the table: the name identifies the row in a failure message, and the call returns
    // the code to compare.
    struct Operation {
        const char* name;
        std::function<uint32_t()> run;
        // Operations that report every failure as one code.
        uint32_t always = 0;
    };
    // Many arguments are placeholders, such as the null map given to AddMap or the empty file
    // names. The expected code is that of the fault, so the fault has to surface ahead of any
    // complaint about the arguments. An "always" of 0 means unset, which works because 0 is
    // success and never a fault's code.
    const std::vector<Operation> operations = {
        {"Framework::New",
         [&] {
             // Starting from 0 matters: a factory that returned null without setting its code
             // would leave 0 here, and Made would turn that into 999.
             uint32_t code = 0;
             auto made = Framework::New(code, TestParam(*map));
             return Made(code, made);
         }},
        {"Framework::New file",
         [&] {
             uint32_t code = 0;
             auto made = Framework::New(code, mapFile, String(), font, 64, 64, "");
             return Made(code, made);
         }},
        {"Framework::New shared",
         [&] {
             uint32_t code = 0;
             // This form takes an existing engine and data set, so the new framework shares them
             // with the fixture's.
             auto made = Framework::New(code, engine, framework->MapDataSet(), String(), 64, 64, "");
             return Made(code, made);
         }},
        {"Framework::Copy",
         [&] {
             uint32_t code = 0;
             auto made = framework->Copy(code, false);
             return Made(code, made);
         }},
        {"Framework::LoadMap", [&] { return framework->LoadMap(mapFile, ""); }},
        {"Framework::CreateWritableMap", [&] { return framework->CreateWritableMap(0, String()); }},
        {"Framework::UnloadMap", [&] { return framework->UnloadMap(0); }},
        {"Framework::LoadMapObject",
         [&] {
             uint32_t code = 0;
             auto made = framework->LoadMapObject(code, 0, 1);
             return Made(code, made);
         }},
        {"Framework::SaveMap file", [&] { return framework->SaveMap(0, Text(u""), 4); }},
        {"Framework::SaveMap memory", [&] { return framework->SaveMap(0, bytes, TFindParam()); }},
        {"Framework::LoadMapObjects data", [&] { return framework->LoadMapObjects(0, bytes); }},
        {"Framework::LoadMapObjects file", [&] { return framework->LoadMapObjects(0, Text(u""), 4); }},
        {"FrameworkEngine::New list",
         [&] {
             uint32_t code = 0;
             auto made = FrameworkEngine::New(code, std::vector<TTypefaceSource>(), 0, 0, 0);
             return Made(code, made);
         }},
        {"FrameworkEngine::New file",
         [&] {
             uint32_t code = 0;
             auto made = FrameworkEngine::New(code, font, 0, 0, 0);
             return Made(code, made);
         }},
        {"FrameworkEngine::Copy",
         [&] {
             uint32_t code = 0;
             auto made = engine->Copy(code);
             return Made(code, made);
         }},
        {"FrameworkMapDataSet::New file",
         [&] {
             uint32_t code = 0;
             auto made = FrameworkMapDataSet::New(code, engine, mapFile, "", true);
             return Made(code, made);
         }},
        {"FrameworkMapDataSet::New database",
         [&] {
             uint32_t code = 0;
             auto made = FrameworkMapDataSet::New(code, engine, std::make_unique<CMemoryMapDataBase>());
             return Made(code, made);
         }},
        {"FrameworkMapDataSet::Copy",
         [&] {
             uint32_t code = 0;
             auto made = set.Copy(code, engine, false);
             return Made(code, made);
         }},
        {"FrameworkMapDataSet::LoadMap", [&] { return set.LoadMap(mapFile, "", true); }},
        {"FrameworkMapDataSet::CreateWritableMap", [&] { return set.CreateWritableMap(0, Text(u"")); }},
        {"FrameworkMapDataSet::AddMap", [&] { return set.AddMap(nullptr); }},
        {"FrameworkMapDataSet::UnloadMap", [&] { return set.UnloadMap(0); }},
        {"FrameworkMapDataSet::LoadMapObject",
         [&] {
             // This row expects 6 under all three faults, whereas Framework::LoadMapObject above
             // must report 21, 2 and 1 as they come.
             uint32_t code = 0;
             auto made = set.LoadMapObject(code, 0, 1);
             return Made(code, made);
         },
         6},
        {"FrameworkMapDataSet::DeleteAllMapObjects", [&] { return set.DeleteAllMapObjects(0, count); }},
        {"FrameworkMapDataSet::SaveMap", [&] { return set.SaveMap(0, Text(u""), 4); }},
        {"FrameworkMapDataSet::LoadMapObjects data", [&] { return set.LoadMapObjects(0, bytes); }},
        {"FrameworkMapDataSet::LoadMapObjects file", [&] { return set.LoadMapObjects(0, Text(u""), 4); }},
        {"FrameworkMapDataSet::InsertPointMapObject",
         [&] { return set.InsertPointMapObject(0, Text(u"p"), Point(), Text(u""), 2048, id, false); }},
        {"FrameworkMapDataSet::DeleteObjects", [&] { return set.DeleteObjects(0, 1, 2, count, Text(u"")); }},
        {"FrameworkMapDataSet::LoadGpx", [&] { return set.LoadGpx(0, Text(u"")); }},
        {"Framework::MapBitmap",
         [&] {
             uint32_t code = 0;
             auto made = framework->MapBitmap(code, nullptr);
             return Made(code, made);
         }},
        {"Framework::LabelBitmap",
         [&] {
             uint32_t code = 0;
             auto made = framework->LabelBitmap(code);
             return Made(code, made);
         }},
        {"Framework::DrawLabels", [&] { return framework->DrawLabels(nullptr, 0); }},
        {"Framework::WriteMapImage", [&] { return framework->WriteMapImage(Text(u"x.png"), 0, false); }},
        {"Framework::EnableMapByHandle", [&] { return framework->EnableMapByHandle(1, false); }},
        {"Framework::EnableAllMaps", [&] { return framework->EnableAllMaps(); }},
        {"Framework::SetCopyrightNotice", [&] { return framework->SetCopyrightNotice(Text(u"c")); }},
        {"Framework::TileBitmap",
         [&] {
             // The returned bitmap is dropped and Made is not used, so this row checks the code
             // alone and not that the object is null.
             uint32_t code = 0;
             framework->TileBitmap(code, 256, 1, 0, 0, nullptr);
             return code;
         }},
        {"Framework::LoadIcon", [&] { return framework->LoadIcon(Text(u"a"), Text(u"b"), Point(), Point()); }},
        {"Framework::LoadFont", [&] { return framework->LoadFont(font); }},
        {"Framework::LoadConfigFile", [&] { return framework->LoadConfigFile(Text(u"c.xml")); }},
        {"Framework::InsertPointMapObject",
         [&] { return framework->InsertPointMapObject(0, Text(u"p"), 0, 0, 2, Text(u""), 2048, id, false); }},
        {"Framework::InsertPushPin", [&] { return framework->InsertPushPin(0, 0, 2, Text(u""), Text(u""), 0, id); }},
        {"Framework::DeleteObjects", [&] { return framework->DeleteObjects(0, 1, 2, count, Text(u"")); }},
        {"Framework::DeleteTrack", [&] { return framework->DeleteTrack(); }},
        {"Framework::DisplayTrack", [&] { return framework->DisplayTrack(true); }},
        {"Framework::TrackAsGpx", [&] { return framework->TrackAsGpx(text); }},
        {"Framework::EditStartLine", [&] { return framework->EditStartLine(1, 1); }},
        {"Framework::EditCommitObject", [&] { return framework->EditCommitObject(Text(u"roads"), id, false); }},
    };

    // What to throw, and the code that every row without its own fixed code must then return.
    struct Fault {
        TBoundaryFault raise;
        uint32_t code;
    };
    // The three kinds of failure: a Result keeps its own code, a failed allocation becomes 2, and
    // another standard exception becomes 1. The 21 differs from both fixed codes, so a Result that
    // lost its code on the way would show.
    const Fault faults[] = {
        {[] { throw Result(21); }, 21},
        {[] { throw std::bad_alloc(); }, 2},
        {[] { throw std::runtime_error("injected"); }, 1},
    };
    for (const Fault& fault : faults) {
        // Counted before the fault is installed, as the baseline for the check after the table has
        // run.
        const size_t maps = framework->MapCount();
        // Made inside the loop body, so it is destroyed at the end of each pass and the next fault
        // starts from a clean state.
        const TFault injected(fault.raise);
        for (const Operation& operation : operations)
            EXPECT_EQ(operation.run(), operation.always ? operation.always : fault.code) << operation.name;
        // The table loads, creates, adds and unloads maps. An equal count shows that the failed
        // calls had no net effect on the maps. The fault is still installed here.
        EXPECT_EQ(framework->MapCount(), maps);
    }
    // Without a fault the same calls succeed where their arguments allow.
    EXPECT_EQ(operations[0].run(), 0u);
    // Rows are picked by position: 0 is Framework::New and 3 is Framework::Copy. A row inserted
    // before them shifts these indices.
    EXPECT_EQ(operations[3].run(), 0u);
    // The fixture's recorder must have heard nothing, neither from the failed operations nor from
    // the two that succeeded.
    EXPECT_EQ(recorder->heard, "");
}

// Here the exception comes from a callback in the middle of an operation instead of an injected
// fault, and it must still end up as a return code.
TEST_F(FrameworkBoundary, WhatAnObserverThrowsBecomesTheCode) {
    struct TThrowing : MFrameworkObserver {
        // Called without a null check, so it has to be set before the observer is added.
        void (*raise)() = nullptr;
        void OnViewChange() override { raise(); }
    };
    // The last case throws an int, which is no standard exception, and must still be caught and
    // give 1.
    const std::pair<void (*)(), uint32_t> cases[] = {
        {[] { throw Result(44); }, 44},
        {[] { throw std::bad_alloc(); }, 2},
        {[] { throw 7; }, 1},
    };
    for (const auto& [raise, code] : cases) {
        // Each pass makes its own observer, and the code expected is the one that this newest
        // observer causes.
        auto observer = std::make_shared<TThrowing>();
        observer->raise = raise;
        framework->AddObserver(observer);
        // Creating a map has to trigger OnViewChange for this to hold: if the observer were not
        // called, the code would not be the one it throws.
        EXPECT_EQ(framework->CreateWritableMap(0, String()), code);
    }
}
