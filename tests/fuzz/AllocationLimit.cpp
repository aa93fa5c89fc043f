// The replay program refuses any single allocation above 2 GiB, as libFuzzer
// does by default (-malloc_limit_mb follows -rss_limit_mb, 2048): an input
// whose few bytes make the game ask for gigabytes fails here too instead of
// passing where memory is plentiful. Allocations through operator new throw
// std::bad_alloc, which escapes the target; one through SDL's allocator, and
// under AddressSanitizer any other malloc of that size, ends the program with
// a report.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t Limit = std::size_t{2} << 30;

void* Refuse(std::size_t size) {
    std::fprintf(stderr, "AllocationLimit: an allocation of %zu bytes\n", size);
    std::abort();
}

void* LimitedMalloc(std::size_t size) {
    return size > Limit ? Refuse(size) : std::malloc(size);
}
void* LimitedCalloc(std::size_t count, std::size_t size) {
    return size != 0 && count > Limit / size ? Refuse(count * size) : std::calloc(count, size);
}
void* LimitedRealloc(void* p, std::size_t size) {
    return size > Limit ? Refuse(size) : std::realloc(p, size);
}

const int SdlLimited = SDL_SetMemoryFunctions(LimitedMalloc, LimitedCalloc, LimitedRealloc, std::free);

} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, std::size_t size) {
    if (size > Limit)
        Refuse(size);
}
void OnFree(const volatile void*) {}
const int HooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
} // namespace
#endif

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
