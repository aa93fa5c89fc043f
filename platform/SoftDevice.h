#pragma once
// Our software graphics device: the one drawing layer of the game. It keeps
// 512 x 512 texture pages and an 800 x 600 back buffer in CPU memory, draws
// untransformed triangle strips and point lists with the handful of render and
// texture-stage states the engine uses, and hands the back buffer to a
// Presenter (SDL2) when it has a window. Without a window it draws the same
// pixels and Present only counts. Every operation returns a result code: 0 for
// success, one of the negative SoftResult codes for a failure.
//
// Pixel rules: a pixel's centre lies at whole coordinates, so a quad drawn
// from (X - 0.5, Y - 0.5) to (X + W - 0.5, Y + H - 0.5) covers exactly the
// pixels X .. X + W - 1; vertices are snapped to 1/256 pixel; a pixel whose
// centre lies on an edge belongs to the triangle for which that edge is a top
// or left edge; textures are sampled nearest at the pixel centre, wrapping.

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

struct SDL_Window;
class Presenter;

// A window the device presents into (null: no window at all).
using WindowHandle = SDL_Window*;

namespace SoftResult {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t InvalidCall = -1001;
inline constexpr int32_t NotAvailable = -1002;
inline constexpr int32_t OutOfVideoMemory = -1003;
inline constexpr int32_t DeviceLost = -1004;
inline constexpr int32_t DeviceNotReset = -1005;
} // namespace SoftResult

enum class PixelFormat : int32_t {
    Unknown = 0,
    A8R8G8B8 = 21, // 4 bytes per texel: blue, green, red, alpha
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    A1R5G5B5 = 25, // 16-bit little-endian: bit 15 alpha, 10-14 red, 5-9 green, 0-4 blue
};

enum class MemoryPool : int32_t { Default = 0, Managed = 1, SystemMemory = 2 };

struct DisplayMode {
    int Width = 0;
    int Height = 0;
    int RefreshRate = 0;
    PixelFormat Format = PixelFormat::Unknown;
};

enum class SwapEffect : int32_t { None = 0, Discard = 1, Flip = 2, Copy = 3 };
inline constexpr uint32_t PresentIntervalDefault = 0;
inline constexpr uint32_t PresentIntervalImmediate = 0x80000000u;

// Swap-chain parameters; a value-initialised one has every field 0.
struct PresentParams {
    int BackBufferWidth = 0;
    int BackBufferHeight = 0;
    PixelFormat BackBufferFormat = PixelFormat::Unknown;
    int BackBufferCount = 0;
    int MultiSampleType = 0;
    SwapEffect Swap = SwapEffect::None;
    WindowHandle DeviceWindow = nullptr; // null: the focus window given at creation
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    int FullScreenRefreshRateInHz = 0;
    uint32_t FullScreenPresentationInterval = 0;
};

// Device creation flags (informational; the device is always thread-safe for
// texture creation and always processes vertices in software).
inline constexpr uint32_t CreateMultithreaded = 0x04;
inline constexpr uint32_t CreateSoftwareVertexProcessing = 0x20;

// --- states -------------------------------------------------------------------------

enum class RenderState : int {
    CullMode,
    ZEnable,
    ShadeMode,
    Lighting,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    PointSize, // the bits of a float (SoftDevice::FloatBits)
    Count
};

enum class CullMode : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };
enum class ShadeMode : uint32_t { Flat = 1, Gouraud = 2 };
enum class BlendFactor : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6
};
enum class CompareFunc : uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8
};

enum class StageState : int {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    MinFilter,
    MagFilter,
    Count
};

enum class TextureOp : uint32_t { Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4 };
// Current stands for the diffuse colour on the one stage we have.
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2 };
// Sampling is always nearest; the filter values are kept but change nothing.
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2 };

enum class TransformKind : int { World, View, Projection };

inline constexpr uint32_t ClearTarget = 1;
inline constexpr uint32_t ClearZBuffer = 2;
inline constexpr uint32_t ClearStencil = 4;

// Row-vector convention: a point (x, y, z, 1) times M; M[0][0] is m11.
struct Matrix4 {
    float M[4][4] = {};
    static Matrix4 Identity();
};

struct Viewport {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    float MinZ = 0;
    float MaxZ = 0;
};

