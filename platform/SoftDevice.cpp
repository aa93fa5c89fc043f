// The software device's textures, life cycle and states, the pipeline the
// states make, and the adapter. The drawing is in SoftDeviceRaster.cpp, the
// span loops in SoftSpans.cpp.

#include "platform/SoftDevice.h"

#include "platform/Presenter.h"
#include "platform/SoftPipeline.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

using namespace SoftSpans;

namespace {

// Rounds a coefficient to the nearest multiple of 1/1048576 to remove the noise of the matrix
// products: 399.9999999 becomes exactly 400. NaN and infinity fail the comparison and come back
// unchanged.
inline double SnapCoefficient(double c) {
    double r = std::nearbyint(c * 1048576.0) / 1048576.0;
    return std::fabs(c - r) < 1e-6 ? r : c;
}

// The accepted format does not change the storage: the back buffer holds one 32-bit value per
// pixel in each case.
bool IsBackBufferFormat(PixelFormat f) {
    return f == PixelFormat::X8R8G8B8 || f == PixelFormat::R5G6B5 || f == PixelFormat::A8R8G8B8;
}

// The tested value is on the left, so Less passes when a is below ref. The return after the switch
// lets a value outside the enumeration pass.
bool Compare(CompareFunc f, uint32_t a, uint32_t ref) {
    switch (f) {
    case CompareFunc::Never:
        return false;
    case CompareFunc::Less:
        return a < ref;
    case CompareFunc::Equal:
        return a == ref;
    case CompareFunc::LessEqual:
        return a <= ref;
    case CompareFunc::Greater:
        return a > ref;
    case CompareFunc::NotEqual:
        return a != ref;
    case CompareFunc::GreaterEqual:
        return a >= ref;
    case CompareFunc::Always:
        return true;
    }
    return true;
}

} // namespace

// --- Matrix4 --------------------------------------------------------------------------------

Matrix4 Matrix4::Identity() {
    Matrix4 m;
    for (int i = 0; i < 4; ++i)
        m.M[i][i] = 1;
    return m;
}

// --- SoftTexture ------------------------------------------------------------------------------

SoftTexture::SoftTexture(int width, int height, PixelFormat format, MemoryPool pool)
    : width_(width), height_(height), format_(format), pool_(pool),
      pitch_(width * (format == PixelFormat::A8R8G8B8 ? 4 : 2)),
      bits_(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0) {}

int32_t SoftTexture::GetLevelDesc(int level, SurfaceDesc& desc) const {
    if (level != 0)
        return SoftResult::InvalidCall;
    desc = SurfaceDesc{format_, pool_, width_, height_};
    return SoftResult::Ok;
}

// A null rect means the whole texture, and an empty rect is accepted. Bits points at the rect's
// top left texel while Pitch stays that of the full texture. In a 16-bit texture 64 texels wide
// the pitch is 128, so a rect starting at (3, 2) begins at byte 2 * 128 + 3 * 2 = 262.
int32_t SoftTexture::LockRect(int level, LockedRect& locked, const TRect* rect, uint32_t /*flags*/) {
    if (level != 0)
        return SoftResult::InvalidCall;
    TRect r = rect ? *rect : TRect{0, 0, width_, height_};
    if (r.Left < 0 || r.Top < 0 || r.Right > width_ || r.Bottom > height_ || r.Left > r.Right ||
        r.Top > r.Bottom)
        return SoftResult::InvalidCall;
    // The lock is taken only after the checks, so a rejected call leaves the texture unlocked. The
    // atomic exchange lets one caller win; a second lock fails at once instead of waiting.
    bool expected = false;
    if (!locked_.compare_exchange_strong(expected, true))
        return SoftResult::InvalidCall;
    int bpp = format_ == PixelFormat::A8R8G8B8 ? 4 : 2;
    locked.Pitch = pitch_;
    locked.Bits = bits_.data() + static_cast<size_t>(r.Top) * pitch_ + static_cast<size_t>(r.Left) * bpp;
    return SoftResult::Ok;
}

int32_t SoftTexture::UnlockRect(int level) {
    if (level != 0)
        return SoftResult::InvalidCall;
    bool expected = true;
    // Fails when the texture was not locked, so locks and unlocks must come in pairs.
    if (!locked_.compare_exchange_strong(expected, false))
        return SoftResult::InvalidCall;
    return SoftResult::Ok;
}

