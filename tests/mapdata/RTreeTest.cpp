// The R-tree: its splits and dissolving of underfull nodes on small fixtures, and a long
// random run of insertions, removals and searches checked against a plain scan and against
// SQLite's rtree_i32 module holding the same rectangles.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mapdata/RTree.h"

namespace OrvalisCore {

// Walks the tree's nodes and checks its structure.
struct RTreeInspector {
    struct Entry {
        uintptr_t id;
        Rect rect;
        bool operator<(const Entry& e) const { return id < e.id; }
    };

    // Checks every node: branch counts, levels one apart, inner rectangles the exact
    // covers of their children. Gives the leaf entries ordered by id.
    static std::vector<Entry> Check(const RTree& tree) {
        std::vector<Entry> entries;
        if (!tree.iRoot) return entries;
        entries.reserve(4096);
        CheckNode(tree.iRoot, true, entries);
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // The checks of the root alone: cheap enough for every operation.
    static void CheckRoot(const RTree& tree) {
        const RTree::Node* root = tree.iRoot;
        if (!root) return;
        ASSERT_LE(root->count, RTree::MaxBranches);
        if (root->level == 0) return;
        ASSERT_GE(root->count, 2);
        for (int32_t i = 0; i < root->count; ++i) {
            const RTree::Node* child = root->Child(i);
            ASSERT_EQ(child->level, root->level - 1);
            ASSERT_GE(child->count, RTree::MinBranches);
            ASSERT_EQ(root->RectAt(i), Cover(child));
        }
    }

    static int32_t Level(const RTree& tree) { return tree.iRoot ? tree.iRoot->level : -1; }

    // Every node in depth-first order: level, count, then each branch's rectangle and, in
    // leaves, its data. Two trees of the same shape give the same list.
    static std::vector<int64_t> Shape(const RTree& tree) {
        std::vector<int64_t> shape;
        if (tree.iRoot) AddShape(tree.iRoot, shape);
        return shape;
    }

    // In a tree that locates its entries: every node's parent, and, once kept, the leaf
    // noted for every entry, and nothing more noted.
    static void CheckLocated(const RTree& tree) {
        ASSERT_TRUE(tree.iLocate);
        if (!tree.iLeavesKept) {
            ASSERT_EQ(tree.iLeaves.Size(), 0u);
        }
        if (!tree.iRoot) return;
        ASSERT_EQ(tree.iRoot->parent, nullptr);
        size_t entries = 0;
        CheckLocatedNode(tree, tree.iRoot, entries);
        if (tree.iLeavesKept) {
            ASSERT_EQ(tree.iLeaves.Size(), entries);
        }
    }

    static bool LeavesKept(const RTree& tree) { return tree.iLeavesKept; }

    // The ids in each child of the root, in branch order.
    static std::vector<std::vector<uintptr_t>> RootChildren(const RTree& tree) {
        std::vector<std::vector<uintptr_t>> children;
        for (int32_t i = 0; i < tree.iRoot->count; ++i) {
            std::vector<Entry> entries;
            CheckNode(tree.iRoot->Child(i), false, entries);
            std::vector<uintptr_t> ids;
            for (const Entry& e : entries) ids.push_back(e.id);
            children.push_back(ids);
        }
        return children;
    }

private:
    static void AddShape(const RTree::Node* node, std::vector<int64_t>& shape) {
        shape.push_back(node->level);
        shape.push_back(node->count);
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect r = node->RectAt(i);
            shape.insert(shape.end(), {r.minX, r.minY, r.maxX, r.maxY});
            if (node->level == 0)
                shape.push_back(int64_t(reinterpret_cast<uintptr_t>(node->pointer[i])));
            else
                AddShape(node->Child(i), shape);
        }
    }