// Position and diffuse colour (ARGB), 16 bytes.
struct ColorVertex {
    float X, Y, Z;
    uint32_t Color;
};
// Position, diffuse colour and one pair of texture coordinates, 24 bytes.
struct TexturedVertex {
    float X, Y, Z;
    uint32_t Color;
    float U, V;
};
static_assert(sizeof(ColorVertex) == 16 && sizeof(TexturedVertex) == 24);

// Memory on 64-byte boundaries (a cache line), for texel and pixel rows.
template <class T> struct LineAlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t Alignment{64};
    LineAlignedAllocator() = default;
    template <class U> LineAlignedAllocator(const LineAlignedAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Alignment)); }
    void deallocate(T* p, size_t n) { ::operator delete(p, n * sizeof(T), Alignment); }
    template <class U> bool operator==(const LineAlignedAllocator<U>&) const { return true; }
};
template <class T> using LineAlignedVector = std::vector<T, LineAlignedAllocator<T>>;

// --- textures -----------------------------------------------------------------------

struct SurfaceDesc {
    PixelFormat Format = PixelFormat::Unknown;
    MemoryPool Pool = MemoryPool::Default;
    int Width = 0;
    int Height = 0;
};

struct LockedRect {
    int Pitch = 0;
    void* Bits = nullptr;
};

// One texture of one level in CPU memory, zeroed at creation. Rows are Pitch
// bytes apart (4 or 2 bytes per texel, nothing between rows).
class SoftTexture {
public:
    SoftTexture(int width, int height, PixelFormat format, MemoryPool pool);
    SoftTexture(const SoftTexture&) = delete;
    SoftTexture& operator=(const SoftTexture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    MemoryPool Pool() const { return pool_; }
    int Pitch() const { return pitch_; }

    int32_t GetLevelDesc(int level, SurfaceDesc& desc) const;
    // Locks the whole level (rect null) or a rectangle of it; Bits points at
    // the rectangle's first texel. A second lock before the unlock fails.
    int32_t LockRect(int level, LockedRect& locked, const TRect* rect, uint32_t flags);
    int32_t UnlockRect(int level);
    bool IsLocked() const { return locked_.load(); }

    // Read-back of the texel memory (tests, conversions).
    const uint8_t* Bits() const { return bits_.data(); }
    uint8_t* Bits() { return bits_.data(); }
    // The texel at (x, y) as stored: 0xAARRGGBB for A8R8G8B8, the 16-bit word for A1R5G5B5.
    uint32_t RawTexel(int x, int y) const;
    // The texel at (x, y) widened to 0xAARRGGBB (5-bit channels by bit replication).
    uint32_t Texel(int x, int y) const;

private:
    int width_;
    int height_;
    PixelFormat format_;
    MemoryPool pool_;
    int pitch_;
    LineAlignedVector<uint8_t> bits_;
    std::atomic<bool> locked_{false};
};

// --- device -------------------------------------------------------------------------

class SoftDevice {
public:
    // Use SoftAdapter::CreateDevice.
    SoftDevice(WindowHandle focusWindow, const PresentParams& params, std::unique_ptr<Presenter> presenter);
    ~SoftDevice();
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    static uint32_t FloatBits(float value);

    // Ok, DeviceLost (nothing can be done yet) or DeviceNotReset (Reset now).
    int32_t TestCooperativeLevel();
    // New swap-chain parameters. The back buffer is cleared to black and every
    // state returns to its default. Fails with DeviceLost while the device is
    // lost and not yet resettable, InvalidCall for bad parameters or in a scene.
    int32_t Reset(const PresentParams& params);

    int32_t BeginScene();
    int32_t EndScene();
    // Clears the viewport of the render target (ClearTarget only: there is no
    // depth or stencil buffer).
    int32_t Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
    // Shows the back buffer (unchanged; it can be shown again). DeviceLost while lost.
    int32_t Present();

    int32_t SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return viewport_; }
    int32_t SetTransform(TransformKind kind, const Matrix4& matrix);
    const Matrix4& GetTransform(TransformKind kind) const { return transforms_[static_cast<int>(kind)]; }

    int32_t SetRenderState(RenderState state, uint32_t value) { // inline: a draw sets a dozen
        int i = static_cast<int>(state);
        if (i < 0 || i >= static_cast<int>(RenderState::Count))
            return SoftResult::InvalidCall;
        if (renderStates_[i] != value) {
            renderStates_[i] = value;
            ++stateVersion_;
        }
        return SoftResult::Ok;
    }
    template <class E>
    requires std::is_enum_v<E> int32_t SetRenderState(RenderState state, E value) {
        return SetRenderState(state, static_cast<uint32_t>(value));
    }
    uint32_t GetRenderState(RenderState state) const { return renderStates_[static_cast<int>(state)]; }

