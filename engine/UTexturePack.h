#pragma once
// The texture pages of one bundle: 512 x 512 textures into which the tiles of
// its sprites are packed, a page created whenever no existing page has room,
// and the pages (texels included) written to and read from the bundle file.

#include "engine/URectAllocator.h"
#include "platform/SoftDevice.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class TWriter;
class TReader;

struct TTexturePage {
    std::shared_ptr<SoftTexture> Texture; // one level, 512 x 512
    std::unique_ptr<TRectAllocator> Allocator;
};

class TTexturePack {
public:
    static constexpr int PageSize = 512;

    // The pages in creation order; a page is named by its index.
    std::vector<TTexturePage> Pages;
    // New pages made for allocation live in system memory instead of the managed pool.
    bool SystemMemory = false;

    explicit TTexturePack(bool SystemMemory);
    ~TTexturePack();
    TTexturePack(const TTexturePack&) = delete;
    TTexturePack& operator=(const TTexturePack&) = delete;

    bool GetSystemMemory() const { return SystemMemory; }
    int PageCount() const { return static_cast<int>(Pages.size()); }

    // A8R8G8B8 with 32-bit textures, else A1R5G5B5 (from the global device).
    static PixelFormat PageFormat();

    // Finds room for a W x H rectangle (each at most 512), on a new page if need be.
    void Allocate(int W, int H, TRect& TexRect, int& Page);
    // Hands the rectangle back to that page's allocator.
    void Release(const TRect& Rect, int Page);

    std::shared_ptr<SoftTexture> GetTexture(int Page) const;
    int GetTextureWidth() const { return PageSize; }
    int GetTextureHeight() const { return PageSize; }

    // Releases every page; the list is left empty.
    void Clear();

    // Page count, then for each page its allocator and its texels.
    void SaveToWriter(TWriter& Writer) const;
    // Replaces the pages by those stored. A page whose stored pitch differs
    // from that of the texture made for it fails with
    // "TTexturePack.ReadTexture failed!". Takes no lock: it fills a pack that
    // no frame can see yet (the sprite pool's loading swaps it in).
    void LoadFromReader(TReader& Reader);
    // One page's texels: the lock's pitch, then 512 rows of pitch bytes.
    void WriteTexture(TWriter& Writer, int Page) const;
    void ReadTexture(TReader& Reader, int Page);

private:
    std::shared_ptr<SoftTexture> NewTexture(MemoryPool pool) const;
};