// The coordinates are not checked here, so the caller must keep them inside the texture. memcpy
// reads the texel from the byte array without alignment or aliasing trouble.
uint32_t SoftTexture::RawTexel(int x, int y) const {
    const uint8_t* p = bits_.data() + static_cast<size_t>(y) * pitch_;
    if (format_ == PixelFormat::A8R8G8B8) {
        uint32_t v;
        std::memcpy(&v, p + static_cast<size_t>(x) * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p + static_cast<size_t>(x) * 2, 2);
    return v;
}

// Callers get the 32-bit layout for either format; 16-bit texels are widened on each read.
uint32_t SoftTexture::Texel(int x, int y) const {
    uint32_t raw = RawTexel(x, y);
    return format_ == PixelFormat::A8R8G8B8 ? raw : Expand1555(raw);
}

// --- SoftDevice: pipeline setup ----------------------------------------------------------------

namespace {

// A stage operand: texture, diffuse, or a known constant (white for a
// missing texture, the diffuse colour when it does not vary).
struct Leaf {
    int kind; // KTex, KDif or KConst
    // Holds a colour only for KConst. The other kinds carry 0, so the constant they pass on is 0
    // too.
    uint32_t value;
};

// Resolves op(arg1, arg2) on one part (mask selects colour or alpha bits)
// into a Kind; false when no combine loop serves it.
bool Resolve(TextureOp op, Leaf a1, Leaf a2, Leaf dif, uint32_t mask, int& kind, uint32_t& constant) {
    auto leafOut = [&](Leaf l) {
        kind = l.kind;
        constant = l.value & mask;
        return true;
    };
    switch (op) {
    case TextureOp::Disable:
        return leafOut(dif);
    case TextureOp::SelectArg1:
        return leafOut(a1);
    case TextureOp::SelectArg2:
        return leafOut(a2);
    case TextureOp::Modulate:
        break;
    default:
        return false;
    }
    // Both operands are known, so the product is worked out once here and no pixel needs a
    // multiplication.
    if (a1.kind == KConst && a2.kind == KConst) {
        kind = KConst;
        constant = Mul8x4(a1.value, a2.value) & mask;
        return true;
    }
    if (a1.kind == KConst || a2.kind == KConst) {
        Leaf c = a1.kind == KConst ? a1 : a2;
        Leaf o = a1.kind == KConst ? a2 : a1;
        // Only the bits under the mask have to be full. White from a missing texture times the
        // diffuse colour therefore leaves the diffuse colour alone.
        if ((c.value & mask) == mask) // times one
            return leafOut(o);
        // KMul stands for texel times diffuse, so a constant fits only if it is the diffuse colour
        // itself. The constant output is left as the caller set it, since PreparePipeline takes
        // the factor from the diffuse colour.
        if (o.kind == KTex && c.value == dif.value && dif.kind == KConst) {
            kind = KMul;
            return true;
        }
        return false;
    }
    // The order of the arguments does not matter for a product. Texture times texture, or varying
    // diffuse times itself, falls through to false and makes the caller use the generic path.
    if ((a1.kind == KTex && a2.kind == KDif) || (a1.kind == KDif && a2.kind == KTex)) {
        kind = KMul;
        return true;
    }
    return false;
}

} // namespace

// Turns the current states into one ready pipeline. Colour and alpha are resolved separately, then
// the alpha test becomes a table, then the blend factors become a blend kind. What can be settled
// for the whole draw is settled here, up to setting skip when no pixel could change.
void SoftDevice::PreparePipeline(Pipeline& p, bool constantDiffuse, uint32_t diffuse) const {
    auto rs = [this](RenderState s) { return renderStates_[static_cast<int>(s)]; };
    auto ts = [this](StageState s) { return stageStates_[static_cast<int>(s)]; };

    // Slots are reused, so everything starts from the defaults; otherwise flags such as skip or
    // generic would survive from the previous states.
    p = Pipeline{};
    p.tex = texture_.get();
    p.tex16 = p.tex && p.tex->Format() == PixelFormat::A1R5G5B5;
    p.colorOp = static_cast<TextureOp>(ts(StageState::ColorOp));
    p.alphaOp = static_cast<TextureOp>(ts(StageState::AlphaOp));
    p.colorArg1 = static_cast<TextureArg>(ts(StageState::ColorArg1));
    p.colorArg2 = static_cast<TextureArg>(ts(StageState::ColorArg2));
    p.alphaArg1 = static_cast<TextureArg>(ts(StageState::AlphaArg1));
    p.alphaArg2 = static_cast<TextureArg>(ts(StageState::AlphaArg2));
    if (p.colorOp == TextureOp::Disable) // a disabled stage passes the diffuse colour on whole
        p.alphaOp = TextureOp::Disable;
    p.difConst = diffuse;

    Leaf texLeaf = p.tex ? Leaf{KTex, 0} : Leaf{KConst, 0xFFFFFFFFu};
    Leaf difLeaf = constantDiffuse ? Leaf{KConst, diffuse} : Leaf{KDif, 0};
    // With a single stage nothing precedes it, so each argument other than Texture means the
    // diffuse colour.
    auto leaf = [&](TextureArg a) { return a == TextureArg::Texture ? texLeaf : difLeaf; };

    int ck = 0, ak = 0;
    uint32_t cc = 0, ac = 0;
    // Both parts must resolve for the fast loops to be used; one failure sends the whole pixel to
    // the generic path. The masks keep the colour and alpha constants in separate bits.
    bool ok = Resolve(p.colorOp, leaf(p.colorArg1), leaf(p.colorArg2), difLeaf, 0x00FFFFFFu, ck, cc) &&
              Resolve(p.alphaOp, leaf(p.alphaArg1), leaf(p.alphaArg2), difLeaf, 0xFF000000u, ak, ac);
    // Where neither the alpha test nor the blend reads the source alpha, it
    // may come from wherever the colour comes from (often the texel itself).
    bool alphaUsed = false;
    if (rs(RenderState::AlphaTestEnable) != 0 &&
        static_cast<CompareFunc>(rs(RenderState::AlphaFunc)) != CompareFunc::Always)
        alphaUsed = true;
    if (rs(RenderState::AlphaBlendEnable) != 0) {
        for (RenderState f : {RenderState::SrcBlend, RenderState::DestBlend}) {
            auto factor = static_cast<BlendFactor>(rs(f));
            alphaUsed = alphaUsed || factor == BlendFactor::SrcAlpha || factor == BlendFactor::InvSrcAlpha;
        }
    }
    // Letting alpha follow the colour makes simpler loops possible. With a plain texel as colour
    // and diffuse as alpha, both kinds become KTex and the pipeline counts as identity. The
    // constant alpha is set to 255.
    if (ok && !alphaUsed) {
        ak = ck;
        ac = 0xFF000000u;
    }
    if (ok) {
        p.constRgb = cc;
        p.constA = ac >> 24;
        p.identity = ck == KTex && ak == KTex;
        p.constSource = ck == KConst && ak == KConst;
        p.needTex = ck == KTex || ck == KMul || ak == KTex || ak == KMul;
        p.needDif = !constantDiffuse && (ck == KDif || ck == KMul || ak == KDif || ak == KMul);
        p.colorKind = ck;
        p.alphaKind = ak;
        p.combine = CombineLoop(ck, ak, !constantDiffuse);
        if (constantDiffuse) {
            p.constCombine = true;
            // Channels run from blue (0) to alpha (3). Each gets a pair on a scale of 255: 255 and
            // 0 for a plain texel, the diffuse byte and 0 for a product, 0 and the scaled value
            // for a constant. Under KMul the diffuse colour 0xFF804020 gives 32, 64, 128 and 255.
            // KDif cannot occur here, because a constant diffuse colour is a KConst leaf.
            for (int c = 0; c < 4; ++c) {
                int kind = c < 3 ? ck : ak;
                uint32_t dv = (diffuse >> (8 * c)) & 255;
                uint32_t cv = ((c < 3 ? cc : ac) >> (8 * c)) & 255;
                p.factors.Set(c,
                              static_cast<uint16_t>(kind == KTex   ? 255
                                                    : kind == KMul ? dv
                                                                   : 0),
                              static_cast<uint16_t>(kind == KConst ? cv * 255 : 0));
            }
        }
    } else {
        // No combine loop fits, so the operations and arguments copied into p above must serve for
        // each pixel. Texture and varying diffuse are requested whether or not the operations read
        // them.
        p.generic = true;
        p.needTex = p.tex != nullptr;
        p.needDif = !constantDiffuse;
    }

    // Alpha test.
    bool alphaTest = rs(RenderState::AlphaTestEnable) != 0;
    // The comparison is made once for each possible alpha, so a pixel needs only a table lookup.
    // GreaterEqual with reference 128 gives 0 for entries 0 to 127 and 1 for the rest. Less with
    // reference 0 passes nothing and skips the draw; GreaterEqual with 0 passes everything and
    // turns the test off.
    if (alphaTest) {
        auto func = static_cast<CompareFunc>(rs(RenderState::AlphaFunc));
        uint32_t ref = rs(RenderState::AlphaRef) & 255;
        bool all = true, none = true;
        for (uint32_t a = 0; a < 256; ++a) {
            p.pass[a] = Compare(func, a, ref) ? 1 : 0;
            all = all && p.pass[a];
            none = none && !p.pass[a];
        }
        if (none)
            p.skip = true;
        if (all)
            alphaTest = false;
    }
    // This points into p's own table, so a copied Pipeline would still refer to the table of the
    // original.
    p.info.pass = p.pass.data();

    // Blending.
    int bk = BOff;
    // Known factor pairs get a kind of their own; any other pair becomes BGeneric and relies on
    // the factors stored in info. One and Zero replace the target outright, which is the same as
    // no blending.
    if (rs(RenderState::AlphaBlendEnable) != 0) {
        auto sf = static_cast<BlendFactor>(rs(RenderState::SrcBlend));
        auto df = static_cast<BlendFactor>(rs(RenderState::DestBlend));
        p.info.src = sf;
        p.info.dst = df;
        if (sf == BlendFactor::One && df == BlendFactor::Zero)
            bk = BOff;
        else if (sf == BlendFactor::SrcAlpha && df == BlendFactor::InvSrcAlpha)
            bk = BAlpha;
        else if (sf == BlendFactor::Zero && df == BlendFactor::InvSrcColor)
            bk = BDarken;
        else if (sf == BlendFactor::One && df == BlendFactor::One)
            bk = BAdd;
        else
            bk = BGeneric;
    }
    // Both are stored before the single-colour shortcut below can drop the alpha test, so they
    // keep what the states ask for.
    p.statesBlendKind = bk;
    p.statesAlphaTest = alphaTest;
    if (p.constSource) { // the alpha test and the blend decided once for the one colour
        // The blend is consulted only if the colour passes the alpha test. For example, a constant
        // alpha of 0 under Greater with reference 0 fails, and the draw is skipped. After this the
        // test is settled, so the loop need not repeat it.
        if ((alphaTest && !p.pass[p.constA]) || !BlendForColour(bk, (p.constA << 24) | p.constRgb))
            p.skip = true;
        alphaTest = false;
    }
    p.blendKind = bk;
    p.alphaTest = alphaTest;
    p.blend = BlendLoop(bk, alphaTest);
}

// Keeps the two most recently used pipelines, the newest in front, so that draws alternating
// between two state sets do not rebuild each time. The returned reference lies in a slot that a
// later call may rebuild, so it should not be kept across calls.
const SoftDevice::Pipeline& SoftDevice::GetPipeline(bool constantDiffuse, uint32_t diffuse) {
    if (!pipelines_[0]) {
        pipelines_[0] = std::make_unique<PipelineSlot>();
        pipelines_[1] = std::make_unique<PipelineSlot>();
    }
    // The quick way out: with an unchanged state version only the diffuse settings need comparing,
    // and the full key is not built. A varying diffuse colour is ignored because it is not part of
    // the pipeline.
    const PipelineSlot& current = *pipelines_[0];
    if (current.used && pipelineVersion_ == stateVersion_ && current.key.constantDiffuse == constantDiffuse &&
        (!constantDiffuse || current.key.diffuse == diffuse))
        return current.pipeline;
    // The diffuse value is stored as 0 when it varies, so that it cannot make equal states differ.
    // The format is kept beside the pointer because a new texture may get the address of a freed
    // one, and the pipeline depends on its format.
    PipelineKey key{renderStates_,
                    stageStates_,
                    texture_.get(),
                    texture_ ? texture_->Format() : PixelFormat::Unknown,
                    constantDiffuse ? diffuse : 0,
                    constantDiffuse};
    if (!(pipelines_[0]->used && pipelines_[0]->key == key)) {
        // After the swap the older slot is in front. If it matches, it is used as it is; if not,
        // it is overwritten, and the pipeline used last survives in the second slot.
        std::swap(pipelines_[0], pipelines_[1]);
        if (!(pipelines_[0]->used && pipelines_[0]->key == key)) {
            PreparePipeline(pipelines_[0]->pipeline, constantDiffuse, diffuse);
            pipelines_[0]->key = key;
            pipelines_[0]->used = true;
        }
    }
    // Also needed after a match by key, so that the next call with the same states can take the
    // quick way out.
    pipelineVersion_ = stateVersion_;
    return pipelines_[0]->pipeline;
}

// --- SoftDevice: life cycle and states ----------------------------------------------------------

SoftDevice::SoftDevice(WindowHandle focusWindow, const PresentParams& params,
                       std::unique_ptr<Presenter> presenter)
    : focusWindow_(focusWindow), params_(params), presenter_(std::move(presenter)) {
    // The size must be set before ResetStates, which derives the viewport and the span buffers
    // from it. It is not checked here; CreateDevice does that beforehand.
    bbWidth_ = params.BackBufferWidth;
    bbHeight_ = params.BackBufferHeight;
    backBuffer_.assign(static_cast<size_t>(bbWidth_) * static_cast<size_t>(bbHeight_), 0);
    ResetStates();
}

SoftDevice::~SoftDevice() = default;

void SoftDevice::UseWideLoops(bool on) {
    SoftSpans::UseWideLoops(on);
}

// Render states are 32-bit integers, so a float is stored by its bit pattern: 1.0f becomes
// 0x3F800000.
uint32_t SoftDevice::FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

void SoftDevice::ResetStates() {
    inScene_ = false;
    // The cached pipelines hold raw texture pointers, and the texture is released below. The new
    // version and the cleared used flags keep them from being picked again. The slots are null
    // until the first GetPipeline call.
    ++stateVersion_;
    for (auto& slot : pipelines_)
        if (slot)
            slot->used = false;
    renderStates_.fill(0);
    auto set = [this](RenderState s, uint32_t v) { renderStates_[static_cast<int>(s)] = v; };
    set(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
    set(RenderState::ZEnable, 0);
    set(RenderState::ShadeMode, static_cast<uint32_t>(ShadeMode::Gouraud));
    set(RenderState::Lighting, 1);
    set(RenderState::AlphaBlendEnable, 0);
    set(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::One));
    set(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::Zero));
    set(RenderState::AlphaTestEnable, 0);
    set(RenderState::AlphaRef, 0);
    set(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::Always));
    set(RenderState::PointSize, FloatBits(1.0f));
    auto setStage = [this](StageState s, uint32_t v) { stageStates_[static_cast<int>(s)] = v; };
    setStage(StageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
    setStage(StageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
    setStage(StageState::ColorArg2, static_cast<uint32_t>(TextureArg::Current));
    // By default alpha comes from the texture alone, so the diffuse alpha has no effect. Without a
    // texture the argument is white and alpha is 255.
    setStage(StageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    setStage(StageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Texture));
    setStage(StageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Current));
    setStage(StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    setStage(StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    texture_.reset();
    for (auto& t : transforms_)
        t = Matrix4::Identity();
    viewport_ = Viewport{0, 0, bbWidth_, bbHeight_, 0.0f, 1.0f};
    // The span buffers hold one back-buffer row and lutY_ one column, so they must be sized anew
    // whenever the back buffer changes. At least one element is kept.
    size_t row = static_cast<size_t>(std::max(bbWidth_, 1));
    texSpan_.assign(row, 0);
    difSpan_.assign(row, 0);
    srcSpan_.assign(row, 0);
    lutX_.assign(row, 0);
    lutY_.assign(static_cast<size_t>(std::max(bbHeight_, 1)), 0);
    // Comes last because it reads the viewport and the transforms set above.
    UpdateScreenMapping();
}

// In this state Reset is refused as well; the device must first move on to the resettable state.
void SoftDevice::SimulateDeviceLost() {
    lost_ = LostState::Lost;
}
void SoftDevice::SimulateDeviceResettable() {
    lost_ = LostState::NotReset;
}

// Reading the presenter's flag also clears it, so the reset is remembered in lost_ until Reset
// succeeds. A state that is already lost is not overwritten.
int32_t SoftDevice::TestCooperativeLevel() {
    if (presenter_ && presenter_->TakeDeviceReset() && lost_ == LostState::None)
        lost_ = LostState::NotReset;
    switch (lost_) {
    case LostState::Lost:
        return SoftResult::DeviceLost;
    case LostState::NotReset:
        return SoftResult::DeviceNotReset;
    default:
        return SoftResult::Ok;
    }
}

int32_t SoftDevice::Reset(const PresentParams& params) {
    // A prepared failure takes precedence over all other checks and is used up by this one call,
    // leaving the device as it was.
    if (failNextReset_) {
        int32_t code = *failNextReset_;
        failNextReset_.reset();
        return code;
    }
    if (lost_ == LostState::Lost)
        return SoftResult::DeviceLost;
    // An open scene blocks the reset. A back-buffer format of Unknown is allowed, and sizes end at
    // 8192 in each direction. Nothing has been changed up to this point.
    if (inScene_ || params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 ||
        params.BackBufferCount > 1 || params.BackBufferWidth > 8192 || params.BackBufferHeight > 8192 ||
        (params.BackBufferFormat != PixelFormat::Unknown && !IsBackBufferFormat(params.BackBufferFormat)))
        return SoftResult::InvalidCall;
    WindowHandle window = params.DeviceWindow ? params.DeviceWindow : focusWindow_;
    // A presenter is tied to its window, so another window needs a new one. With no window at all
    // the presenter is dropped and the device goes on without showing anything, which counts as
    // presentable.
    if (presenter_ && presenter_->Window() != window)
        presenter_.reset();
    bool presentable = true;
    if (!presenter_ && window) {
        presenter_ = Presenter::Create(window, params.BackBufferWidth, params.BackBufferHeight);
        presentable = presenter_ != nullptr;
    } else if (presenter_) {
        presentable = presenter_->Recreate(params.BackBufferWidth, params.BackBufferHeight);
    }
    // The new size and the default states take effect even if the window could not be prepared.
    // The texture binding and all states are lost in either case, so the caller must set them
    // again.
    params_ = params;
    bbWidth_ = params.BackBufferWidth;
    bbHeight_ = params.BackBufferHeight;
    backBuffer_.assign(static_cast<size_t>(bbWidth_) * static_cast<size_t>(bbHeight_), 0);
    ResetStates();
    ++resetCount_;
    // A window that cannot be shown into keeps the device waiting for the
    // next reset, so that a later frame tries again instead of drawing blind.
    lost_ = presentable ? LostState::None : LostState::NotReset;
    return presentable ? SoftResult::Ok : SoftResult::NotAvailable;
}

// Scenes do not nest, and Reset fails while one is open.
int32_t SoftDevice::BeginScene() {
    if (inScene_)
        return SoftResult::InvalidCall;
    inScene_ = true;
    return SoftResult::Ok;
}

int32_t SoftDevice::EndScene() {
    if (!inScene_)
        return SoftResult::InvalidCall;
    inScene_ = false;
    return SoftResult::Ok;
}

int32_t SoftDevice::Clear(uint32_t flags, uint32_t color, float /*z*/, uint32_t /*stencil*/) {
    // There is no depth or stencil buffer, so asking for either fails, even together with the
    // target, and nothing is cleared.
    if ((flags & (ClearZBuffer | ClearStencil)) != 0)
        return SoftResult::InvalidCall;
    if ((flags & ClearTarget) == 0)
        return SoftResult::Ok;
    int x0 = viewport_.X, y0 = viewport_.Y, x1 = viewport_.X + viewport_.Width,
        y1 = viewport_.Y + viewport_.Height;
    ClipRect(x0, y0, x1, y1);
    // Pixels are stored without alpha: 0xFF102030 is written as 0x00102030.
    uint32_t c = color & 0x00FFFFFFu;
    for (int y = y0; y < y1; ++y)
        std::fill_n(backBuffer_.data() + static_cast<size_t>(y) * bbWidth_ + x0, x1 - x0, c);
    return SoftResult::Ok;
}

int32_t SoftDevice::Present() {
    // Both lost states give the same code here; TestCooperativeLevel tells the caller whether a
    // reset may be tried.
    if (lost_ != LostState::None)
        return SoftResult::DeviceLost;
    // Without a presenter the frame still counts as presented. The pitch is four bytes for each
    // back-buffer pixel.
    if (presenter_ && !presenter_->Show(backBuffer_.data(), bbWidth_ * 4)) {
        // The window's texture is gone: lost until the next reset makes it anew.
        lost_ = LostState::NotReset;
        return SoftResult::DeviceLost;
    }
    ++presentCount_;
    return SoftResult::Ok;
}

// The viewport must lie inside the back buffer, though it may be empty. A rejected one leaves the
// old viewport in force; an accepted one changes the screen mapping, which has to be worked out
// again.
int32_t SoftDevice::SetViewport(const Viewport& viewport) {
    if (viewport.Width < 0 || viewport.Height < 0 || viewport.X < 0 || viewport.Y < 0 ||
        viewport.X + viewport.Width > bbWidth_ || viewport.Y + viewport.Height > bbHeight_)
        return SoftResult::InvalidCall;
    viewport_ = viewport;
    UpdateScreenMapping();
    return SoftResult::Ok;
}

int32_t SoftDevice::SetTransform(TransformKind kind, const Matrix4& matrix) {
    int i = static_cast<int>(kind);
    if (i < 0 || i > 2)
        return SoftResult::InvalidCall;
    transforms_[i] = matrix;
    UpdateScreenMapping();
    return SoftResult::Ok;
}

// Folds the three matrices and the viewport into one set of coefficients per input component, so
// that a vertex needs only three sums and at most one division. Must run after each change of a
// transform or the viewport.
void SoftDevice::UpdateScreenMapping() {
    // Combined = World x View x Projection, in double.
    double m[4][4], t[4][4];
    auto load = [](double(&d)[4][4], const Matrix4& s) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                d[r][c] = s.M[r][c];
    };
    // The product is collected in a local array and copied at the end, so the target may also be
    // the left operand.
    auto mul = [](double(&d)[4][4], const double(&a)[4][4], const Matrix4& b) {
        double out[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a[r][k] * b.M[k][c];
                out[r][c] = s;
            }
        std::memcpy(d, out, sizeof out);
    };
    load(m, transforms_[0]);
    mul(t, m, transforms_[1]);
    mul(m, t, transforms_[2]);
    // Vectors are rows, so m[i] is what component i contributes. Screen x is (cx * w + hw * x) /
    // w. With an 800 x 600 viewport at the origin and identity matrices, sx_[0] and sx_[3] are
    // both 400, so x = -1 lands at 0 and x = 1 at 800. The y term is subtracted because screen
    // rows count downwards: y = 1 lands at 0.
    double hw = viewport_.Width / 2.0, hh = viewport_.Height / 2.0;
    double cx = viewport_.X + hw, cy = viewport_.Y + hh;
    for (int i = 0; i < 4; ++i) {
        sw_[i] = m[i][3];
        sx_[i] = SnapCoefficient(cx * m[i][3] + hw * m[i][0]);
        sy_[i] = SnapCoefficient(cy * m[i][3] - hh * m[i][1]);
        sxy_[i][0] = sx_[i];
        sxy_[i][1] = sy_[i];
    }
    // Here w is 1 for each vertex whose fourth component is 1, so no perspective division is
    // needed. The comparison is exact, since the sw_ values are not snapped.
    affine_ = sw_[0] == 0 && sw_[1] == 0 && sw_[2] == 0 && sw_[3] == 1;
}

int32_t SoftDevice::SetTexture(int stage, std::shared_ptr<SoftTexture> texture) {
    if (stage != 0)
        return SoftResult::InvalidCall;
    // Binding the same texture again keeps the state version, and with it the quick path in
    // GetPipeline. A null texture unbinds.
    if (texture_ != texture) {
        texture_ = std::move(texture);
        ++stateVersion_;
    }
    return SoftResult::Ok;
}

int32_t SoftDevice::CreateTexture(int width, int height, int levels, uint32_t /*usage*/, PixelFormat format,
                                  MemoryPool pool, std::shared_ptr<SoftTexture>& texture) {
    // Cleared first, so a failed call leaves the caller with null and not with an earlier texture.
    texture.reset();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || levels != 1 ||
        (format != PixelFormat::A8R8G8B8 && format != PixelFormat::A1R5G5B5))
        return SoftResult::InvalidCall;
    texture = std::make_shared<SoftTexture>(width, height, format, pool);
    return SoftResult::Ok;
}

