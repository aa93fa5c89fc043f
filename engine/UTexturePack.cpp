/*
 * Packs rectangles into square texture pages and streams those pages in binary form. A page pairs
 * a texture with the allocator that tracks its space, and callers hold a rectangle together with a
 * page index, so indices must stay stable while rectangles are in use. Saving locks a texture and
 * copies its raw rows; loading rebuilds the allocator first and the texels second, in the order
 * they were saved. The global device must exist before a page is created.
 */
#include "engine/UTexturePack.h"

#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"

namespace {

SoftDevice& Device() {
    TOLVANE_ASSERT(UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->Device);
    return *UD3DDevice::D3DDevice->Device;
}

// Locks the whole of level 0.
void LockWhole(SoftTexture& texture, LockedRect& locked) {
    TOLVANE_ASSERT(UUtils::D3DCheck(texture.LockRect(0, locked, nullptr, 0)));
}

} // namespace

TTexturePack::TTexturePack(bool SystemMemory) : SystemMemory(SystemMemory) {}

TTexturePack::~TTexturePack() {
    Clear();
}

PixelFormat TTexturePack::PageFormat() {
    TOLVANE_ASSERT(UD3DDevice::D3DDevice);
    return UD3DDevice::D3DDevice->Use32BitTextures ? PixelFormat::A8R8G8B8 : PixelFormat::A1R5G5B5;
}

std::shared_ptr<SoftTexture> TTexturePack::NewTexture(MemoryPool pool) const {
    std::shared_ptr<SoftTexture> texture;
    TOLVANE_ASSERT(
        UUtils::D3DCheck(Device().CreateTexture(PageSize, PageSize, 1, 0, PageFormat(), pool, texture)));
    return texture;
}

void TTexturePack::Allocate(int W, int H, TRect& TexRect, int& Page) {
    TOLVANE_ASSERT(W >= 0 && H >= 0 && W <= PageSize && H <= PageSize);
    for (size_t i = 0; i < Pages.size(); ++i)
        if (Pages[i].Allocator->Allocate(W, H, TexRect)) {
            Page = static_cast<int>(i);
            return;
        }
    // The page is completed in a local and appended last, so a failure on the way leaves Pages as
    // it was.
    TTexturePage page;
    page.Texture = NewTexture(SystemMemory ? MemoryPool::SystemMemory : MemoryPool::Managed);
    page.Allocator = TRectAllocator::CreateDefault(PageSize, PageSize);
    TOLVANE_ASSERT(page.Allocator->Allocate(W, H, TexRect));
    Pages.push_back(std::move(page));
    Page = static_cast<int>(Pages.size()) - 1;
}

void TTexturePack::Release(const TRect& Rect, int Page) {
    // The page stays in the list even when its last rectangle goes, which keeps later indices
    // valid.
    TOLVANE_ASSERT(Page >= 0 && Page < PageCount());
    Pages[static_cast<size_t>(Page)].Allocator->Release(Rect);
}

std::shared_ptr<SoftTexture> TTexturePack::GetTexture(int Page) const {
    TOLVANE_ASSERT(Page >= 0 && Page < PageCount());
    return Pages[static_cast<size_t>(Page)].Texture;
}

void TTexturePack::Clear() {
    Pages.clear();
}

void TTexturePack::WriteTexture(TWriter& Writer, int Page) const {
    SoftTexture& texture = *GetTexture(Page);
    LockedRect locked;
    LockWhole(texture, locked);
    // Declared after the lock succeeds, so the texture is unlocked even when the writer raises.
    const UUtils::TextureUnlock unlock(texture);
    Writer.WriteInteger(locked.Pitch);
    const auto* bits = static_cast<const uint8_t*>(locked.Bits);
    for (int y = 0; y < PageSize; ++y)
        Writer.Write(bits + static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch),
                     static_cast<size_t>(locked.Pitch));
}

void TTexturePack::ReadTexture(TReader& Reader, int Page) {
    TOLVANE_ASSERT(Page >= 0 && Page < PageCount());
    TTexturePage& page = Pages[static_cast<size_t>(Page)];
    // Drops this page's reference first, so the old texture need not coexist with its replacement
    // unless someone else holds it.
    page.Texture.reset();
    page.Texture = NewTexture(MemoryPool::Managed);
    LockedRect locked;
    LockWhole(*page.Texture, locked);
    const UUtils::TextureUnlock unlock(*page.Texture);
    // The rows are copied raw, so equal pitch is required: a different row size would shift every
    // row after the first.
    if (Reader.ReadInteger() != locked.Pitch)
        UUtils::RaiseError("TTexturePack.ReadTexture failed!");
    Reader.Read(locked.Bits, static_cast<size_t>(PageSize) * static_cast<size_t>(locked.Pitch));
}

void TTexturePack::LoadFromReader(TReader& Reader) {
    Clear();
    const int32_t n = Reader.ReadInteger();
    if (n < 0)
        UValueStream::InvalidValue();
    // Pages are added as they are read, so a count from bad data allocates nothing ahead.
    for (int32_t i = 0; i < n; ++i) {
        TTexturePage page;
        page.Allocator = TRectAllocator::CreateFromReader(Reader);
        if (page.Allocator->Width != PageSize || page.Allocator->Height != PageSize)
            UValueStream::InvalidValue();
        // Appended before its texels are read because ReadTexture finds the page by index; after
        // Clear, index i is the one just added.
        Pages.push_back(std::move(page));
        ReadTexture(Reader, i);
    }
}

void TTexturePack::SaveToWriter(TWriter& Writer) const {
    Writer.WriteInteger(PageCount());
    for (int i = 0; i < PageCount(); ++i) {
        Pages[static_cast<size_t>(i)].Allocator->SaveToWriter(Writer);
        WriteTexture(Writer, i);
    }
}
