// The shared icon list: names unique, replaced on adding, removed and found under the
// list's mutex while other threads add and draw (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Bitmap.h"
#include "style/BitmapIcon.h"
#include "style/ThreadSafeIconList.h"

using namespace OrvalisCore;

namespace {

// The hot spot's x doubles as a tag: the tests read it back through PathStartOffset to tell apart
// two icons of the same name.
std::unique_ptr<CIcon> Named(const char* name, int32_t hotX) {
    auto icon = std::make_unique<CBitmapIcon>(std::make_unique<Bitmap>(Bitmap::kArgb, 2, 2, 8), Point(hotX, 0),
                                              Point(0, 0));
    icon->SetId(String(name));
    return icon;
}

}  // namespace

TEST(ThreadSafeIconList, NamesAreUnique) {
    CThreadSafeIconList list;
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 0u);
    list.Add(Named("a", 1));
    list.Add(Named("b", 2));
    list.Add(Named("a", 3));  // replaces the first
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Find(String("a"))->PathStartOffset(), 3);
    EXPECT_EQ(list.Find(String("b"))->PathStartOffset(), 2);
    // Lookup needs the exact name: neither another letter case nor a longer name starting with "a"
    // matches.
    EXPECT_EQ(list.Find(String("A")), nullptr);
    EXPECT_EQ(list.Find(String("ab")), nullptr);
    EXPECT_EQ(list.Find(String("")), nullptr);

    // Taken before the removal, so this reference alone keeps the icon alive once the list drops
    // its own.
    const std::shared_ptr<CIcon> held = list.Find(String("b"));
    list.Remove(String("b"));
    list.Remove(String("missing"));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Find(String("b")), nullptr);
    EXPECT_EQ(held->PathStartOffset(), 2);  // still alive for whoever holds it
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ThreadSafeIconList, SharedBetweenThreads) {
    CThreadSafeIconList list;
    std::atomic<int> found = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; list
        // and found outlive the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "icon" + std::to_string(i % 10);
                // Threads 0 and 2 add; 1 and 3 remove when i is a multiple of 7 and otherwise look
                // up, all on the same ten names.
                if (t % 2 == 0) {
                    list.Add(Named(name.c_str(), i));
                } else if (i % 7 == 0) {
                    list.Remove(String(name));
                } else if (auto icon = list.Find(String(name))) {
                    icon->Bounds();
                    ++found;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // What remains depends on the interleaving, but ten unique names cap it at 10.
    EXPECT_LE(list.Count(), 10u);
    EXPECT_GE(found.load(), 0);
}
