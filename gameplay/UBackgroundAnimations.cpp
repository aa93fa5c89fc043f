/*
 * Builds each picture as a timeline of keys: the constructors read the XML node into the first
 * key, and the periodic kinds append more keys for each appearance. BeforeDraw runs a countdown
 * and, once it is below zero and the earlier keys have played out, draws a new wait and calls the
 * subclass's Appear. An Appear starts from a hidden last key and has to leave a hidden one behind,
 * or the picture would stay in view through the wait.
 */
#include "gameplay/UBackgroundAnimations.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "frame/UGWidget.h"

namespace {

// Where the seagull starts and ends, just outside the screen.
constexpr double SeagullLeftX = -100;
constexpr double SeagullRightX = UGWidget::ScreenWidth + 100;
constexpr double SeagullFlightTime = 20;

double Number(IXMLBackgroundAnimationType* Node, const char* Name) {
    return Node->ReadAttribute(Name).AsFloat();
}

} // namespace

TSimpleBgAnimation::TSimpleBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node) {
    TKey* key = LastKey();
    key->X = Node->Get_X();
    key->Y = Node->Get_Y();
    if (Node->ReadAttribute("Mask") == 1)
        key->BlendMode = 2;
    key->Alpha = Number(Node, "Alpha");
    key->SetSprite(Folder + Node->Get_Src());
    key->Frame = UUtils::Random(key->FrameCount);
    key->FrameSpeed = Node->HasAttribute("FPS") ? Node->Get_FPS() : UUtils::RandomFloat(8, 12);
    key->AnimateAfterEnd = true;
}

TPeriodicBgAnimation::TPeriodicBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node)
    : TSimpleBgAnimation(Folder, Node) {
    // The hiding sits on a second key, which takes over the place of the first; the meteor and
    // seagull constructors read their base position back through LastKey.
    AddKey(0)->Hidden = true;
    MinPeriod = Number(Node, "MinPeriod");
    MaxPeriod = Number(Node, "MaxPeriod");
    Countdown = UUtils::RandomFloat(MinPeriod, MaxPeriod);
}

void TPeriodicBgAnimation::BeforeDraw() {
    if (GetPaused())
        return;
    UUtils::SubFrameTime(Countdown);
    // Due and the last appearance over (the animation has run to its last key).
    if (Countdown < 0 && IsFinished()) {
        // The new wait runs alongside the appearance, not after it: a seagull that draws 12 s is
        // due again as soon as its 20 s flight has ended.
        Countdown = UUtils::RandomFloat(MinPeriod, MaxPeriod);
        Appear();
    }
}

void TLightningBgAnimation::Appear() {
    const int flashes = UUtils::Random(3) + 1;
    for (int i = 0; i < flashes; ++i) {
        AddKey(0)->Hidden = false;
        AddKey(UUtils::RandomFloat(0.1, 0.2))->Hidden = true;
        AddKey(UUtils::RandomFloat(0.2, 0.5));
    }
}

TMeteorBgAnimation::TMeteorBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node)
    : TPeriodicBgAnimation(Folder, Node) {
    BaseX = LastKey()->X;
    BaseY = LastKey()->Y;
    SpreadX = Number(Node, "DX");
    SpreadY = Number(Node, "DY");
}

void TMeteorBgAnimation::Appear() {
    PKey k = AddKey(0);
    k->X = BaseX + UUtils::RandomFloat(-SpreadX, SpreadX);
    k->Y = BaseY + UUtils::RandomFloat(-SpreadY, SpreadY);
    k->Hidden = false;
    PlayFrames(false);
    AddKey(0)->Hidden = true;
}

TSeagullBgAnimation::TSeagullBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node)
    : TPeriodicBgAnimation(Folder, Node) {
    BaseY = LastKey()->Y;
    SpreadY = Number(Node, "DY");
}

void TSeagullBgAnimation::Appear() {
    const bool toRight = UUtils::RandomBool();
    PKey from = AddKey(0);
    from->X = toRight ? SeagullLeftX : SeagullRightX;
    // Mirroring and visibility are set before the second key is added, because that key carries
    // them on for the whole flight.
    from->Reversed = !toRight;
    from->Y = BaseY + UUtils::RandomFloat(-SpreadY, SpreadY);
    from->Hidden = false;
    PKey to = AddKey(SeagullFlightTime);
    to->X = toRight ? SeagullRightX : SeagullLeftX;
    to->Y = BaseY + UUtils::RandomFloat(-SpreadY, SpreadY);
    AddKey(0)->Hidden = true;
}

void TBugBgAnimation::Appear() {
    AddKey(0)->Hidden = false;
    PlayFrames(false);
    AddKey(0.1)->Hidden = true;
}