// --- SoftAdapter -------------------------------------------------------------------------------------

namespace {
// Guards the shared settings. They are copied in and out under the lock, so no caller holds a
// reference to them after it is released.
std::mutex SettingsLock;
SoftAdapter::Settings& TheSettings() {
    static SoftAdapter::Settings settings;
    return settings;
}
} // namespace

void SoftAdapter::SetSettings(const Settings& settings) {
    std::lock_guard lock(SettingsLock);
    TheSettings() = settings;
}

SoftAdapter::Settings SoftAdapter::GetSettings() {
    std::lock_guard lock(SettingsLock);
    return TheSettings();
}

std::unique_ptr<SoftAdapter> SoftAdapter::Create() {
    if (!GetSettings().Available)
        return nullptr;
    return std::unique_ptr<SoftAdapter>(new SoftAdapter());
}

int32_t SoftAdapter::CheckDeviceType(PixelFormat displayFormat, PixelFormat backBufferFormat,
                                     bool windowed) const {
    // One copy serves the whole check, so a change made meanwhile cannot mix old and new settings.
    Settings s = GetSettings();
    if (windowed) {
        if (s.WindowedCheckResult != SoftResult::Ok)
            return s.WindowedCheckResult;
        // In a window the two formats may differ: an R5G6B5 display accepts an A8R8G8B8 back
        // buffer. Full screen, below, needs equal formats that are also in the configured list.
        if (!IsBackBufferFormat(backBufferFormat) ||
            (displayFormat != PixelFormat::X8R8G8B8 && displayFormat != PixelFormat::R5G6B5))
            return SoftResult::NotAvailable;
        return SoftResult::Ok;
    }
    if (displayFormat != backBufferFormat)
        return SoftResult::NotAvailable;
    bool accepted = std::find(s.FullScreenFormats.begin(), s.FullScreenFormats.end(), displayFormat) !=
                    s.FullScreenFormats.end();
    return accepted ? SoftResult::Ok : SoftResult::NotAvailable;
}

