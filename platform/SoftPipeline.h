#pragma once
// What the software device's sources (platform/SoftDevice*.cpp) share: a
// vertex on the screen grid, and the pipeline the render and stage states
// make, which picks the span loops of platform/SoftSpans.h.

#include "platform/SoftDevice.h"
#include "platform/SoftSpans.h"

#include <array>
#include <cstdint>

struct SoftDevice::RasterVertex {
    int64_t x, y;   // screen position in 1/256 pixel
    uint32_t color; // ARGB
    double u, v;    // texture position in texels
};

struct SoftDevice::Pipeline {
    const SoftTexture* tex = nullptr;
    bool tex16 = false;
    bool identity = false;    // the stage result is the texel itself
    bool constSource = false; // the stage result is one colour for every pixel
    bool needTex = false;
    bool needDif = false;                                         // diffuse varies per pixel and is used
    bool generic = false;                                         // a combination no combine loop serves
    bool skip = false;                                            // the draw cannot change any pixel
    int colorKind = SoftSpans::KTex, alphaKind = SoftSpans::KTex; // where no generic
    SoftSpans::CombineFn combine = nullptr;
    bool constCombine = false; // CombineConst with factors serves
    SoftSpans::CombineFactors factors;
    uint32_t difConst = 0;
    uint32_t constRgb = 0;
    uint32_t constA = 0;
    int blendKind = SoftSpans::BOff;
    bool alphaTest = false;
    // The blend kind and alpha test as the states set them, before a constant
    // source chose for its colour (a point list chooses per point).
    int statesBlendKind = SoftSpans::BOff;
    bool statesAlphaTest = false;
    SoftSpans::BlendFn blend = nullptr;
    SoftSpans::BlendInfo info{};
    std::array<uint8_t, 256> pass{};
    // Stage states for the generic per-pixel path.
    TextureOp colorOp{}, alphaOp{};
    TextureArg colorArg1{}, colorArg2{}, alphaArg1{}, alphaArg2{};
};

// For a source of the one colour s on every pixel: the cheapest blend kind
// that gives the pixels blend kind bk gives (BOff where an opaque colour
// replaces them); false where they stay as they are.
inline bool BlendForColour(int& bk, uint32_t s) {
    using namespace SoftSpans;
    const uint32_t a = s >> 24, rgb = s & 0x00FFFFFFu;
    if (bk == BAlpha && a == 255)
        bk = BOff;
    return !((bk == BAlpha && a == 0) || ((bk == BAdd || bk == BDarken) && rgb == 0));
}

// What a pipeline is made from: the states, the texture (its format too: a
// texture may come again at the address of a freed one) and the diffuse key.
struct PipelineKey {
    std::array<uint32_t, static_cast<int>(RenderState::Count)> renderStates{};
    std::array<uint32_t, static_cast<int>(StageState::Count)> stageStates{};
    const SoftTexture* texture = nullptr;
    PixelFormat format = PixelFormat::Unknown;
    uint32_t diffuse = 0; // when constant
    bool constantDiffuse = false;
    bool operator==(const PipelineKey&) const = default;
};

struct SoftDevice::PipelineSlot {
    Pipeline pipeline;
    PipelineKey key;
    bool used = false;
};
