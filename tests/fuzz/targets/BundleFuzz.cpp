// A texture bundle as the game reads it from the data folder. Bit 0 of the
// first byte chooses 32-bit texture pages; with bit 1 set the rest is the
// bundle file as it is, else it is the bundle's content, compressed here into
// its zlib stream (so that mutations reach the values behind the checksum).
#include "FuzzTarget.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "platform/Error.h"
#include "platform/FileIO.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// The data folder in the scratch folder, a windowless device and a pool, made
// once for the process.
struct BundleWorld {
    BundleWorld() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        const std::string data = FuzzSupport::ScratchDir() + "/data";
        FileIO::MakeDirectories(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\"/>");
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        UD3DDevice::D3DDevice->Device->BeginScene();
        USpritePool::CreateSpritePool();
    }
    ~BundleWorld() {
        USpritePool::FreeSpritePool();
        UD3DDevice::D3DDevice->Device->EndScene();
        UD3DDevice::FreeD3DDevice();
        UD3DDevice::D3DDevice = nullptr;
    }
    BundleWorld(const BundleWorld&) = delete;
    BundleWorld& operator=(const BundleWorld&) = delete;
};

std::string Compressed(std::string_view content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), 1) != Z_OK)
        std::abort();
    out.resize(size);
    return out;
}

} // namespace

TOLVANE_FUZZ_TARGET(Bundle) {
    if (Size < 1)
        return 0;
    static const BundleWorld world;
    UD3DDevice::D3DDevice->Use32BitTextures = (Data[0] & 1) != 0;
    const std::string_view rest = FuzzSupport::Bytes(Data + 1, Size - 1);
    FileIO::WriteFileAtomic(USpritePool::BundleFileName("base"),
                            (Data[0] & 2) ? std::string(rest) : Compressed(rest));
    try {
        USpritePool::SpritePool->LoadBundle("base", false);
        if (TSequence* s = USpritePool::SpritePool->FindSequence("ui/a"))
            s->GetSprite(0)->Draw(1, 2);
    } catch (const EError&) {
    }
    USpritePool::SpritePool->Clear();
    return 0;
}
