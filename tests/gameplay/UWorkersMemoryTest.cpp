// A worker through an hour of play at a fixed frame time: fetching,
// carrying, resting, wandering and eating over and over. Its shadow and its
// walks add keys every frame; the keys it has passed must be freed, so its
// key lists and the heap stay bounded.

#include "tests/TestSupport.h"
#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UWorkers.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using sitetest::Stage;
using sitetest::StandInAmbulance;
using sitetest::StandInBrick;
using sitetest::StandInHawker;
using sitetest::StandInScreen;

TEST(WorkerMemory, StaysBoundedThroughAnHourOfFrames) {
    Stage stage(31);
    Stage::SetRoot("CollapseProb", "0");
    Stage::SetRoot("MinTireTime", "10");
    Stage::SetRoot("MaxTireTime", "20");
    StandInScreen screen;
    StandInHawker hawker(450, 575);
    StandInAmbulance ambulance;
    screen.Hawker = &hawker;
    screen.Ambulance = &ambulance;
    StandInBrick brick(2, 420, 590);
    TWorker w(&screen);
    w.Enter();

    // 20 frames a second: 72,000 frames, quick also under the sanitizers.
    const double frameTime = 0.05;
    UUtils::SetFrameTime(frameTime);
    const int minute = static_cast<int>(60 / frameTime);
    size_t heapAfterWarmUp = 0;
    size_t mostKeys = 0;
    int orders = 0;
    int carried = 0;
    for (int frame = 0; frame < 60 * minute; ++frame) {
        // The game screen's orders, roughly: food or a stroll when tired,
        // else the brick that lies there again after each delivery.
        if (brick.State == 5 && w.GetState() != 7) {
            ++carried;
            brick.State = 3;
        }
        if (w.GetState() == 3) {
            ++orders;
            if (w.IsTired()) {
                if (orders % 2 == 0)
                    w.GoEat();
                if (w.GetState() == 3)
                    w.Wander();
            } else if (orders % 4 == 0) {
                w.Rest();
            } else {
                w.FetchBrick(&brick);
            }
        }
        w.Draw();
        mostKeys = std::max(mostKeys, w.GetKeys().size() + w.Shadow->GetKeys().size());
        if (frame == 5 * minute)
            heapAfterWarmUp = HeapInUse();
    }
    EXPECT_GT(orders, 200);
    EXPECT_GT(carried, 50);
    EXPECT_GT(hawker.Done, 10);
    EXPECT_LT(mostKeys, 200u);
    // 55 minutes at 20 frames a second would keep some 66,000 passed shadow
    // keys alone if they were not freed.
    const size_t heapAtEnd = HeapInUse();
    EXPECT_LT(heapAtEnd, heapAfterWarmUp + 256 * 1024)
        << "grew by " << (heapAtEnd - heapAfterWarmUp) / 1024 << " KiB";
}

} // namespace