    static void CheckLocatedNode(const RTree& tree, const RTree::Node* node, size_t& entries) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->level == 0) {
                if (tree.iLeavesKept) {
                    ASSERT_EQ(tree.iLeaves.Find(node->pointer[i]), node);
                }
                ++entries;
            } else {
                ASSERT_EQ(node->Child(i)->parent, node);
                CheckLocatedNode(tree, node->Child(i), entries);
            }
        }
    }

    static Rect Cover(const RTree::Node* node) {
        Rect cover = node->RectAt(0);
        for (int32_t i = 1; i < node->count; ++i) {
            Rect r = node->RectAt(i);
            cover = {std::min(cover.minX, r.minX), std::min(cover.minY, r.minY), std::max(cover.maxX, r.maxX),
                     std::max(cover.maxY, r.maxY)};
        }
        return cover;
    }

    static void CheckNode(const RTree::Node* node, bool root, std::vector<Entry>& entries) {
        ASSERT_LE(node->count, RTree::MaxBranches);
        if (!root) {
            ASSERT_GE(node->count, RTree::MinBranches);
        } else if (node->level > 0) {
            ASSERT_GE(node->count, 2);
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->level == 0) {
                entries.push_back({reinterpret_cast<uintptr_t>(node->pointer[i]), node->RectAt(i)});
                continue;
            }
            const RTree::Node* child = node->Child(i);
            ASSERT_EQ(child->level, node->level - 1);
            ASSERT_EQ(node->RectAt(i), Cover(child));
            CheckNode(child, false, entries);
        }
    }
};

