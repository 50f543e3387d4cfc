#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FrameworkFixture.h"
#include "base/Result.h"
#include "framework/api/Framework.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Records the changes it hears as letters: v view, m main data, d dynamic data; throws
// the code set, when one is, from OnMainDataChange.
struct TRecorder : MFrameworkObserver {
    std::string heard;
    uint32_t throwCode = 0;
    const TNavigatorTurn* second = reinterpret_cast<const TNavigatorTurn*>(1);
    int32_t state = -1;

    void OnViewChange() override { heard += 'v'; }
    void OnMainDataChange() override {
        heard += 'm';
        if (throwCode) throw Result(throwCode);
    }
    void OnDynamicDataChange() override { heard += 'd'; }
    void OnTurn(const TNavigatorTurn&, const TNavigatorTurn* aSecond, const TNavigatorTurn*, double, double) override {
        second = aSecond;
    }
    void OnNavigationState(int32_t aState) override { state = aState; }
};

struct FrameworkObservers : FrameworkOverTestMap {};

}  // namespace

TEST_F(FrameworkObservers, EachLiveObserverToldOnceInOrder) {
    auto first = std::make_shared<TRecorder>();
    auto gone = std::make_shared<TRecorder>();
    auto last = std::make_shared<TRecorder>();
    framework->AddObserver(first);
    framework->AddObserver(first);  // once only
    framework->AddObserver(gone);
    framework->AddObserver(last);
    gone.reset();  // expired before the walk: dropped, and the one after it still told

    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(first->heard, "mv");
    EXPECT_EQ(last->heard, "mv");

    // Removed, and an expired one that is added changes nothing.
    framework->RemoveObserver(first);
    framework->AddObserver(std::weak_ptr<MFrameworkObserver>());
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(first->heard, "mv");
    EXPECT_EQ(last->heard, "mvmv");
}

// An observer removed while others are told is not told after its removal, though it is
// still alive; one that removes itself is told no further either.
TEST_F(FrameworkObservers, ObserverRemovedDuringTheWalkIsNotToldAgain) {
    struct TRemover : TRecorder {
        Framework* framework = nullptr;
        std::vector<std::weak_ptr<MFrameworkObserver>> removed;
        void OnMainDataChange() override {
            TRecorder::OnMainDataChange();
            for (const auto& observer : removed) framework->RemoveObserver(observer);
        }
    };
    auto remover = std::make_shared<TRemover>();
    auto later = std::make_shared<TRecorder>();
    auto kept = std::make_shared<TRecorder>();
    remover->framework = framework.get();
    remover->removed = {later, remover};
    framework->AddObserver(remover);
    framework->AddObserver(later);
    framework->AddObserver(kept);
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(remover->heard, "m");
    EXPECT_EQ(later->heard, "");
    EXPECT_EQ(kept->heard, "mv");
}

TEST_F(FrameworkObservers, ThrowingObserverEndsTheWalkWithItsCode) {
    auto thrower = std::make_shared<TRecorder>();
    auto later = std::make_shared<TRecorder>();
    thrower->throwCode = 33;
    framework->AddObserver(thrower);
    framework->AddObserver(later);
    EXPECT_EQ(framework->CreateWritableMap(0, String()), 33u);
    EXPECT_EQ(thrower->heard, "m");
    EXPECT_EQ(later->heard, "");
}

TEST_F(FrameworkObservers, NavigatorReportsKeptAndPassedOn) {
    auto observer = std::make_shared<TRecorder>();
    framework->AddObserver(observer);
    TNavigatorTurn first;
    first.distance = 120;
    TNavigatorTurn second;
    second.distance = 40;
    framework->OnTurn(first, &second, &second, 1000, 60);
    EXPECT_EQ(framework->SecondTurn().distance, 40);
    // No second turn: the copy is a default turn, the observers get the null pointer.
    framework->OnTurn(first, nullptr, nullptr, 1000, 60);
    EXPECT_EQ(observer->second, nullptr);
    EXPECT_EQ(framework->FirstTurn().distance, 120);
    EXPECT_EQ(framework->SecondTurn().distance, TNavigatorTurn().distance);
    EXPECT_EQ(framework->UncombinedFirstTurn().distance, TNavigatorTurn().distance);

    framework->OnNavigationState(3);
    EXPECT_EQ(framework->NavigationState(), 3);
    EXPECT_EQ(observer->state, 3);
}

TEST_F(FrameworkObservers, DataChangeResetsNavigationReports) {
    TNavigatorTurn first;
    first.distance = 120;
    framework->OnTurn(first, &first, &first, 10, 1);
    framework->OnNavigationState(2);
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(framework->FirstTurn().distance, TNavigatorTurn().distance);
    EXPECT_EQ(framework->SecondTurn().distance, TNavigatorTurn().distance);
    EXPECT_EQ(framework->NavigationState(), 0);
    EXPECT_EQ(framework->DrawnState(), 0);
}
