#pragma once
// A windowless software device of the given size with the game's pixel
// projection (one unit a pixel, y down), for the device's own tests.

#include "platform/SoftDevice.h"

#include <memory>

inline void SetPixelProjection(SoftDevice& dev, int w, int h) {
    dev.SetViewport(Viewport{0, 0, w, h, 0, 0});
    Matrix4 p;
    p.M[0][0] = 2.0f / static_cast<float>(w);
    p.M[1][1] = -2.0f / static_cast<float>(h);
    p.M[2][2] = 1;
    p.M[3][0] = -1;
    p.M[3][1] = 1;
    p.M[3][3] = 1;
    dev.SetTransform(TransformKind::Projection, p);
}

// Null when the device cannot be made.
inline std::unique_ptr<SoftDevice> MakePixelDevice(int w, int h) {
    SoftAdapter::SetSettings(SoftAdapter::Settings{});
    std::unique_ptr<SoftAdapter> adapter = SoftAdapter::Create();
    PresentParams pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = PixelFormat::X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.Swap = SwapEffect::Copy;
    pp.Windowed = true;
    std::unique_ptr<SoftDevice> dev;
    if (!adapter || adapter->CreateDevice(nullptr, 0, pp, dev) != SoftResult::Ok)
        return nullptr;
    SetPixelProjection(*dev, w, h);
    return dev;
}

// The same in a scene, drawing quads of either winding, unlit; null when the
// device cannot be made or the scene begun.
inline std::unique_ptr<SoftDevice> MakePixelScene(int w, int h) {
    std::unique_ptr<SoftDevice> dev = MakePixelDevice(w, h);
    if (!dev || dev->BeginScene() != SoftResult::Ok)
        return nullptr;
    dev->SetRenderState(RenderState::CullMode, CullMode::None);
    dev->SetRenderState(RenderState::Lighting, 0u);
    return dev;
}
