// Releases of drawing objects asked for off the drawing thread wait for it.
#include "platform/DrawingRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Orvix::Platform::DrawingReleases;

// What a stand-in release saw: which object, on which thread.
struct Log {
    // Free may run on whichever thread releases, so each entry is added under this lock.
    std::mutex lock;
    std::vector<std::pair<int, std::thread::id>> freed;
};

struct Object {
    Log* log;
    int id;
    int status = DrawingReleases::kOk;
};

int Free(void* object) {
    auto* o = static_cast<Object*>(object);
    const std::lock_guard<std::mutex> hold(o->log->lock);
    o->log->freed.emplace_back(o->id, std::this_thread::get_id());
    return o->status;
}

// The join comes before the return, so the call has finished and status can be read without a
// lock. The -1 is overwritten by whatever the call returns.
int FreeOnAnotherThread(DrawingReleases& releases, Object& object) {
    int status = -1;
    std::thread([&] { status = releases.Free(&Free, &object); }).join();
    return status;
}

TEST(DrawingRelease, BeforeAnyThreadDrawsAReleaseIsCarriedOutAtOnce) {
    DrawingReleases releases;
    Log log;
    Object object{&log, 1, 7};
    // With no drawing thread yet there is nothing to wait for: the release runs on the calling
    // thread and does not count as deferred.
    EXPECT_EQ(FreeOnAnotherThread(releases, object), 7);  // the release's own status
    ASSERT_EQ(log.freed.size(), 1U);
    EXPECT_EQ(releases.Pending(), 0U);
    EXPECT_EQ(releases.Deferred(), 0U);
}

TEST(DrawingRelease, OtherThreadsReleasesWaitForTheDrawingThreadAndKeepTheirOrder) {
    DrawingReleases releases;
    Log log;
    releases.BeforeDrawing();
    Object first{&log, 1, 7};
    Object second{&log, 2};
    // The object's own status is 7, but the caller gets kOk because the release has not run yet.
    EXPECT_EQ(FreeOnAnotherThread(releases, first), DrawingReleases::kOk);
    EXPECT_EQ(FreeOnAnotherThread(releases, second), DrawingReleases::kOk);
    EXPECT_TRUE(log.freed.empty());
    EXPECT_EQ(releases.Pending(), 2U);

    // The drawing thread's own release comes after those that waited.
    Object own{&log, 3, 5};
    // Free on the drawing thread first carries out 1 and 2, then 3, and returns the 5 of its own
    // object.
    EXPECT_EQ(releases.Free(&Free, &own), 5);
    const std::vector<std::pair<int, std::thread::id>> expected = {{1, std::this_thread::get_id()},
                                                                   {2, std::this_thread::get_id()},
                                                                   {3, std::this_thread::get_id()}};
    EXPECT_EQ(log.freed, expected);
    EXPECT_EQ(releases.Pending(), 0U);
    // Pending falls back to 0 once the queue is emptied, while Deferred keeps the total of
    // releases that had to wait.
    EXPECT_EQ(releases.Deferred(), 2U);
}

TEST(DrawingRelease, TheNextDrawingCarriesOutWhatWaited) {
    DrawingReleases releases;
    Log log;
    releases.BeforeDrawing();
    Object object{&log, 1};
    FreeOnAnotherThread(releases, object);
    // The same thread draws again, and this call alone empties the queue, with no Free from the
    // drawing thread.
    releases.BeforeDrawing();
    ASSERT_EQ(log.freed.size(), 1U);
    EXPECT_EQ(log.freed[0].second, std::this_thread::get_id());
    EXPECT_EQ(releases.Pending(), 0U);
}

// The thread that last drew is the drawing thread: the one before it now waits too.
TEST(DrawingRelease, AnotherThreadThatDrawsTakesOver) {
    DrawingReleases releases;
    Log log;
    releases.BeforeDrawing();
    // This thread has ended once join returns, yet it remains the drawing thread, so the release
    // below is queued.
    std::thread([&] { releases.BeforeDrawing(); }).join();
    Object object{&log, 1};
    EXPECT_EQ(releases.Free(&Free, &object), DrawingReleases::kOk);
    EXPECT_TRUE(log.freed.empty());
    EXPECT_EQ(releases.Pending(), 1U);
}

// Many threads releasing while the drawing thread draws: each object freed once, all on it.
TEST(DrawingRelease, ConcurrentReleasesAreEachCarriedOutOnceOnTheDrawingThread) {
    DrawingReleases releases;
    Log log;
    releases.BeforeDrawing();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Filled completely before any thread starts, because the threads take pointers into it and
    // growth would move the objects. Each id equals its index.
    std::vector<Object> objects;
    for (int i = 0; i < kThreads * kEach; ++i) {
        objects.push_back({&log, i});
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread has its own block of 500: thread 2 at i = 10 releases object 1010,
                // so no object is released twice by the test itself.
                releases.Free(&Free, &objects[static_cast<std::size_t>(t * kEach + i)]);
            }
        });
    }
    // These draws overlap with the releasing threads, so the queue is emptied while others are
    // adding to it.
    for (int i = 0; i < 200; ++i) {
        releases.BeforeDrawing();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // After the joins nothing more can be queued, so this last draw carries out whatever the loop
    // above missed.
    releases.BeforeDrawing();
    ASSERT_EQ(log.freed.size(), objects.size());
    std::vector<int> seen(objects.size(), 0);
    for (const auto& [id, thread] : log.freed) {
        ++seen[static_cast<std::size_t>(id)];
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    // Counting the ones catches both errors: an object never freed leaves a 0 and one freed twice
    // leaves a 2, and either makes the count less than 2000.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(objects.size()));
}

}  // namespace
