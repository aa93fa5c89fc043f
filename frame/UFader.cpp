/*
 * Covers the finished frame with black whose strength follows the fader's own clock. Start sets
 * the parameters and zeroes the clock; each AfterDraw then advances it, updates Done and draws by
 * Kind. Done only allows the next Start: drawing goes on until Reset clears Kind.
 */
#include "frame/UFader.h"

#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int CellSize = 10;

uint32_t Black(uint8_t alpha) {
    // Widened before the shift, since a uint8_t would be promoted to a signed int that 255 << 24
    // overflows.
    return static_cast<uint32_t>(alpha) << 24;
}

} // namespace

TFader::TFader() {
    Done = true;
    Reset();
}

void TFader::Start(bool Rev, std::optional<TPoint> C, double Dur, uint8_t K, double D) {
    if (!Done) {
        return;
    }
    Kind = K;
    if (C) {
        Centre = *C;
    }
    Duration = Dur;
    Reverse = Rev;
    Delay = D;
    Time = 0;
    Done = false;
}

void TFader::Reset() {
    Kind = fkNone;
    Done = true;
}

void TFader::AfterDraw() {
    Time += UUtils::FrameTime();
    if (Time > Duration + Delay) {
        Done = true;
    }
    if (Kind == fkIris) {
        DrawIris();
    } else if (Kind == fkPlain) {
        DrawPlain();
    }
}

uint8_t TFader::PlainAlpha() const {
    // A transition of no length shows its final picture at once.
    double a = 255;
    if (Duration > 0) {
        // The cap holds the last picture while Delay runs. With Duration 2 and Time 0.5, 63.75
        // rounds to 64, or 191 when reversed.
        a = std::min(255.0, std::nearbyint(Time * 255 / Duration));
    }
    if (Reverse) {
        a = 255 - a;
    }
    return static_cast<uint8_t>(a);
}

double TFader::IrisRadius() const {
    const double h = UGWidget::ScreenWidth * 0.5;
    double r = 0;
    if (Duration > 0) {
        // For a screen 800 wide, Duration 2 and Time 0.5 the radius is 300, or 100 when reversed.
        r = std::max(0.0, (1 - Time / Duration) * h);
    }
    if (Reverse) {
        r = h - r;
    }
    return r;
}

uint8_t TFader::IrisAlpha(double R, int x, int y) const {
    // Without this a radius of 0 would still leave a soft hole, because the rim below adds at
    // least 50 pixels.
    if (R <= 0.01) {
        return 255;
    }
    const double dx = x - Centre.X;
    const double dy = y - Centre.Y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double a = std::atan2(dx, dy);
    // The rim lies between R + 50 and R + 70. The whole factor 5 keeps it unbroken where atan2
    // jumps by a full turn. With R 100 and a sine of 0, w is 150 and a point 60 pixels out gets
    // alpha 102.
    const double w = 20 * std::fabs(std::sin(5 * a + 20 * Time)) + R + 50;
    if (d < w) {
        return static_cast<uint8_t>(std::nearbyint(255 * d / w));
    }
    return 255;
}

void TFader::DrawPlain() {
    const uint32_t c = Black(PlainAlpha());
    UD3DDevice::D3DDevice->FillRect(Rect(0, 0, UGWidget::ScreenWidth, UGWidget::ScreenHeight), {c, c, c, c});
}

void TFader::DrawIris() {
    const double h = UGWidget::ScreenWidth * 0.5;
    const double r = IrisRadius();
    // A fully open iris draws nothing, as IrisAlpha would still darken points away from the
    // centre.
    if (r >= h - 1) {
        return;
    }
    // Cells 0 .. width div 10 and 0 .. height div 10, both ends included,
    // so the corner points run one further.
    const int cols = UGWidget::ScreenWidth / CellSize + 1;
    const int rows = UGWidget::ScreenHeight / CellSize + 1;
    // A row has one more point than cells: a width of 800 gives 81 cells and 82 points.
    const int stride = cols + 1;
    Corners.resize(static_cast<size_t>(stride * (rows + 1)));
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            Corners[static_cast<size_t>(j * stride + i)] = IrisAlpha(r, i * CellSize, j * CellSize);
        }
    }
    auto corner = [&](int i, int j) { return Black(Corners[static_cast<size_t>(j * stride + i)]); };
    TD3DDevice& device = *UD3DDevice::D3DDevice;
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            const int x = i * CellSize;
            const int y = j * CellSize;
            // Corners run clockwise from the top left; neighbouring cells read the same stored
            // alphas, so their shared edges match.
            device.FillRect(Rect(x, y, x + CellSize, y + CellSize),
                            {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)});
        }
    }
}
