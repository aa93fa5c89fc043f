/*
 * Brings up the graphics device, keeps it usable through mode switches and losses, and draws plain
 * rectangles on it. CreateD3DDevice comes first, then Initialize, which probes the adapter,
 * creates the device windowed and ends in ResetDevice; the scene and drawing calls work on the
 * Device made there. Toggling full screen and recovering a lost device go through the same
 * ResetDevice, which passes the kept PresentParams to the device and sets viewport and matrices
 * again. The events fire around these steps, in an order that handlers depend on.
 */
#include "engine/UD3DDevice.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"

namespace {

// The root attribute "Force16Bit", a switch read by name: 32-bit textures
// only when it is there and 0.
bool Force16BitIsOn() {
    TOLVANE_ASSERT_MSG(UUtils::Config != nullptr, "TD3DDevice.Initialize: no configuration loaded");
    return UConfig::SwitchIsOn(*UUtils::Config, "Force16Bit");
}

// Calling an empty std::function throws, so this test is what makes each event optional.
void Fire(const TD3DDevice::TDeviceEvent& event, TD3DDevice* sender) {
    if (event)
        event(sender);
}

// A function-local static is built on first use; a device still owned at program exit is destroyed
// then, and OnDestroy fires that late.
std::unique_ptr<TD3DDevice>& Owner() {
    static std::unique_ptr<TD3DDevice> owner;
    return owner;
}

::PresentParams WindowedParams(const TD3DDevice& d) {
    ::PresentParams p{};
    p.BackBufferWidth = d.Width;
    p.BackBufferHeight = d.Height;
    p.BackBufferFormat = d.DisplayMode.Format;
    p.BackBufferCount = 1;
    p.Swap = SwapEffect::Copy;
    p.DeviceWindow = nullptr;
    p.Windowed = true;
    p.FullScreenPresentationInterval = PresentIntervalDefault;
    return p;
}

::PresentParams FullScreenParams(const TD3DDevice& d) {
    ::PresentParams p{};
    p.BackBufferWidth = d.Width;
    p.BackBufferHeight = d.Height;
    // The format is the current display mode's, not FullScreenFormat, which only decides whether
    // full screen may be entered.
    p.BackBufferFormat = d.DisplayMode.Format;
    p.BackBufferCount = 1;
    p.Swap = SwapEffect::Flip;
    p.DeviceWindow = d.Wnd;
    p.Windowed = false;
    p.FullScreenPresentationInterval = PresentIntervalImmediate;
    return p;
}

} // namespace

TD3DDevice::~TD3DDevice() {
    // Handlers run while the device can still be used. The event fires even if Initialize never
    // ran or failed, so Device may be null here.
    Fire(OnDestroy, this);
    Device.reset();
    Direct3D.reset();
}

void TD3DDevice::Initialize(int Width, int Height, WindowHandle FocusWindow, WindowHandle DeviceWindow) {
    // The parameters hide the fields of the same name. The fields must be set before
    // WindowedParams reads them below.
    this->Width = Width;
    this->Height = Height;
    Wnd = DeviceWindow;

    Direct3D = SoftAdapter::Create();
    if (!Direct3D)
        UUtils::RaiseError("Sorry, your PC configuration does not meet minimum system requirements [1]");

    // The list is in order of preference and the first hit ends the loop. Finding neither format
    // does not stop start-up; it only bars full screen.
    FullScreenFormat = PixelFormat::Unknown;
    for (PixelFormat f : {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5}) {
        if (Direct3D->CheckDeviceType(f, f, false) >= 0) {
            FullScreenFormat = f;
            break;
        }
    }

    Direct3D->GetDisplayMode(DisplayMode);

    // Unlike the probe above, this check is fatal, because the device always starts windowed in
    // the display's current format.
    int32_t hr = Direct3D->CheckDeviceType(DisplayMode.Format, DisplayMode.Format, true);
    if (hr == SoftResult::InvalidCall)
        UUtils::RaiseError("CheckDeviceType: Invalid call");
    if (hr == SoftResult::NotAvailable)
        UUtils::RaiseError("CheckDeviceType: Direct3D device does not support the queried technique");
    if (hr != 0)
        UUtils::RaiseError("CheckDeviceType: Unrecognized error: " + std::to_string(hr));

    PresentParams = WindowedParams(*this);

    hr = Direct3D->CreateDevice(FocusWindow, CreateSoftwareVertexProcessing | CreateMultithreaded,
                                PresentParams, Device);
    if (hr == SoftResult::InvalidCall)
        UUtils::RaiseError("CreateDevice: Invalid call");
    if (hr == SoftResult::NotAvailable)
        UUtils::RaiseError("Direct3D device does not support the queried technique");
    if (hr == SoftResult::OutOfVideoMemory)
        UUtils::RaiseError("Direct3D does not have enough display memory to perform the operation");
    if (hr != 0)
        UUtils::RaiseError("CreateDevice: Unrecognized error: " + std::to_string(hr));

    // Taken while the window is still in its windowed state; leaving full screen restores exactly
    // these values.
    WindowRect = WindowPlacement::GetRect(Wnd);
    WindowStyle = WindowPlacement::GetStyle(Wnd);

    // Use32BitTextures still has its default here, so an OnInit handler cannot rely on it. The
    // reset events fired further down already see the decided value.
    Fire(OnInit, this);

    // With any other FullScreenFormat the && stops early: textures are 16-bit and the
    // configuration is not consulted.
    Use32BitTextures = FullScreenFormat == PixelFormat::X8R8G8B8 && !Force16BitIsOn();

    ResetDevice();
}