    // Stage 0 is the only stage.
    int32_t SetTextureStageState(int stage, StageState state, uint32_t value) {
        int i = static_cast<int>(state);
        if (stage != 0 || i < 0 || i >= static_cast<int>(StageState::Count))
            return SoftResult::InvalidCall;
        if (stageStates_[i] != value) {
            stageStates_[i] = value;
            ++stateVersion_;
        }
        return SoftResult::Ok;
    }
    template <class E>
    requires std::is_enum_v<E> int32_t SetTextureStageState(int stage, StageState state, E value) {
        return SetTextureStageState(stage, state, static_cast<uint32_t>(value));
    }
    uint32_t GetTextureStageState(StageState state) const { return stageStates_[static_cast<int>(state)]; }
    // The device keeps the texture alive while it is set. Null: no texture
    // (reads as opaque white).
    int32_t SetTexture(int stage, std::shared_ptr<SoftTexture> texture);
    const std::shared_ptr<SoftTexture>& GetTexture() const { return texture_; }

    // One level only; A8R8G8B8 or A1R5G5B5; any thread.
    int32_t CreateTexture(int width, int height, int levels, uint32_t usage, PixelFormat format,
                          MemoryPool pool, std::shared_ptr<SoftTexture>& texture);

    // Triangle strips from memory: triangleCount triangles, triangleCount + 2 vertices.
    int32_t DrawTriangleStrip(const ColorVertex* vertices, int triangleCount);
    int32_t DrawTriangleStrip(const TexturedVertex* vertices, int triangleCount);
    // Points of PointSize pixels square around each vertex, in the vertex's colour.
    int32_t DrawPointList(const ColorVertex* vertices, int count);

    // The back buffer: 0x00RRGGBB per pixel, rows of BackBufferWidth pixels.
    int BackBufferWidth() const { return bbWidth_; }
    int BackBufferHeight() const { return bbHeight_; }
    const uint32_t* BackBuffer() const { return backBuffer_.data(); }
    uint32_t* BackBuffer() { return backBuffer_.data(); }
    uint32_t Pixel(int x, int y) const { return backBuffer_[static_cast<size_t>(y) * bbWidth_ + x]; }

    const PresentParams& GetPresentParams() const { return params_; }
    bool InScene() const { return inScene_; }
    bool HasPresenter() const { return presenter_ != nullptr; }
    uint64_t PresentCount() const { return presentCount_; }
    uint64_t ResetCount() const { return resetCount_; }

    // Test hooks: the device becomes lost (DeviceLost until made resettable),
    // then resettable (DeviceNotReset until Reset). FailNextReset makes the
    // next Reset return code without doing anything.
    void SimulateDeviceLost();
    void SimulateDeviceResettable();
    void FailNextReset(int32_t code) { failNextReset_ = code; }
    // Test hook: false keeps every device to the SSE2 loops even where the
    // machine has AVX2 (the pixels are the same either way).
    static void UseWideLoops(bool on);

    struct RasterVertex;
    struct Pipeline;

private:
    enum class LostState { None, Lost, NotReset };

