#pragma once
#include <cstdint>
#include <functional>

namespace Clock {

// Milliseconds from the monotonic clock as an unsigned 32-bit number that wraps
// after about 49.7 days, like the system tick count the game was made for.
uint32_t TickCount();

// Replaces the tick source (tests); an empty function restores the real clock.
void SetTickSource(std::function<uint32_t()> source);

// A high-resolution counter, used to seed the random generator.
uint64_t HighResolutionCounter();

// Sleeps for the given number of milliseconds.
void SleepMs(uint32_t ms);

} // namespace Clock
