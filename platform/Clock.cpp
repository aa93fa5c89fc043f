/*
 * Reads time from the steady clock, except that ticks come from a replacement source while one is
 * set.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace Clock {
namespace {
std::function<uint32_t()>& Source() {
    static std::function<uint32_t()> source;
    return source;
}
} // namespace

uint32_t TickCount() {
    if (auto& s = Source())
        return s();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits, so unsigned differences survive a wrap: from 4294967290 to 5
    // is 11 ms.
    return static_cast<uint32_t>(ms.count());
}

void SetTickSource(std::function<uint32_t()> source) {
    Source() = std::move(source);
}

uint64_t HighResolutionCounter() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace Clock
