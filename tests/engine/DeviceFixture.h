#pragma once
// The global device made windowless for texture and drawing tests, with the
// texture depth chosen by the test and a scene begun on a cleared back buffer.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "platform/Error.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct DeviceFixture {
    explicit DeviceFixture(bool use32) {
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        // The device reads "Force16Bit" while it initialises; a test that
        // has installed a configuration of its own keeps it.
        if (!UUtils::Config)
            UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\"/>");
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        UD3DDevice::D3DDevice->Use32BitTextures = use32;
        Dev().BeginScene();
    }
    ~DeviceFixture() {
        if (Dev().InScene())
            Dev().EndScene();
        UD3DDevice::FreeD3DDevice();
        UD3DDevice::D3DDevice = nullptr;
    }
    DeviceFixture(const DeviceFixture&) = delete;
    DeviceFixture& operator=(const DeviceFixture&) = delete;

    static SoftDevice& Dev() { return *UD3DDevice::D3DDevice->Device; }
    static void ClearTo(uint32_t rgb) { Dev().Clear(ClearTarget, rgb, 1.0f, 0); }
    static uint32_t Pixel(int x, int y) { return Dev().Pixel(x, y) & 0x00FFFFFF; }
};