void TD3DDevice::ResetDevice() {
    Fire(OnBeforeReset, this);

    // The display mode may have changed since the last reset, so the back buffer format is
    // refreshed each time.
    Direct3D->GetDisplayMode(DisplayMode);
    PresentParams.BackBufferFormat = DisplayMode.Format;

    if (Device->Reset(PresentParams) == SoftResult::InvalidCall)
        UUtils::RaiseError("Device Lost");

    // Handlers run before the viewport and matrices below are set, so they cannot count on the
    // pixel projection yet.
    Fire(OnAfterReset, this);

    Device->SetViewport(Viewport{0, 0, Width, Height, 0.0f, 0.0f});
    Device->SetTransform(TransformKind::View, Matrix4::Identity());
    Matrix4 projection;
    // Maps pixels to clip space with y pointing down. At 800 x 600, x 0, 400 and 800 become -1, 0
    // and 1, and y 0 and 600 become 1 and -1.
    projection.M[0][0] = 2.0f / static_cast<float>(Width);
    projection.M[1][1] = -2.0f / static_cast<float>(Height);
    projection.M[2][2] = 1.0f;
    projection.M[3][0] = -1.0f;
    projection.M[3][1] = 1.0f;
    projection.M[3][3] = 1.0f;
    Device->SetTransform(TransformKind::Projection, projection);
}

void TD3DDevice::ToggleFullScreen() {
    if (!FullScreen) {
        if (FullScreenFormat == PixelFormat::Unknown)
            return;
        WindowPlacement::EnterFullScreen(Wnd);
        PresentParams = FullScreenParams(*this);
        // Set before the reset so that its event handlers see the new mode.
        FullScreen = true;
        ResetDevice();
    } else {
        WindowPlacement::Restore(Wnd, WindowRect, WindowStyle);
        PresentParams = WindowedParams(*this);
        FullScreen = false;
        ResetDevice();
    }
}

void TD3DDevice::SetFullScreen(bool Value) {
    if (FullScreen != Value)
        ToggleFullScreen();
}

bool TD3DDevice::BeginScene() {
    int32_t hr = Device->TestCooperativeLevel();
    // No scene is open after a false return, so the caller skips the whole frame, EndScene
    // included. A device that is still lost is left alone until a later call finds it ready for a
    // reset.
    if (hr < 0) {
        if (hr == SoftResult::DeviceNotReset)
            ResetDevice();
        return false;
    }

    // Unsigned subtraction stays right when the tick count wraps. As an example, 61 scenes in 1016
    // ms give about 60.04 frames per second.
    uint32_t elapsed = Clock::TickCount() - FpsLastTick;
    if (elapsed > 1000) {
        Fps = static_cast<double>(FpsFrames) / elapsed * 1000.0;
        FpsLastTick = Clock::TickCount();
        FpsFrames = 0;
    }
    ++FpsFrames;

    TOLVANE_ASSERT(UUtils::D3DCheck(Device->BeginScene()));
    return true;
}

void TD3DDevice::EndScene() {
    TOLVANE_ASSERT(UUtils::D3DCheck(Device->EndScene()));
}

void TD3DDevice::Clear() {
    TOLVANE_ASSERT(UUtils::D3DCheck(Device->Clear(ClearTarget, 0, 1.0f, 0)));
}

void TD3DDevice::Present() {
    Device->Present();
}

void TD3DDevice::FillRect(const TRect& Rect, const std::array<uint32_t, 4>& Colors) {
    SoftDevice& d = *Device;
    // These states stay set after the call; later drawing must set the ones it needs itself.
    d.SetRenderState(RenderState::CullMode, CullMode::None);
    d.SetRenderState(RenderState::ZEnable, 0u);
    d.SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    d.SetRenderState(RenderState::Lighting, 0u);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
    d.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
    d.SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg1);
    d.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Diffuse);
    d.SetTexture(0, nullptr);

    // Pixel centres lie on whole coordinates, so edges move by half a pixel: Left 10 and Right 20
    // become 9.5 and 19.5 and cover pixels 10 to 19.
    float x1 = static_cast<float>(Rect.Left) - 0.5f, y1 = static_cast<float>(Rect.Top) - 0.5f;
    float x2 = static_cast<float>(Rect.Right) - 0.5f, y2 = static_cast<float>(Rect.Bottom) - 0.5f;
    // A strip needs zigzag order, whereas Colors runs clockwise from the top left, hence the
    // indices 3, 2, 0, 1.
    ColorVertex v[4] = {
        {x1, y2, 0.0f, Colors[3]},
        {x2, y2, 0.0f, Colors[2]},
        {x1, y1, 0.0f, Colors[0]},
        {x2, y1, 0.0f, Colors[1]},
    };
    d.DrawTriangleStrip(v, 2);
}

void TD3DDevice::DimScreen() {
    // Alpha 0x90 is 144 of 255, so the picture keeps about 44% of its brightness; each further
    // call darkens it again.
    uint32_t c = 0x90000000u;
    FillRect(TRect{0, 0, Width, Height}, {c, c, c, c});
}

namespace UD3DDevice {

TD3DDevice* D3DDevice = nullptr;

void CreateD3DDevice() {
    Owner() = std::make_unique<TD3DDevice>();
    D3DDevice = Owner().get();
}

void FreeD3DDevice() {
    // OnDestroy handlers run inside this reset and still find D3DDevice set, which is why it is
    // cleared afterwards.
    Owner().reset();
    D3DDevice = nullptr;
}

} // namespace UD3DDevice