    void ResetStates();
    void UpdateScreenMapping();
    RasterVertex ToRaster(float x, float y, float z, uint32_t color, float u, float v) const;
    template <class Vertex> int32_t DrawVertices(const Vertex* vertices, int triangleCount);
    int32_t DrawStrip(const RasterVertex* v, int triangleCount);
    void PreparePipeline(Pipeline& p, bool constantDiffuse, uint32_t diffuse) const;
    // The pipeline for the current states and diffuse key: the current one
    // while no state changed, else the other kept one where it fits, else a new one.
    const Pipeline& GetPipeline(bool constantDiffuse, uint32_t diffuse);
    // The pixels a rectangle in 1/256 pixel covers on the screen; false when none.
    bool ScreenPixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int& px0, int& py0, int& px1,
                      int& py1) const;
    // An axis-aligned quad of one diffuse colour.
    void DrawRect(const RasterVertex* v, uint32_t color);
    void RasterRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, double u0, double u1, int64_t ux0,
                    int64_t ux1, double v0, double v1, int64_t vy0, int64_t vy1, uint32_t color);
    // Pixels under one source colour, in blend kind bk with p's blend factors.
    void BlendColorRect(int px0, int py0, int px1, int py1, uint32_t s, int bk, const Pipeline& p);
    bool DrawGradientRect(const RasterVertex* v);
    double InverseArea(int64_t area);
    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                      uint32_t flatColor);
    void ClipRect(int& x0, int& y0, int& x1, int& y1) const { // to the viewport and the back buffer
        x0 = std::max(std::max(x0, viewport_.X), 0);
        y0 = std::max(std::max(y0, viewport_.Y), 0);
        x1 = std::min(std::min(x1, viewport_.X + viewport_.Width), bbWidth_);
        y1 = std::min(std::min(y1, viewport_.Y + viewport_.Height), bbHeight_);
    }

    WindowHandle focusWindow_;
    PresentParams params_;
    std::unique_ptr<Presenter> presenter_;
    int bbWidth_ = 0;
    int bbHeight_ = 0;
    LineAlignedVector<uint32_t> backBuffer_;

    bool inScene_ = false;
    LostState lost_ = LostState::None;
    std::optional<int32_t> failNextReset_;
    uint64_t presentCount_ = 0;
    uint64_t resetCount_ = 0;

    Viewport viewport_;
    std::array<Matrix4, 3> transforms_;
    std::array<uint32_t, static_cast<int>(RenderState::Count)> renderStates_{};
    std::array<uint32_t, static_cast<int>(StageState::Count)> stageStates_{};
    std::shared_ptr<SoftTexture> texture_;
    uint64_t stateVersion_ = 1; // changes with every state that changes
    // The pipelines of the last two sets of states (draws often alternate
    // between two, as faded and plain pictures do), the current one first.
    struct PipelineSlot;
    std::array<std::unique_ptr<PipelineSlot>, 2> pipelines_;
    uint64_t pipelineVersion_ = 0; // the state version the current one was found for

    // Screen position = (sx[0] x + sx[1] y + sx[2] z + sx[3]) / w and likewise
    // for y, w = (sw[0] x + sw[1] y + sw[2] z + sw[3]); affine_ when w is 1.
    double sx_[4] = {};
    double sy_[4] = {};
    double sw_[4] = {};
    alignas(16) double sxy_[4][2] = {}; // sx_[i], sy_[i] side by side
    bool affine_ = true;

    // Scratch spans, one back-buffer row each.
    std::vector<uint32_t> texSpan_;
    std::vector<uint32_t> difSpan_;
    std::vector<uint32_t> srcSpan_;
    std::vector<int> lutX_;
    std::vector<int> lutY_; // one back-buffer column
    int64_t inverseAreaOf_ = 0;
    double inverseArea_ = 0;
};

// --- adapter --------------------------------------------------------------------------

// Stands for the graphics system and its one adapter: checks formats, reports
// the display mode and creates the device.
class SoftAdapter {
public:
    // What the simulated machine offers; tests replace it.
    struct Settings {
        bool Available = true; // false: Create returns null
        std::vector<PixelFormat> FullScreenFormats{PixelFormat::X8R8G8B8, PixelFormat::R5G6B5};
        std::optional<DisplayMode> Mode;              // unset: the desktop's (or 800 x 600 x 32)
        int32_t WindowedCheckResult = SoftResult::Ok; // result of the windowed format check
        int32_t CreateDeviceResult = SoftResult::Ok;  // forced CreateDevice failure
    };
    static void SetSettings(const Settings& settings);
    static Settings GetSettings();

    // Null when the machine has no usable graphics (Settings::Available false).
    static std::unique_ptr<SoftAdapter> Create();

    // Whether the adapter can show displayFormat with a back buffer of
    // backBufferFormat, windowed or full screen.
    int32_t CheckDeviceType(PixelFormat displayFormat, PixelFormat backBufferFormat, bool windowed) const;
    int32_t GetDisplayMode(DisplayMode& mode) const;
    // The device presents into params.DeviceWindow, or focusWindow when that is
    // null; with no window at all it draws without presenting.
    int32_t CreateDevice(WindowHandle focusWindow, uint32_t flags, const PresentParams& params,
                         std::unique_ptr<SoftDevice>& device) const;

private:
    SoftAdapter() = default;
};
