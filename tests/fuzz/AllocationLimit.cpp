// The replay program refuses any single allocation above 2 GiB, as libFuzzer
// does by default (-malloc_limit_mb follows -rss_limit_mb, 2048): an input
// whose few bytes make the game ask for gigabytes fails here too, with
// std::bad_alloc escaping its target, instead of passing where memory is
// plentiful.
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t Limit = std::size_t{2} << 30;
}

void* operator new(std::size_t size) {
    if (size > Limit)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
