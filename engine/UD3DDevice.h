#pragma once
// The one graphics device the whole game draws on: creation and the checks
// that the machine can run it, the texture depth, windowed and full-screen
// mode, resets after the device was lost, the fixed pixel projection, scene
// begin/end/clear/present, the frame-rate counter, and plain coloured
// rectangles.

#include "platform/SoftDevice.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TD3DDevice {
public:
    using TDeviceEvent = std::function<void(TD3DDevice*)>;

    // First of X8R8G8B8 and R5G6B5 the adapter accepts for full screen;
    // Unknown (0) when neither is, and then full screen is never entered.
    PixelFormat FullScreenFormat = PixelFormat::Unknown;
    // The adapter's current display mode, read at initialization and at every reset.
    ::DisplayMode DisplayMode;
    std::unique_ptr<SoftAdapter> Direct3D;
    // The swap chain's parameters, kept between resets.
    ::PresentParams PresentParams;
    // Sprites, pages and the debug font draw and create their resources on it.
    std::unique_ptr<SoftDevice> Device;
    bool FullScreen = false;
    uint32_t FpsLastTick = 0; // tick count of the last frame-rate update (ms)
    uint32_t FpsFrames = 0;   // scenes begun since then
    double Fps = 0;           // frames per second, updated about once a second
    TRect WindowRect;         // the device window's rectangle at initialization
    uint32_t WindowStyle = 0; // and its style
    WindowHandle Wnd = nullptr;
    int Width = 0;
    int Height = 0;
    TDeviceEvent OnInit;        // once, when the device exists, before the first reset
    TDeviceEvent OnBeforeReset; // before every reset
    TDeviceEvent OnAfterReset;  // after every reset
    TDeviceEvent OnDestroy;     // when this object is destroyed, before the device goes
    // True: A8R8G8B8 texture pages and bundles of depth 32; false: A1R5G5B5 and depth 16.
    bool Use32BitTextures = false;

    TD3DDevice() = default;
    // OnDestroy, then the device, then the graphics system.
    ~TD3DDevice();
    TD3DDevice(const TD3DDevice&) = delete;
    TD3DDevice& operator=(const TD3DDevice&) = delete;

    // Creates the device for DeviceWindow (windowed, reset, texture depth
    // decided for the run). Raises on failure.
    void Initialize(int Width, int Height, WindowHandle FocusWindow, WindowHandle DeviceWindow);
    // Windowed <-> full screen; to full screen only when FullScreenFormat is set.
    void ToggleFullScreen();
    // Toggles only when FullScreen differs from Value.
    void SetFullScreen(bool Value);
    // False when no frame may be drawn now (device lost, or just reset).
    bool BeginScene();
    void EndScene();
    // The whole back buffer to black.
    void Clear();
    // The back buffer to the window.
    void Present();
    // An untextured alpha-blended rectangle; the corners take the colours
    // (ARGB) top-left, top-right, bottom-right, bottom-left, interpolated.
    void FillRect(const TRect& Rect, const std::array<uint32_t, 4>& Colors);
    // Darkens the whole screen with black at alpha 0x90.
    void DimScreen();
    void ResetDevice();

    // Where Initialize reads the root attribute "Force16Bit": its text, or
    // nothing when the attribute is absent. Replaceable for tests; an empty
    // function restores the configuration reader.
    using TAttributeReader = std::function<std::optional<std::string>()>;
    static void SetForce16BitReader(TAttributeReader reader);
};

namespace UD3DDevice {

// The one device object of the program; null before CreateD3DDevice and after FreeD3DDevice.
extern TD3DDevice* D3DDevice;

// Creates D3DDevice (all fields zero).
void CreateD3DDevice();
// Frees D3DDevice.
void FreeD3DDevice();

} // namespace UD3DDevice
