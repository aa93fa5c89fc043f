#include "frame/UBlink.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"

#include <algorithm>
#include <memory>

namespace {

constexpr double FlashFramesPerSecond = 15;
constexpr uint8_t AdditiveBlend = 2;

} // namespace

TBlink::TBlink(double AX, double AY) : X(AX), Y(AY) {}

void TBlink::PauseRange(double& Low, double& High) {
    const double a = UUtils::Config->ReadAttribute("BlinkMinTime").AsFloat();
    const double b = UUtils::Config->ReadAttribute("BlinkMaxTime").AsFloat();
    // Bounds given the wrong way round or below 0 still give pauses inside
    // the range they span, and never a negative one.
    Low = std::max(0.0, std::min(a, b));
    High = std::max(0.0, std::max(a, b));
}

void TBlink::BeforeDraw() {
    if (!IsFinished()) {
        return;
    }
    ClearKeys();
    double low = 0;
    double high = 0;
    PauseRange(low, high);
    // The pause shows nothing: the key it starts from has no picture.
    auto k = AddKey(UUtils::RandomFloat(low, high));
    k->BlendMode = AdditiveBlend;
    k->FrameSpeed = FlashFramesPerSecond;
    k->X = X;
    k->Y = Y;
    k->Anchor = akCentre;
    k->SetSprite("stuff/meblink" + UUtils::IntToStr2(UUtils::RandomBool() ? 1 : 2));
    PlayFrames(false);
}

namespace UBlink {

void AddBlinks(TGWidget* Widget, const std::string& Place) {
    IXMLBlinkTypeList* list = UUtils::Config->Get_Blink();
    for (int i = 0; i < list->Count(); ++i) {
        IXMLBlinkType* item = list->Get_Item(i);
        if (item->Get_Place() == Place) {
            Widget->AddChild(std::make_unique<TBlink>(item->Get_X(), item->Get_Y()));
        }
    }
}

} // namespace UBlink