int32_t SoftAdapter::GetDisplayMode(DisplayMode& mode) const {
    Settings s = GetSettings();
    if (s.Mode) {
        mode = *s.Mode;
        return SoftResult::Ok;
    }
    // These values stand if SDL video is not running or the query fails, so the call succeeds
    // either way. A mode in the settings takes precedence over both.
    mode = DisplayMode{800, 600, 60, PixelFormat::X8R8G8B8};
    SDL_DisplayMode dm;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0) {
        mode.Width = dm.w;
        mode.Height = dm.h;
        mode.RefreshRate = dm.refresh_rate;
        // Only a 16-bit desktop is reported as R5G6B5; any other depth counts as X8R8G8B8.
        mode.Format = SDL_BITSPERPIXEL(dm.format) == 16 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
    }
    return SoftResult::Ok;
}

int32_t SoftAdapter::CreateDevice(WindowHandle focusWindow, uint32_t /*flags*/, const PresentParams& params,
                                  std::unique_ptr<SoftDevice>& device) const {
    device.reset();
    Settings s = GetSettings();
    if (s.CreateDeviceResult != SoftResult::Ok)
        return s.CreateDeviceResult;
    // The limits match those in Reset, so a size accepted here can also be used for a later reset.
    if (params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 || params.BackBufferWidth > 8192 ||
        params.BackBufferHeight > 8192 || params.BackBufferCount > 1 ||
        (params.BackBufferFormat != PixelFormat::Unknown && !IsBackBufferFormat(params.BackBufferFormat)))
        return SoftResult::InvalidCall;
    WindowHandle window = params.DeviceWindow ? params.DeviceWindow : focusWindow;
    std::unique_ptr<Presenter> presenter;
    // Without a window the device is made with no presenter and draws only into memory. If a
    // window is given but cannot be prepared, no device is returned.
    if (window) {
        presenter = Presenter::Create(window, params.BackBufferWidth, params.BackBufferHeight);
        if (!presenter)
            return SoftResult::NotAvailable;
    }
    // The focus window is passed on because Reset falls back to it when its parameters name no
    // device window.
    device = std::make_unique<SoftDevice>(focusWindow, params, std::move(presenter));
    return SoftResult::Ok;
}