namespace {

void* Data(uintptr_t id) { return reinterpret_cast<void*>(id); }

using Ids = std::vector<uintptr_t>;

// The ids that Search (tolerance < 0) or SearchNear passes to its callback, sorted, into
// `ids`; checks the count it gives.
void Collect(const RTree& tree, const Rect& rect, int32_t tolerance, Ids& ids) {
    ids.clear();
    auto add = [&](void* data) {
        ids.push_back(reinterpret_cast<uintptr_t>(data));
        return true;
    };
    int32_t n = tolerance < 0 ? tree.Search(rect, add) : tree.SearchNear(rect, tolerance, add);
    EXPECT_EQ(n, int32_t(ids.size()));
    std::sort(ids.begin(), ids.end());
}

Ids Found(const RTree& tree, const Rect& rect) {
    Ids ids;
    Collect(tree, rect, -1, ids);
    return ids;
}

Ids FoundNear(const RTree& tree, const Rect& rect, int32_t tolerance) {
    Ids ids;
    Collect(tree, rect, tolerance, ids);
    return ids;
}

// Five squares at the left, four at the right: the split parts them that way.
void InsertTwoClusters(RTree& tree) {
    for (uintptr_t id = 1; id <= 9; ++id) {
        int32_t x = id <= 5 ? int32_t(id) * 20 : 100000 + int32_t(id) * 20;
        tree.Insert({x, 0, x + 10, 10}, Data(id));
    }
}

// A tree that locates its entries removes each as the searching tree does: after every
// step of a random run of insertions and removals, most of them at one spot, both trees
// have the same shape (the same nodes, branches, rectangles and entries), and the located
// tree's parents and noted leaves are right (the leaves noted from the first removal
// whose search grew long, at the spot). Removing what is not there fails in both.
TEST(RTree, LocatedTreeRemovesAsTheSearchingOneDoes) {
    RTree searching;
    RTree located(true);
    for (uintptr_t id = 1; id <= 100; ++id) {  // spread: removals stay quick, no leaf table
        const Rect r(int32_t(id) * 1000, 0, int32_t(id) * 1000 + 5, 5);
        located.Insert(r, Data(id));
        if (id % 2) {
            ASSERT_TRUE(located.Remove(r, Data(id)));
        }
    }
    RTreeInspector::CheckLocated(located);
    EXPECT_FALSE(RTreeInspector::LeavesKept(located));
    located.RemoveAll();
    for (uintptr_t id = 1000000; id < 1002000; ++id) {  // filled only: no leaf table yet
        searching.Insert(Rect(500, 500, 501, 501), Data(id));
        located.Insert(Rect(500, 500, 501, 501), Data(id));
    }
    RTreeInspector::CheckLocated(located);
    EXPECT_FALSE(RTreeInspector::LeavesKept(located));
    for (uintptr_t id = 1000000; id < 1002000; id += 2) {
        ASSERT_TRUE(searching.Remove(Rect(500, 500, 501, 501), Data(id)));
        ASSERT_TRUE(located.Remove(Rect(500, 500, 501, 501), Data(id)));
    }
    EXPECT_TRUE(RTreeInspector::LeavesKept(located));
    std::vector<std::pair<uintptr_t, Rect>> stored;
    for (uintptr_t id = 1000001; id < 1002000; id += 2) stored.push_back({id, Rect(500, 500, 501, 501)});
    std::mt19937 random(21);
    uintptr_t nextId = 1;
    for (int32_t step = 0; step < 6000; ++step) {
        const uint32_t what = random() % 100;
        if (what < 55 || stored.empty()) {
            Rect r(500, 500, 501, 501);  // the spot
            if (what % 3 == 0) {
                const int32_t x = int32_t(random() % 1000);
                const int32_t y = int32_t(random() % 1000);
                r = Rect(x, y, x + 1 + int32_t(random() % 20), y + 1);
            }
            searching.Insert(r, Data(nextId));
            located.Insert(r, Data(nextId));
            stored.push_back({nextId++, r});
        } else if (what < 97) {
            const size_t k = random() % stored.size();
            ASSERT_TRUE(searching.Remove(stored[k].second, Data(stored[k].first))) << step;
            ASSERT_TRUE(located.Remove(stored[k].second, Data(stored[k].first))) << step;
            stored[k] = stored.back();
            stored.pop_back();
        } else {
            EXPECT_FALSE(searching.Remove(Rect(500, 500, 501, 501), Data(nextId + 1)));
            EXPECT_FALSE(located.Remove(Rect(500, 500, 501, 501), Data(nextId + 1)));
        }
        if (step % 25 == 0 || step > 5900) {
            ASSERT_EQ(RTreeInspector::Shape(located), RTreeInspector::Shape(searching)) << step;
            RTreeInspector::CheckLocated(located);
            RTreeInspector::Check(located);
        }
    }
    for (const auto& [id, r] : stored) ASSERT_TRUE(located.Remove(r, Data(id)));
    EXPECT_TRUE(located.IsEmpty());
    RTreeInspector::CheckLocated(located);
    located.Insert(Rect(1, 1, 2, 2), Data(1));
    located.RemoveAll();
    RTreeInspector::CheckLocated(located);
    EXPECT_FALSE(RTreeInspector::LeavesKept(located));
    EXPECT_FALSE(located.Remove(Rect(1, 1, 2, 2), Data(1)));
}

TEST(RTree, NinthEntrySplitsTheRootAlongTheClusters) {
    RTree tree;
    InsertTwoClusters(tree);
    EXPECT_EQ(RTreeInspector::Level(tree), 1);
    EXPECT_EQ(RTreeInspector::RootChildren(tree), (std::vector<Ids>{{1, 2, 3, 4, 5}, {6, 7, 8, 9}}));
    EXPECT_EQ(RTreeInspector::Check(tree).size(), 9u);
    EXPECT_EQ(tree.Cover(), Rect(20, 0, 100190, 10));
}

TEST(RTree, UnderfullLeafIsDissolvedAndTheRootShrinks) {
    RTree tree;
    InsertTwoClusters(tree);
    EXPECT_FALSE(tree.Remove({0, 0, 10, 10}, Data(7)));  // its rectangle is not searched
    EXPECT_FALSE(tree.Remove({0, 0, 100000, 10}, Data(42)));
    ASSERT_TRUE(tree.Remove({100140, 0, 100150, 10}, Data(7)));
    // The right leaf kept three entries: they went back into the left leaf, which became
    // the root.
    EXPECT_EQ(RTreeInspector::Level(tree), 0);
    auto entries = RTreeInspector::Check(tree);
    Ids ids;
    for (auto& e : entries) ids.push_back(e.id);
    EXPECT_EQ(ids, (Ids{1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(tree.Cover(), Rect(20, 0, 100190, 10));
}

TEST(RTree, SearchEdgesTolerancesAndStopping) {
    RTree tree;
    EXPECT_EQ(tree.Cover(), Rect());
    EXPECT_EQ(tree.Search(Rect::Everything(), [](void*) { return true; }), 0);
    InsertTwoClusters(tree);
    tree.Insert({20, 0, 30, 10}, Data(10));  // equal to entry 1
    tree.Insert({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Data(11));

    EXPECT_EQ(Found(tree, {30, 10, 35, 15}), (Ids{1, 10, 11}));  // touching a corner counts
    EXPECT_EQ(Found(tree, {31, 11, 35, 15}), (Ids{11}));
    EXPECT_EQ(FoundNear(tree, {20, 0, 30, 10}, 0), (Ids{1, 10}));
    EXPECT_EQ(FoundNear(tree, {21, 0, 30, 10}, 0), Ids{});
    EXPECT_EQ(FoundNear(tree, {22, 1, 29, 9}, 2), (Ids{1, 10}));
    EXPECT_EQ(FoundNear(tree, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, INT32_MAX), Ids{});
    EXPECT_EQ(FoundNear(tree, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0), (Ids{11}));
    EXPECT_EQ(FoundNear(tree, {-1, -1, 0, 0}, INT32_MAX), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(RTree::NearlyEqual({0, 0, 10, 10}, {3, -3, 7, 13}, 3));
    EXPECT_FALSE(RTree::NearlyEqual({0, 0, 10, 10}, {3, -3, 7, 14}, 3));

    int32_t calls = 0;
    EXPECT_EQ(tree.Search(Rect::Everything(), [&](void*) { return ++calls < 3; }), 3);
    EXPECT_EQ(calls, 3);

    tree.RemoveAll();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.Cover(), Rect());
    EXPECT_EQ(Found(tree, Rect::Everything()), Ids{});
    tree.Insert({1, 2, 3, 4}, Data(1));
    EXPECT_EQ(tree.Cover(), Rect(1, 2, 3, 4));
}

// Serves SQLite's allocations from free lists of power-of-two blocks while it lives. This
// build of SQLite has no lookaside buffers, so every small allocation would otherwise go
// through the sanitizers' malloc, which costs the random run most of its time.
class SqlitePoolAllocator {
public:
    SqlitePoolAllocator() {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &iSaved);
        sqlite3_mem_methods methods = {Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
        EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &methods), SQLITE_OK);
        sqlite3_initialize();
    }
    ~SqlitePoolAllocator() {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &iSaved);
        for (void* chunk : Chunks()) std::free(chunk);
        Chunks().clear();
        for (void*& list : FreeLists()) list = nullptr;
    }

private:
    static constexpr int Classes = 13;  // blocks of 16 bytes to 64 KB
    static constexpr size_t Header = 16;
    static constexpr size_t ChunkSize = 1 << 20;

    static std::vector<void*>& Chunks() {
        static std::vector<void*> chunks;
        return chunks;
    }
    static std::array<void*, Classes>& FreeLists() {
        static std::array<void*, Classes> lists{};
        return lists;
    }
    static size_t BlockSize(int c) { return size_t(16) << c; }
    static int ClassOf(size_t n) {
        int c = 0;
        while (c < Classes && BlockSize(c) < n) ++c;
        return c;
    }

    static void* Malloc(int size) {
        size_t n = size_t(std::max(size, 1));
        int c = ClassOf(n);
        char* block;
        if (c == Classes) {
            block = static_cast<char*>(std::malloc(Header + n));
            if (!block) return nullptr;
        } else if (void*& head = FreeLists()[c]) {
            block = static_cast<char*>(head) - Header;
            head = *static_cast<void**>(head);
        } else {
            static char* next = nullptr;
            static size_t left = 0;
            size_t need = Header + BlockSize(c);
            if (left < need || Chunks().empty()) {
                next = static_cast<char*>(std::malloc(ChunkSize));
                if (!next) return nullptr;
                Chunks().push_back(next);
                left = ChunkSize;
            }
            block = next;
            next += need;
            left -= need;
        }
        *reinterpret_cast<size_t*>(block) = c == Classes ? n : size_t(c) | size_t(1) << 63;
        return block + Header;
    }
    static void Free(void* p) {
        if (!p) return;
        char* block = static_cast<char*>(p) - Header;
        size_t tag = *reinterpret_cast<size_t*>(block);
        if (!(tag >> 63)) return std::free(block);
        void*& head = FreeLists()[tag & 63];
        *static_cast<void**>(p) = head;
        head = p;
    }
    static int Size(void* p) {
        size_t tag = *reinterpret_cast<size_t*>(static_cast<char*>(p) - Header);
        return int(tag >> 63 ? BlockSize(int(tag & 63)) : tag);
    }
    static void* Realloc(void* p, int size) {
        void* q = Malloc(size);
        if (q && p) std::memcpy(q, p, size_t(std::min(Size(p), size)));
        if (q) Free(p);
        return q;
    }
    static int Roundup(int size) {
        int c = ClassOf(size_t(std::max(size, 1)));
        return c == Classes ? size : int(BlockSize(c));
    }
    static int Init(void*) { return SQLITE_OK; }
    static void Shutdown(void*) {}

    sqlite3_mem_methods iSaved{};
};

// SQLite's R*Tree over the same rectangles, in a memory database.
class SqliteRTree {
public:
    SqliteRTree() {
        EXPECT_EQ(sqlite3_open(":memory:", &iDb), SQLITE_OK);
        // Small pages make small nodes, which are quick to allocate under the sanitizers.
        Exec("PRAGMA page_size = 512");
        Exec("PRAGMA journal_mode = OFF");
        Exec("CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY)");
        iInsert = Prepare("INSERT INTO boxes VALUES (?1, ?2, ?3, ?4, ?5)");
        iDelete = Prepare("DELETE FROM boxes WHERE id = ?1");
        iSelect = Prepare("SELECT id FROM boxes WHERE maxX >= ?1 AND minX <= ?3 AND maxY >= ?2 AND minY <= ?4");
    }
    ~SqliteRTree() {
        for (sqlite3_stmt* s : {iInsert, iDelete, iSelect}) sqlite3_finalize(s);
        sqlite3_close(iDb);
    }
    void Insert(uintptr_t id, const Rect& r) {
        Bind(iInsert, {int64_t(id), r.minX, r.maxX, r.minY, r.maxY});
        EXPECT_EQ(sqlite3_step(iInsert), SQLITE_DONE) << sqlite3_errmsg(iDb);
    }
    void Delete(uintptr_t id) {
        Bind(iDelete, {int64_t(id)});
        EXPECT_EQ(sqlite3_step(iDelete), SQLITE_DONE);
    }
    void Clear() { Exec("DELETE FROM boxes"); }
    void Find(const Rect& r, Ids& ids) {
        Bind(iSelect, {r.minX, r.minY, r.maxX, r.maxY});
        ids.clear();
        while (sqlite3_step(iSelect) == SQLITE_ROW) ids.push_back(uintptr_t(sqlite3_column_int64(iSelect, 0)));
        std::sort(ids.begin(), ids.end());
    }

private:
    void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(iDb, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(iDb, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(iDb);
        return s;
    }
    static void Bind(sqlite3_stmt* s, std::initializer_list<int64_t> values) {
        sqlite3_reset(s);
        int i = 1;
        for (int64_t v : values) sqlite3_bind_int64(s, i++, v);
    }

    SqlitePoolAllocator iAllocator;
    sqlite3* iDb = nullptr;
    sqlite3_stmt* iInsert = nullptr;
    sqlite3_stmt* iDelete = nullptr;
    sqlite3_stmt* iSelect = nullptr;
};

// Rectangles of many shapes: mostly small ones in a busy region, some on a coarse grid
// (equal and touching edges are common there), some reaching the ends of the int32 range.
Rect RandomRect(std::mt19937_64& random) {
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    switch (uniform(0, 49)) {
        case 0: {
            int32_t x = int32_t(uniform(INT32_MIN, INT32_MAX)), y = int32_t(uniform(INT32_MIN, INT32_MAX));
            return {x, y, int32_t(uniform(x, INT32_MAX)), int32_t(uniform(y, INT32_MAX))};
        }
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            int32_t x = int32_t(uniform(-10, 10)) * 100000, y = int32_t(uniform(-10, 10)) * 100000;
            return {x, y, x + int32_t(uniform(0, 3)) * 100000, y + int32_t(uniform(0, 3)) * 100000};
        }
        default: {
            int32_t x = int32_t(uniform(-1000000, 1000000)), y = int32_t(uniform(-1000000, 1000000));
            return {x, y, x + int32_t(uniform(0, 30000)), y + int32_t(uniform(0, 30000))};
        }
    }
}

TEST(RTree, AgreesWithAScanAndWithSqliteOverARandomRun) {
    std::mt19937_64 random(20240611);
    RTree tree;
    SqliteRTree sqlite;
    std::vector<RTreeInspector::Entry> all(1);  // by id; id 0 unused
    std::vector<uintptr_t> live;
    std::vector<Rect> liveRect;  // the rectangles of `live`, for quick scans
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };

    std::vector<bool> isLive(1);
    auto checkAll = [&] {
        auto entries = RTreeInspector::Check(tree);
        ASSERT_EQ(entries.size(), live.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            uintptr_t id = entries[i].id;
            ASSERT_TRUE(id < isLive.size() && isLive[id] && (i == 0 || entries[i - 1].id < id));
            ASSERT_EQ(entries[i].rect, all[id].rect);
        }
    };

    const int operations = 100000;
    size_t searches = 0, hitsSeen = 0;
    Ids expected, found;
    for (int op = 0; op < operations; ++op) {
        int kind = int(pick(10));
        if (op == operations / 3) {
            tree.RemoveAll();
            sqlite.Clear();
            live.clear();
            liveRect.clear();
            std::fill(isLive.begin(), isLive.end(), false);
        } else if (kind < 4 || live.empty()) {
            uintptr_t id = all.size();
            Rect r = RandomRect(random);
            all.push_back({id, r});
            live.push_back(id);
            liveRect.push_back(r);
            isLive.push_back(true);
            tree.Insert(r, Data(id));
            sqlite.Insert(id, r);
        } else if (kind < 7) {
            if (pick(8) == 0) {  // an entry that is no longer there
                uintptr_t id = pick(all.size());
                if (!isLive[id]) {
                    ASSERT_FALSE(tree.Remove(all[id].rect, Data(id)));
                }
                continue;
            }
            size_t i = pick(live.size());
            uintptr_t id = live[i];
            live[i] = live.back();
            live.pop_back();
            liveRect[i] = liveRect.back();
            liveRect.pop_back();
            isLive[id] = false;
            ASSERT_TRUE(tree.Remove(all[id].rect, Data(id)));
            sqlite.Delete(id);
        } else {
            Rect q = RandomRect(random);
            if (kind == 9 && !live.empty()) q = all[live[pick(live.size())]].rect;  // exact edges
            expected.clear();
            for (size_t i = 0; i < live.size(); ++i) {
                const Rect& r = liveRect[i];
                if (r.minX <= q.maxX && q.minX <= r.maxX && r.minY <= q.maxY && q.minY <= r.maxY)
                    expected.push_back(live[i]);
            }
            std::sort(expected.begin(), expected.end());
            Collect(tree, q, -1, found);
            ASSERT_EQ(found, expected) << "operation " << op;
            sqlite.Find(q, found);
            ASSERT_EQ(found, expected) << "operation " << op;
            ++searches;
            hitsSeen += expected.size();

            if (kind == 8) {
                int32_t tolerance = int32_t(pick(20) == 0 ? pick(size_t(INT32_MAX)) : pick(50000));
                expected.clear();
                for (size_t i = 0; i < live.size(); ++i)
                    if (RTree::NearlyEqual(liveRect[i], q, tolerance)) expected.push_back(live[i]);
                std::sort(expected.begin(), expected.end());
                Collect(tree, q, tolerance, found);
                ASSERT_EQ(found, expected) << "operation " << op;
            }
        }
        RTreeInspector::CheckRoot(tree);
        if (HasFatalFailure()) return;
        if (op % 512 == 0) checkAll();
        if (HasFatalFailure()) return;
    }
    checkAll();
    EXPECT_GT(live.size(), 5000u);
    EXPECT_GT(hitsSeen, searches);  // the searches were not all empty
    Rect cover = tree.Cover();
    for (uintptr_t id : live) EXPECT_TRUE(cover.Contains(all[id].rect));
}

}  // namespace
}  // namespace OrvalisCore
