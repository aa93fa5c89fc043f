/*
 * Runs one level, from the closed shutter before a sub-level through play to a win, a loss or the
 * way out. AfterDraw does a frame's work: it draws, gives the workers their orders, then calls
 * UpdateGame, UpdateScore and LeaveGame. State and Shutter together decide what may happen. After
 * WinSubLevel or LoseSubLevel the shutter comes down once the field has finished, and behind it
 * the screen waits for figures, bursts and bricks to come to rest before StartSubLevel replaces
 * them. A new sub-level waits for Acknowledge; FinishGame and LeaveGame lead to the next screen.
 */
#include "gameplay/UGameScreen.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UFont.h"
#include "engine/UParticleExplosion.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UBlink.h"
#include "frame/UFader.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UAmbulance.h"
#include "gameplay/UBackgroundAnimations.h"
#include "gameplay/UBlockCarrying.h"
#include "gameplay/UBrick.h"
#include "gameplay/UConstruction.h"
#include "gameplay/UCrazyMan.h"
#include "gameplay/UField.h"
#include "gameplay/UGRollMenu.h"
#include "gameplay/UGirl.h"
#include "gameplay/UHawker.h"
#include "gameplay/UMechanic.h"
#include "gameplay/UMessageRoll.h"
#include "gameplay/USupervisor.h"
#include "gameplay/UTimeBar.h"
#include "gameplay/UWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// SubLevel runs from 1 to this number and is used as an index into the configuration, so each pass
// of a level needs at least seven sub-level entries.
constexpr int SubLevelsPerLevel = 7;
// The frame's key codes that pause and acknowledge.
constexpr int KeyPause = 19;
constexpr int KeySpace = 32;
// Brick states read here.
constexpr uint8_t BrickRolling = 0;
constexpr uint8_t BrickLying = 3;
constexpr uint8_t BrickGone = 5;
// Worker states read here.
constexpr uint8_t WorkerNotEntered = 0;
constexpr uint8_t WorkerGoneHome = 2;
constexpr uint8_t WorkerIdle = 3;
// The hawker stands and calls for customers.
constexpr uint8_t HawkerCalling = 1;
constexpr uint8_t HawkerAway = 2;
// The board's turn cycle is over.
constexpr uint8_t FieldFinished = 11;
constexpr uint8_t TimeBarEmpty = 3;
// The shutter's place when down, and above the screen when up.
constexpr double ShutterX = 205;
constexpr double ShutterDownY = 15;
constexpr double ShutterUpY = -530;

TSound* Sound(const std::string& Id) {
    return USoundEngine::SoundEngine->GetSound(Id);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double v) {
    return static_cast<int>(std::nearbyint(v));
}

double RootNumber(const char* Name) {
    return UUtils::Config->ReadAttribute(Name).AsFloat();
}

// 0.7 s from now, Picture comes up centred at (450, 250): from transparent
// at three tenths of its size to opaque at EndScale within 1 s. Look sets
// the rest of its looks.
void RiseAtCentre(TAnimation& A, const std::string& Picture, double EndScale,
                  const std::function<void(TKey&)>& Look) {
    A.AddKey(0.7);
    auto from = A.AddKey(0);
    from->X = 450;
    from->Y = 250;
    from->Anchor = akCentre;
    from->Alpha = 0;
    from->SetSprite(Picture);
    from->Scale = 0.3;
    Look(*from);
    auto to = A.AddKey(1.0);
    to->Alpha = 255;
    to->Scale = EndScale;
}

// Frame 0 of the sequence the key is bound to, at (X, Y).
void DrawPicture(const TKey& Picture, double X, double Y) {
    // A key without a sequence draws nothing.
    if (TSequence* s = Picture.GetSequence())
        s->GetSprite(0)->Draw(X, Y);
}

} // namespace

namespace UGameScreen {

std::string LevelFolder(int Level) {
    return "levels/" + UUtils::IntToStr2(Level) + "/";
}

// The signed amount by which the shown score moves in one frame, faster the further it lags. With
// a frame time of 0.02, a gap of 600 moves by 0.02 * 5000 = 100, a gap of 400 by 10 and a gap of
// 50 by 2. The step is capped at the gap, so the display lands exactly on the score instead of
// swinging around it.
double ScoreStep(double Displayed, double Score, double FrameTime) {
    const double d = std::fabs(Score - Displayed);
    const double speed = d < 100 ? 100 : d < 500 ? 500 : 5000;
    const double step = std::min(FrameTime * speed, d);
    if (Score > Displayed)
        return step;
    if (Score < Displayed)
        return -step;
    return 0;
}

} // namespace UGameScreen

// The pictures of the head-up display, bound once.
struct TGameScreen::THudPictures {
    TKey Menu;
    TKey ScoreLabel;
    TKey LevelLabel;
    TKey Cabin;
};

// --- creation and destruction ------------------------------------------------------------

TGameScreen::TGameScreen(int ALevel, int ASubLevel, double AScore, double ALifeScore, int ALives,
                         bool APlayAny, IManager* AManager)
    : Self(std::make_shared<TGameScreen*>(this)) {
    // Saved progress is used as indexes: keep it to what the game has.
    IXMLTolvaneType* config = UUtils::Config;
    const int levels = std::min(config->Get_Level()->Count(), TPlayer::SiteCount);
    // The inner max keeps the upper bound at 1 or more, as std::clamp is undefined when its upper
    // bound is below the lower one. With 10 levels a saved level of 12 becomes 10.
    ALevel = std::clamp(ALevel, 1, std::max(levels, 1));
    ASubLevel = std::clamp(ASubLevel, 1, SubLevelsPerLevel);
    ALives = std::clamp(ALives, 1, std::max({config->Get_MaxLifeCount(), config->Get_InitialLifeCount(), 1}));

    LoadLevelPack(ALevel);

    auto fader = std::make_unique<TFader>();
    Fader = fader.get();
    PlayAny = APlayAny;
    // PlayAny, Level and Manager have to be set before anything below: GetLevelNode and
    // GetLevelFolder depend on the level, and the construction is handed this screen.
    Level = ALevel;
    Manager = AManager;
    Construction = std::make_unique<TConstruction>(this);
    MessageRoll = std::make_unique<TMessageRoll>();
    SubLevelTime = 0;

    IXMLLevelType* trackLevel = GetLevelNode();
    // A replay borrows the music of a random level; everything else still comes from the level
    // being played.
    if (PlayAny)
        trackLevel = config->Get_Level()->Get_Item(UUtils::Random(config->Get_MaxLevelCount()));
    Track = trackLevel->ReadAttribute("Track").AsString();

    LastKey()->SetSprite(GetLevelFolder() + "back");
    OnClick = [this](TGWidget* Sender) { ScreenClick(Sender); };

    const std::string folder = GetLevelFolder();
    IXMLBackgroundAnimationTypeList* bgs = GetLevelNode()->Get_BackgroundAnimation();
    for (int i = 0; i < bgs->Count(); ++i) {
        IXMLBackgroundAnimationType* item = bgs->Get_Item(i);
        // An entry without an Engine attribute counts as Simple. An unknown name raises an error
        // instead of being skipped, so a new engine needs a branch here.
        const std::string engine =
            item->HasAttribute("Engine") ? item->ReadAttribute("Engine").AsString() : "Simple";
        if (engine == "Simple")
            BgAnimations.push_back(std::make_unique<TSimpleBgAnimation>(folder, item));
        else if (engine == "Lightning")
            BgAnimations.push_back(std::make_unique<TLightningBgAnimation>(folder, item));
        else if (engine == "Meteor")
            BgAnimations.push_back(std::make_unique<TMeteorBgAnimation>(folder, item));
        else if (engine == "Seagull")
            BgAnimations.push_back(std::make_unique<TSeagullBgAnimation>(folder, item));
        else if (engine == "Bug")
            BgAnimations.push_back(std::make_unique<TBugBgAnimation>(folder, item));
        else
            UUtils::RaiseError("Unknown background animation engine: " + engine);
    }

    LifeIcon = std::make_unique<TAnimation>();
    // Switches off both ways to lose a sub-level, the empty time bar and the last worker gone
    // home. Winning is not affected.
    NoLose = config->ReadAttribute("CheatCode") == UGameScreen::NoLoseCode;
    ScoreFont = std::make_unique<TFont>("font02");
    LevelFont = std::make_unique<TFont>("font03");

    Hud = std::make_unique<THudPictures>();
    Hud->Menu.SetSprite("ui/rollmenu/menu01");
    Hud->ScoreLabel.SetSprite("stuff/score");
    Hud->LevelLabel.SetSprite("stuff/level");
    Hud->Cabin.SetSprite(folder + "cabin");

    Shutter = shOpen;
    // The shutter is not added as a child. AfterDraw therefore draws it by hand, and the mouse
    // handlers pass their messages on to it.
    ShutterWidget = std::make_unique<TGWidget>();
    ParchAnim = std::make_unique<TAnimation>();
    PercentsAnim = std::make_unique<TAnimation>();
    ParchAnim->Parent = ShutterWidget.get();
    PercentsAnim->Parent = ShutterWidget.get();
    ParchAnim->LastKey()->SetSprite("stuff/parch");
    TKey* percents = PercentsAnim->LastKey();
    percents->SetSprite("stuff/percents");
    percents->X = 159;
    percents->Y = 461;
    ShutterWidget->OnClick = [this](TGWidget* Sender) { Acknowledge(Sender); };

    UBlink::AddBlinks(this, "game");

    auto menu = std::make_unique<TGRollMenu>(Manager, PlayAny);
    RollMenu = menu.get();
    RollMenu->OnOpen = [this](TGWidget* Sender) { RollMenuOpened(Sender); };
    RollMenu->OnClose = [this](TGWidget* Sender) { RollMenuClosed(Sender); };
    RollMenu->OnResume = [this](TGWidget* Sender) { RollMenuResume(Sender); };
    RollMenu->OnExit = [this](TGWidget* Sender) { FinishGame(Sender); };
    AddChild(std::move(menu));

    // Both tracks are started here and the scary one is faded out at once. UpdateGame can then
    // change the mood by fading one against the other, without starting a track in mid-game.
    TSound* track = Sound(Track);
    track->Stop(0);
    track->Play();
    track->Fade(true, 0, 0.001);
    TSound* scary = Sound("tracks/scary");
    scary->Stop(0);
    scary->Play();
    scary->Fade(false, 0, 0.001);

    Fader->Start(true, std::nullopt, 0.1, fkPlain, 0);
    Manager->EnableInput(true);

    // The tip queue belongs to the player and can outlive this screen, so its handlers hold a weak
    // pointer instead of this. The lock fails once the screen is gone, and the inner pointer is
    // already null while the destructor runs.
    std::weak_ptr<TGameScreen*> self = Self;
    TTipQueue* tips = Tips();
    tips->OnShowTip = [self](TTip* Tip) {
        if (auto s = self.lock(); s && *s)
            (*s)->TipShown(Tip);
    };
    tips->OnHideTip = [self](TTip* Tip) {
        if (auto s = self.lock(); s && *s)
            (*s)->TipHidden(Tip);
    };

    // Comes after the tip handlers, the construction and the shutter have been set up, since
    // starting a sub-level closes the old tips, sets the building's progress and places the
    // shutter.
    StartSubLevel(ASubLevel, ALives, AScore, ALifeScore, true);

    auto light = std::make_unique<TGWidget>();
    light->Enabled = false;
    auto trophy = std::make_unique<TGWidget>();
    trophy->Enabled = false;
    // These join the children after the blinks and the menu, in the order fader, light, trophy.
    // The fader was already started above through its plain pointer, which stays valid when
    // ownership moves.
    AddChild(std::move(fader));
    BonusLight = AddChild(std::move(light));
    Trophy = AddChild(std::move(trophy));
}

TGameScreen::~TGameScreen() {
    *Self = nullptr;
    // The figures were created with a pointer to this screen, so they are freed here in the body,
    // while the screen's other members still exist.
    ClearLevel();
    MessageRoll.reset();
    LifeIcon.reset();
    ScoreFont.reset();
    LevelFont.reset();
    Mechanic.reset();
    TimeBar.reset();
    BlockCarrying.reset();
    Construction.reset();
    ShutterWidget.reset();
    ParchAnim.reset();
    PercentsAnim.reset();
    BgAnimations.clear();
    Hud.reset();
}

void TGameScreen::LoadLevelPack(int ALevel) {
    for (int i = 1; i <= SubLevelsPerLevel; ++i)
        USpritePool::SpritePool->UnloadPack("level" + UUtils::IntToStr2(i));
    USpritePool::SpritePool->LoadBundle("level" + UUtils::IntToStr2(ALevel), false);
}

void TGameScreen::ClearLevel() {
    Workers.clear();
    Bricks.clear();
    Explosions.clear();
    Hawker.reset();
    Girl.reset();
    CrazyMan.reset();
    Ambulance.reset();
    Field.reset();
    Supervisor.reset();
}

TPlayer* TGameScreen::Player() const {
    return Manager->GetCurrentPlayer();
}

TTipQueue* TGameScreen::Tips() const {
    return Player()->Tips.get();
}

// --- IGameScreen ----------------------------------------------------------------------------

IXMLLevelType* TGameScreen::GetLevelNode() {
    return UUtils::Config->Get_Level()->Get_Item(Level - 1);
}

// The sub-level's entry in the pass the player is in. A pass beyond the configured ones uses the
// last; a replay goes one pass back, so Pass 1 replays pass 0. The final test keeps Pass 0 in a
// replay from becoming -1.
IXMLSubLevelType* TGameScreen::GetSubLevelNode() {
    IXMLLevelType* level = GetLevelNode();
    const int passes = level->Get_Pass()->Count();
    int p = Player()->Pass;
    if (p >= passes)
        p = passes - 1;
    if (PlayAny)
        --p;
    if (p < 0)
        p = 0;
    return level->Get_Pass()->Get_Item(p)->Get_Item(SubLevel - 1);
}

// at() throws for an index outside the list. A negative index becomes a huge size_t in the cast
// and throws as well.
IWorker* TGameScreen::GetWorker(int Index) {
    return Workers.at(static_cast<size_t>(Index)).get();
}

IBrick* TGameScreen::GetBrick(int Index) {
    return Bricks.at(static_cast<size_t>(Index)).get();
}

// Decides whether the new brick is whole from the number of whole ones still around. It is whole
// below the fixed minimum, or below the number of workers on the site times the brick rate. With 3
// workers and a rate of 1.5 the product 4.5 rounds to 4, so a fourth whole brick is still made and
// a fifth is not, unless the minimum asks for it.
void TGameScreen::AddBrick(double X, double Y) {
    int active = 0;
    for (auto& w : Workers) {
        const uint8_t s = w->GetState();
        if (s != WorkerNotEntered && s != WorkerGoneHome)
            ++active;
    }
    int whole = 0;
    for (auto& b : Bricks)
        if (b->IsWhole() && b->GetState() != BrickGone)
            ++whole;
    const double rate = UUtils::StrToFloatComma(UUtils::Config->Get_BrickRate());
    const bool isWhole = whole < UUtils::Config->Get_MinBricks() || whole < RoundToInt(active * rate);
    Bricks.push_back(std::make_unique<TBrick>(this, X, Y, isWhole));
    // Workers enter by the count of bricks made so far, and a new brick restarts the wait after
    // which they go home, see WorkersArriveLeave.
    ++BricksCreated;
    LeaveTimer = 0;
}

void TGameScreen::ExplodeAnimation(TAnimation* Anim) {
    const double x = Anim->GetCurrent().X;
    // Near or beyond the sides of the screen there is neither a burst nor a sound. Both limits are
    // exclusive.
    if (!(x > 100 && x < 800))
        return;
    auto burst = std::make_unique<TParticleExplosion>();
    burst->ExplodeAnimation(*Anim);
    Explosions.push_back(std::move(burst));
    Sound("fx/worker explode")->Play();
}

void TGameScreen::ShowMessageRoll(uint8_t Kind, bool Hold, bool Locked) {
    MessageRoll->Show(Kind, Hold, Locked);
}

// --- workers ----------------------------------------------------------------------------------

void TGameScreen::AddWorker() {
    Workers.push_back(std::make_unique<TWorker>(this));
}

// Gives each idle worker one order for this frame. With no brick left on the site he rests, even
// when tired. A tired worker eats if the hawker is calling and otherwise wanders. A fit one
// fetches the first lying brick, or wanders while the bricks present are in some other state, such
// as still rolling.
void TGameScreen::DispatchWorkers() {
    for (auto& w : Workers) {
        if (w->GetState() != WorkerIdle)
            continue;
        const bool anyBrick =
            std::any_of(Bricks.begin(), Bricks.end(), [](auto& b) { return b->GetState() != BrickGone; });
        if (!anyBrick) {
            w->Rest();
        } else if (w->IsTired()) {
            if (Hawker->GetState() == HawkerCalling)
                w->GoEat();
            else
                w->Wander();
        } else {
            auto lying = std::find_if(Bricks.begin(), Bricks.end(),
                                      [](auto& b) { return b->GetState() == BrickLying; });
            if (lying != Bricks.end())
                w->FetchBrick(lying->get());
            else
                w->Wander();
        }
    }
}

// Works in two phases. First the workers come in, each once enough bricks have been made; when
// none is left outside, the leaving phase starts with the next frame. Worker i belongs to entry i
// of the configuration, which holds because StartSubLevel creates one worker per entry in order.
void TGameScreen::WorkersArriveLeave() {
    if (State != gsPlaying)
        return;
    IXMLWorkerTypeList* entries = GetSubLevelNode()->Get_Worker();
    if (WorkersArriving) {
        bool waiting = false;
        for (size_t i = 0; i < Workers.size(); ++i) {
            IWorker* w = Workers[i].get();
            if (w->GetState() != WorkerNotEntered)
                continue;
            if (entries->Get_Item(static_cast<int>(i))->Get_Bricks() <= BricksCreated)
                w->Enter();
            waiting = waiting || w->GetState() == WorkerNotEntered;
        }
        if (!waiting)
            WorkersArriving = false;
        return;
    }
    for (size_t i = 0; i < Workers.size(); ++i) {
        IWorker* w = Workers[i].get();
        // Those gone or already told to go are passed over, and the break below ends the search at
        // the first worker still staying. So they leave in list order, one at a time. With leaving
        // times 20 and 10, the first is told to go once the timer has passed 20 without a new
        // brick, and the second after a further 10.
        if (w->GetState() == WorkerGoneHome || w->GetPendingAction() != 0)
            continue;
        if (entries->Get_Item(static_cast<int>(i))->Get_LeavingTime() < LeaveTimer) {
            w->SetPendingAction(1);
            LeaveTimer = 0;
        }
        break;
    }
    // all_of is true for an empty list, so a sub-level without worker entries would be lost as
    // soon as the leaving phase starts. IsFinished lets the last worker's animation end first.
    const bool allGone = std::all_of(Workers.begin(), Workers.end(), [](auto& w) {
        return w->GetState() == WorkerGoneHome && w->IsFinished();
    });
    if (allGone && State == gsPlaying && !NoLose) {
        ShowMessageRoll(4, true, false);
        LoseSubLevel();
    }
}

// --- the frame ---------------------------------------------------------------------------------

void TGameScreen::AfterDraw() {
    DrawPicture(Hud->Menu, 0, 0);
    DrawPicture(Hud->ScoreLabel, 11, 66);
    DrawPicture(Hud->LevelLabel, 23, 116);
    char levelText[32];
    std::snprintf(levelText, sizeof levelText, "%d/%d", Level, SubLevel);
    LevelFont->TextOut(levelText, 81, 127);
    TimeBar->Draw();
    for (auto& bg : BgAnimations)
        bg->Draw();
    Construction->Draw();
    Field->Draw();
    ParchAnim->Draw();
    ShutterWidget->Draw();
    PercentsAnim->Draw();

    WorkersArriveLeave();
    DispatchWorkers();

    Sorter.Items.clear();
    Sorter.Add(Mechanic.get());
    BlockCarrying->Advance(&Sorter);
    Sorter.Add(Hawker.get());
    Sorter.Add(Girl.get());
    Sorter.Add(CrazyMan.get());
    Sorter.Add(Ambulance.get());
    for (auto& b : Bricks) {
        const uint8_t s = b->GetState();
        // Gone bricks stay in Bricks until ClearLevel, which keeps the indexes of GetBrick stable,
        // so they have to be left out here. Rolling ones are not shown unless the shutter is fully
        // open.
        if (s == BrickGone || (s == BrickRolling && Shutter != shOpen))
            continue;
        Sorter.Add(b.get());
    }
    for (auto& w : Workers)
        Sorter.Add(w.get());
    Sorter.Sort();
    Sorter.Draw();
    // The sorter holds plain pointers, and UpdateGame below may start a new sub-level that frees
    // these figures.
    Sorter.Items.clear();

    for (auto& e : Explosions)
        e->Draw();
    Supervisor->Draw();
    IXMLLevelType* level = GetLevelNode();
    DrawPicture(Hud->Cabin, level->ReadAttribute("CabinX").AsFloat(),
                level->ReadAttribute("CabinY").AsFloat());
    MessageRoll->Draw();
    ScoreFont->TextOut(std::to_string(static_cast<long long>(std::nearbyint(DisplayedScore))), 25, 83);
    LifeIcon->Draw();

    UpdateGame();
    UpdateScore();
    // Comes last, so this method touches no member after the manager has been asked for another
    // screen.
    LeaveGame();
}

// Shows the picture for the current Lives, so Lives has to be changed before the call. When
// animated, frames 0 to 4 run five times at 0.2 s each, 1 s in all, and the icon then rests on
// frame 0.
void TGameScreen::UpdateLifeIcon(bool Animate) {
    auto k = LifeIcon->AddKey(0);
    k->SetSprite("stuff/life" + UUtils::IntToStr2(Lives));
    k->X = 734;
    k->Y = 57;
    k->FrameSpeed = 30;
    if (Animate) {
        for (int i = 0; i < 5; ++i) {
            LifeIcon->AddKey(0)->Frame = 0;
            LifeIcon->AddKey(0.2)->Frame = 4;
        }
    }
    LifeIcon->AddKey(0)->Frame = 0;
}

void TGameScreen::WMKeyDown(TWidgetMessage& Msg) {
    const int key = Msg.Data.value_or(0);
    if (key != KeyPause && key != KeySpace)
        return;
    Manager->TogglePause();
    // A key acknowledges like a click on the shutter, which also ends a
    // held message of the lost sub-level.
    if (State == gsWaiting)
        Acknowledge(this);
    Acknowledged = true;
}

void TGameScreen::WMMouseDown(TWidgetMessage& Msg) {
    ShutterWidget->DispatchIfVisible(Msg);
    // The field gets the press only if no widget has captured the mouse; the shutter had its
    // chance in the line above.
    if (!GetCaptured() && Field)
        Field->MouseDown();
    TGWidget::WMMouseDown(Msg);
}

void TGameScreen::WMMouseUp(TWidgetMessage& Msg) {
    ShutterWidget->DispatchIfVisible(Msg);
    if (Field)
        Field->MouseUp();
    TGWidget::WMMouseUp(Msg);
}

void TGameScreen::WMMouseMove(TWidgetMessage& Msg) {
    ShutterWidget->DispatchIfVisible(Msg);
    if (Field)
        Field->MouseMove(Msg.X, Msg.Y);
}

void TGameScreen::ScreenClick(TGWidget* Sender) {
    (void)Sender;
    // Only a tip the player can see is closed; one hidden behind the shutter waits.
    TTipQueue* tips = Tips();
    if (!tips->IsEmpty() && tips->GetTip(0)->Visible)
        tips->CloseCurrent();
}

void TGameScreen::TipShown(TTip* Tip) {
    (void)Tip;
    SetFrozen(ShouldFreeze());
}

void TGameScreen::TipHidden(TTip* Tip) {
    (void)Tip;
    SetFrozen(ShouldFreeze());
}

// The two reasons for standing still are a paused game and a visible tip. Callers pass this result
// to SetFrozen instead of a fixed value, so ending one reason does not wake the game while the
// other still holds.
bool TGameScreen::ShouldFreeze() {
    if (State == gsPaused)
        return true;
    // The queue's tips are added to the current screen (a tip being shown
    // may not be a child yet).
    TTipQueue* tips = Tips();
    return tips->GetParent() == this && !tips->IsEmpty() && tips->GetTip(0)->Visible;
}

// Stops or resumes the level's moving parts. The null tests matter because tip events can arrive
// before StartSubLevel has created them. The shutter, the menu and the bursts are not touched, so
// the shutter can still move during a pause.
void TGameScreen::SetFrozen(bool Frozen) {
    if (Field)
        Field->Paused = Frozen;
    auto pause = [Frozen](TAnimation* a) {
        if (a)
            a->SetPaused(Frozen);
    };
    pause(BlockCarrying.get());
    if (TimeBar)
        TimeBar->SetPaused(Frozen);
    pause(Mechanic.get());
    pause(Supervisor.get());
    if (Construction)
        Construction->SetPaused(Frozen);
    if (MessageRoll)
        MessageRoll->SetPaused(Frozen);
    pause(Hawker.get());
    pause(Girl.get());
    pause(CrazyMan.get());
    pause(Ambulance.get());
    for (auto& b : Bricks)
        pause(b.get());
    for (auto& w : Workers)
        pause(w.get());
    for (auto& bg : BgAnimations)
        pause(bg.get());
}

// --- sub-level states and the shutter ------------------------------------------------------------

void TGameScreen::StartSubLevel(int ASubLevel, int ALives, double AScore, double ALifeScore, bool NewGame) {
    // The tips go first: their events reach objects that are about to be freed.
    Tips()->CloseAll();
    ClearLevel();
    SubLevelTime = 0;

    SubLevel = ASubLevel;
    Lives = ALives;
    Score = AScore;
    LifeScore = ALifeScore;
    DisplayedScore = Score;
    ScaryPlaying = false;
    ScaryTimer = 0;
    LevelCompleted = false;

    WorkersArriving = true;
    BricksCreated = 0;
    LeaveTimer = 0;
    HawkerTimer = 0;
    GirlTimer = 0;

    // The field is told how many times in a row the player has lost; a win sets that count back to
    // 0.
    Field = std::make_unique<TField>(this, Manager, FailCount);
    Supervisor = std::make_unique<TSupervisor>();
    const int workers = GetSubLevelNode()->Get_Worker()->Count();
    for (int i = 0; i < workers; ++i)
        AddWorker();

    UUtils::ResetFrameTimer();
    UpdateLifeIcon(false);

    // Between sub-levels the mechanic, the time bar and the block carrying live on, so a bar that
    // is still draining goes on doing so. Just the count of delivered blocks starts again.
    if (NewGame) {
        Mechanic.reset();
        TimeBar.reset();
        BlockCarrying.reset();
    }
    if (!Mechanic)
        Mechanic = std::make_unique<TMechanic>();
    if (!TimeBar)
        TimeBar = std::make_unique<TTimeBar>(this, Manager);
    if (!BlockCarrying)
        BlockCarrying = std::make_unique<TBlockCarrying>(this);
    BlockCarrying->ResetCount();

    Hawker = std::make_unique<THawker>(this);
    Girl = std::make_unique<TGirl>(this);
    CrazyMan = std::make_unique<TCrazyMan>(this);
    Ambulance = std::make_unique<TAmbulance>(this);

    // Until play begins, the building shows the previous sub-level as finished. UpdateGame
    // switches to this sub-level at 0 when the shutter goes up.
    if (SubLevel == 1)
        Construction->SetProgress(1, 0.0);
    else
        Construction->SetProgress(SubLevel - 1, 1.0);

    State = gsWaiting;
    Acknowledged = false;
    SetShutterText(0, SubLevel - 1);
    ShowShutterClosed();
}

std::string TGameScreen::ShutterPicture() {
    return ShutterKind == 1 ? std::string("stuff/gameover") : GetLevelFolder() + "parch";
}

// Chooses what the shutter shows: kind 1 is the game-over picture, any other the level's own
// parchment at frame Index. It has to be called before ShutterDown or ShutterUp, which copy these
// values into their keys.
void TGameScreen::SetShutterText(uint8_t Kind, int Index) {
    ShutterKind = Kind;
    ShutterIndex = Index;
    PercentsAnim->AddKey(0)->Frame = Index;
}

// Puts the shutter down without any movement, dropping its queued keys.
void TGameScreen::ShowShutterClosed() {
    Shutter = shClosed;
    ShutterWidget->ClearKeys();
    TKey* k = ShutterWidget->LastKey();
    k->SetSprite(ShutterPicture());
    k->Frame = ShutterIndex;
    k->X = ShutterX;
    k->Y = ShutterDownY;
}

// Drops the shutter from above the screen and lets it overshoot: to 45 in 0.4 s, then back to its
// resting place at 15 in 0.1 s. It may be called just when the shutter is fully open and raises an
// error otherwise. UpdateGame changes shClosing to shClosed when the keys have run out.
void TGameScreen::ShutterDown() {
    if (Shutter != shOpen)
        UUtils::RaiseError("ShutterDown failed");
    Tips()->HideFirst();
    const std::string picture = ShutterPicture();
    auto top = ShutterWidget->AddKey(0);
    top->SetSprite(picture);
    top->Frame = ShutterIndex;
    top->X = ShutterX;
    top->Y = ShutterUpY;
    auto low = ShutterWidget->AddKey(0.4);
    low->Frame = ShutterIndex;
    low->Y = 45;
    auto rest = ShutterWidget->AddKey(0.1);
    rest->Frame = ShutterIndex;
    rest->Y = ShutterDownY;
    auto percents = PercentsAnim->AddKey(0);
    percents->Frame = ShutterIndex;
    percents->Hidden = ShutterKind == 1;
    Shutter = shClosing;
}

// The reverse way, allowed just from fully closed. It brings back the first tip that ShutterDown
// hid, which may freeze the game again.
void TGameScreen::ShutterUp() {
    if (Shutter != shClosed)
        UUtils::RaiseError("ShutterUp failed");
    Tips()->ShowFirst();
    auto down = ShutterWidget->AddKey(0);
    down->SetSprite(ShutterPicture());
    down->Frame = ShutterIndex;
    down->X = ShutterX;
    down->Y = ShutterDownY;
    auto up = ShutterWidget->AddKey(0.5);
    up->Frame = ShutterIndex;
    up->Y = ShutterUpY;
    PercentsAnim->AddKey(0)->Frame = ShutterIndex;
    Shutter = shOpening;
}

int TGameScreen::BlocksNeeded() {
    return GetSubLevelNode()->Get_Block()->Count();
}

void TGameScreen::UpdateGame() {
    if (LevelCompleted) {
        // A finished level moves on without a click. Acknowledge has no effect on State while it
        // is still gsWon, so it is called each frame after the 5 until the screen has reached
        // gsWaiting.
        UUtils::AddFrameTime(AutoAckTimer);
        if (AutoAckTimer > 5.0)
            Acknowledge(this);
    }

    if (State == gsPlaying) {
        UUtils::AddFrameTime(SubLevelTime);
        UUtils::AddFrameTime(LeaveTimer);
        UUtils::AddFrameTime(HawkerTimer);
        UUtils::AddFrameTime(GirlTimer);
        if (ScaryTimer > 0)
            UUtils::SubFrameTime(ScaryTimer);
        // The upper test keeps a bar that stays low from showing the message each frame: the timer
        // has to fall below 5000 before it is raised again.
        if (TimeBar->IsScary() && ScaryTimer < 5000) {
            ScaryTimer = 10000;
            ShowMessageRoll(1, false, false);
        }
    }
    // The flag records which track is audible, so each fade is started once, when the timer starts
    // or ends.
    if (ScaryPlaying && ScaryTimer <= 0) {
        ScaryTimer = 0;
        ScaryPlaying = false;
        Sound(Track)->Fade(true, 0, 2.0);
        Sound("tracks/scary")->Fade(false, 0, 2.0);
    } else if (!ScaryPlaying && ScaryTimer > 0) {
        ScaryPlaying = true;
        Sound(Track)->Fade(false, 0, 2.0);
        Sound("tracks/scary")->Fade(true, 0, 2.0);
    }

    // The timer goes back to 0 on arrival, so the next interval counts from there and not from the
    // hawker's departure.
    if (HawkerTimer > RootNumber("HawkerTime") && Hawker->GetState() == HawkerAway) {
        HawkerTimer = 0;
        Hawker->Arrive();
    }
    if (GirlTimer > RootNumber("GirlTime") && Girl->IsFinished()) {
        GirlTimer = 0;
        Girl->Appear();
        CrazyMan->Appear();
    }

    // Held at 0.99 so that clearing the field alone does not complete the building. WinSubLevel
    // sets the full 1.0.
    if (State == gsPlaying)
        Construction->SetProgress(SubLevel, std::min(Field->ClearedFraction(), 0.99));

    TimeBar->Update();
    if (TimeBar->GetState() == TimeBarEmpty && State == gsPlaying && !NoLose) {
        ShowMessageRoll(3, true, false);
        LoseSubLevel();
    }

    // Settled before the tests below, which need a fully open or fully closed shutter.
    if (ShutterWidget->IsFinished()) {
        if (Shutter == shClosing)
            Shutter = shClosed;
        else if (Shutter == shOpening)
            Shutter = shOpen;
    }

    // The shutter comes down once per ending: ShutterDown leaves shOpen at once, so this block is
    // not entered again in the following frames.
    if (Field->State == FieldFinished && Shutter == shOpen) {
        if (State == gsLifeLost) {
            SetShutterText(0, SubLevel - 1);
            LifeLostPending = true;
            ShutterDown();
        } else if (State == gsWon) {
            LevelCompleted = SubLevel >= SubLevelsPerLevel;
            GameCompleted = LevelCompleted && Level >= UUtils::Config->Get_MaxLevelCount();
            // Uses the number before it is raised below. After winning sub-level 2 the shutter
            // shows frame 2, and StartSubLevel for sub-level 3 asks for 3 - 1 = 2 again, so the
            // picture does not change behind the scenes. After the last one the frame is 7.
            SetShutterText(0, SubLevel);
            ShutterDown();
            if (SubLevel < SubLevelsPerLevel)
                ++SubLevel;
            else if (!PlayAny)
                ShowTrophy();
        } else if (State == gsGameOver) {
            SetShutterText(1, 0);
            GameOver = true;
            ShutterDown();
        }
    }

    // Waits for the figures, bursts and bricks to come to rest, since StartSubLevel frees them.
    if (Shutter == shClosed && (State == gsLifeLost || State == gsWon || State == gsGameOver) &&
        AllCharactersIdle() && ExplosionsDone() && BricksSettled()) {
        // Points the display has not run up yet still count towards the next
        // extra life; a new sub-level starts with the whole score shown.
        const double notShown = Score - DisplayedScore;
        if (!PlayAny) {
            TPlayer* p = Player();
            p->Score = Score;
            p->LifeScore = LifeScore + notShown;
            p->Level = Level;
            p->SubLevel = SubLevel;
            // The profile gets the reduced number at once, while Lives itself falls when play
            // resumes, so that the icon can animate. With 3 lives the profile says 2 and the
            // screen goes on showing 3 until then. LifeLostPending must survive StartSubLevel for
            // this.
            p->Lives = LifeLostPending ? Lives - 1 : Lives;
        }
        if (LevelCompleted) {
            Construction->SetProgress(SubLevel, 1.0);
            State = gsWaiting;
            Acknowledged = false;
        } else if (GameOver) {
            State = gsWaiting;
            Acknowledged = false;
        } else {
            StartSubLevel(SubLevel, Lives, Score, LifeScore + notShown, false);
        }
    }

    // Even after a click, play waits until the score has run up to within 1 point and the time bar
    // has drained, because Fill below starts the bar anew.
    if (State == gsWaiting && Acknowledged && std::fabs(DisplayedScore - Score) < 1.0 &&
        TimeBar->GetState() == TimeBarEmpty) {
        if (LevelCompleted || GameOver) {
            FinishGame(this);
        } else {
            State = gsPlaying;
            ShutterUp();
            if (LifeLostPending) {
                LifeLostPending = false;
                --Lives;
                UpdateLifeIcon(true);
            }
            Field->Start();
            TimeBar->Fill();
            Construction->SetProgress(SubLevel, 0.0);
        }
    }

    // A win needs a cleared field and enough blocks, where those lying at the bottom count as well
    // as those delivered. With 5 needed, 3 delivered and 2 at the bottom, a cleared field wins;
    // with 1 at the bottom the player gets tip 10 instead. Tip 9 tells of the opposite case,
    // enough delivered but the field not yet cleared.
    const int blocks = BlocksNeeded();
    const int delivered = BlockCarrying->GetCount();
    const bool cleared = Field->IsCleared();
    if (State == gsPlaying && cleared && blocks > delivered + Field->CountBottomBoxes())
        ShowTipAboutBlocks(10);
    if (State == gsPlaying && !cleared && blocks <= delivered)
        ShowTipAboutBlocks(9);
    if (State == gsPlaying && cleared && blocks <= delivered + Field->CountBottomBoxes())
        WinSubLevel();
}

void TGameScreen::ShowTipAboutBlocks(int TipNo) {
    const TD3DDevice* device = UD3DDevice::D3DDevice;
    Tips()->ShowTipOnce(TipNo, 0, device->Width * 0.5, device->Height * 0.65, 0, 0, 0);
}

// Both rise with the same timing, the light growing to 4 times its size while the trophy stops at
// its own.
void TGameScreen::ShowTrophy() {
    RiseAtCentre(*BonusLight, "elements/bonuslight03", 4.0, [](TKey& k) {
        k.BlendMode = bmAdditive;
        k.AnimateAfterEnd = true;
        k.FrameSpeed = 15;
    });
    RiseAtCentre(*Trophy, "ui/mapscreen/trophy" + UUtils::IntToStr2(Level), 1.0, [](TKey&) {});
}

// Ends the sub-level as won. State changes early, so a second call or a loss in the same frame
// does nothing. SubLevel stays as it is until the shutter comes down, and the calls below rely on
// that.
void TGameScreen::WinSubLevel() {
    if (State != gsPlaying)
        return;
    // After the last sub-level of a real game the menu stops taking clicks and keys, so the player
    // cannot exit before the finished level has been recorded.
    if (SubLevel >= SubLevelsPerLevel && !PlayAny)
        RollMenu->Active = false;
    ScaryTimer = 0;
    State = gsWon;
    Field->SetFinishMode(2);
    NotifyWorkersWon();
    EndSubLevelCharacters(true);
    DropAllBricks();
    TimeBar->Drain(true);
    Construction->SetProgress(SubLevel, 1.0);
    PlayJingle(2);
    FailCount = 0;
    AddConstructionYears();
}

void TGameScreen::LoseSubLevel() {
    if (State != gsPlaying)
        return;
    ScaryTimer = 0;
    // Lives includes the one being played: with 2 the player goes on with 1, and with 1 the game
    // is over.
    State = Lives >= 2 ? gsLifeLost : gsGameOver;
    Field->SetFinishMode(1);
    TimeBar->Drain(false);
    EndSubLevelCharacters(false);
    DropAllBricks();
    PlayJingle(1);
    ++FailCount;
}

// Sends everybody off. The workers vanish one after another, at 0.5, 0.9, 1.3 and so on; absent
// ones take no place in that row, so they leave no gap.
void TGameScreen::EndSubLevelCharacters(bool Won) {
    WorkersArriving = false;
    Hawker->SetVanishTimer(0);
    Girl->SetVanishTimer(0);
    CrazyMan->SetVanishTimer(0);
    Ambulance->SetVanishTimer(0);
    double delay = 0.5;
    for (auto& w : Workers) {
        if (w->IsAbsent())
            continue;
        w->ScheduleVanish(Won, delay);
        delay += 0.4;
    }
}

void TGameScreen::NotifyWorkersWon() {
    for (auto& w : Workers)
        w->Celebrate();
}

void TGameScreen::DropAllBricks() {
    // Each brick gets its own random delay between 0 and 2, so they do not all go at once.
    for (auto& b : Bricks)
        b->Vanish(UUtils::RandomFloat(0, 2));
}

// Together with the two tests below this tells whether the sub-level's objects may be freed. An
// empty list counts as done.
bool TGameScreen::AllCharactersIdle() {
    return Hawker->IsAway() && Girl->IsIdle() && CrazyMan->IsIdle() && Ambulance->IsIdle() &&
           std::all_of(Workers.begin(), Workers.end(), [](auto& w) { return w->IsAbsent(); });
}

bool TGameScreen::ExplosionsDone() {
    return std::all_of(Explosions.begin(), Explosions.end(), [](auto& e) { return e->Finished; });
}

bool TGameScreen::BricksSettled() {
    return std::all_of(Bricks.begin(), Bricks.end(), [](auto& b) { return b->IsNotFading(); });
}

// Pauses just from play with an open shutter and resumes just from a pause with a closed one. In
// other cases, such as a moving shutter, it returns without touching the menu.
void TGameScreen::TogglePause() {
    if (State == gsPlaying && Shutter == shOpen) {
        // State changes before the shutter moves, because hiding or showing a tip can call back
        // into ShouldFreeze, which reads it.
        State = gsPaused;
        SetShutterText(0, SubLevel - 1);
        ShutterDown();
        USoundEngine::SoundEngine->StopGroup(1, 0);
    } else if (State == gsPaused && Shutter == shClosed) {
        State = gsPlaying;
        SetShutterText(0, SubLevel - 1);
        ShutterUp();
    } else {
        return;
    }
    if (State == gsPaused)
        RollMenu->Open();
    else
        RollMenu->Close();
    // After resuming, a tip that is visible again keeps the game frozen until it is closed.
    SetFrozen(ShouldFreeze());
}

// A click on the shutter either releases a waiting sub-level or ends a pause. While waiting it
// merely sets the flag; UpdateGame decides when play can really start.
void TGameScreen::Acknowledge(TGWidget* Sender) {
    (void)Sender;
    RollMenu->Close();
    if (State == gsWaiting) {
        Acknowledged = true;
        MessageRoll->Hide();
    } else if (State == gsPaused) {
        TogglePause();
    }
}

// Pausing opens the menu and opening the menu pauses. The test of State breaks that circle, and
// the repeated Open inside TogglePause finds the menu already opening.
void TGameScreen::RollMenuOpened(TGWidget* Sender) {
    (void)Sender;
    if (State != gsPaused)
        TogglePause();
}

void TGameScreen::RollMenuClosed(TGWidget* Sender) {
    (void)Sender;
    if (State == gsPaused)
        TogglePause();
}

void TGameScreen::RollMenuResume(TGWidget* Sender) {
    (void)Sender;
    TogglePause();
}

// --- score, lives, music and the end of the game ---------------------------------------------------

void TGameScreen::UpdateScore() {
    const double delta = UGameScreen::ScoreStep(DisplayedScore, Score, UUtils::FrameTime());
    DisplayedScore += delta;
    LifeScore += delta;
    const double pointsForLife = RootNumber("PointsForLife");
    if (LifeScore > pointsForLife) {
        LifeScore -= pointsForLife;
        if (Lives < UUtils::Config->ReadAttribute("MaxLifeCount").AsInteger()) {
            ++Lives;
            Sound("fx/life up")->Play();
            UpdateLifeIcon(true);
        }
    }
}

// Makes room for jingle N: the track fades out and stops within 1 s, the jingle starts at 1 s, and
// the track plays again when it is over. A jingle of 4 s brings the music back at 4 + 1 = 5 s.
void TGameScreen::PlayJingle(int N) {
    char name[32];
    std::snprintf(name, sizeof name, "Jingle%dDuration", N);
    const double d = RootNumber(name) + 1.0;
    TSound* track = Sound(Track);
    track->Fade(false, 0, 1.0);
    track->Stop(1.0);
    track->Fade(true, d, 0.001);
    track->PlayDelayed(d);
    Sound("fx/jingle " + std::to_string(N))->PlayDelayed(1.0);
}

void TGameScreen::FadeOutMusic(bool FadeIn) {
    TSound* track = Sound(Track);
    TSound* scary = Sound("tracks/scary");
    (ScaryPlaying ? scary : track)->Fade(FadeIn, 0, 1.0);
    scary->Stop(1.0);
    track->Stop(1.0);
}

// Adds the time of a won sub-level to the years of this level and pass. SubLevelTime grows during
// play alone, so pauses and lost attempts do not count: at 0.5 years per second, 60 s add 30
// years. Replays and passes outside the table add nothing.
void TGameScreen::AddConstructionYears() {
    TPlayer* p = Player();
    if (PlayAny || p->Pass < 0 || p->Pass >= TPlayer::PassesWithYears)
        return;
    const double perSecond =
        UUtils::StrToFloatComma(UUtils::Config->ReadAttribute("YearsPerSecond").AsString());
    p->Years[static_cast<size_t>(Level)][static_cast<size_t>(p->Pass)] += perSecond * SubLevelTime;
}

// Resets the profile but carries over level, pass, years, completions and the state of the tips.
// The years and completions are copied by value and the tips go through a temporary queue, since
// Reset works on the originals.
void TGameScreen::ResetProfileAfterGameOver(TPlayer& P) {
    const int level = P.Level;
    const int pass = P.Pass;
    const auto years = P.Years;
    const auto completions = P.Completions;
    TTipQueue tipsState;
    P.Tips->CopyStateTo(tipsState);
    P.Reset();
    P.Level = level;
    P.SetPass(pass);
    P.Years = years;
    P.Completions = completions;
    tipsState.CopyStateTo(*P.Tips);
}

void TGameScreen::FinishGame(TGWidget* Sender) {
    (void)Sender;
    // Both the menu's exit and the end of a game lead here, and the profile must not be advanced
    // twice.
    if (Finishing)
        return;
    Finishing = true;
    TPlayer* p = Player();
    int rank = -1;
    if (GameCompleted && p->Pass >= 0) {
        // Read before SetPass below raises the pass, so the rank is that of the pass just
        // finished.
        rank = p->GetRank(p->Pass);
        // 0 is no rank.
        if (rank == 0)
            rank = -1;
    }
    Fader->Start(false, std::nullopt, 0.5, fkPlain, LevelCompleted ? 0.5 : 0);
    if (LevelCompleted) {
        BonusLight->ResetToCurrent();
        BonusLight->AddKey(0.3)->Alpha = 0;
    }
    FadeOutMusic(false);
    if (!PlayAny) {
        if (GameOver) {
            Manager->AddHighScore(p->Name, RoundToInt(Score), p->Pass, rank);
            ResetProfileAfterGameOver(*p);
            if (p->Pass >= 0 && p->Pass < TPlayer::PassesWithYears)
                p->Years[static_cast<size_t>(Level)][static_cast<size_t>(p->Pass)] = 0;
        } else if (LevelCompleted) {
            // The next level starts at its first sub-level. After the last level the pass goes up
            // and the level returns to 1, which overrides the increment above. The screen's own
            // Level is untouched and still names the finished level for LeaveGame.
            p->Level += 1;
            p->SubLevel = 1;
            if (GameCompleted) {
                p->SetPass(p->Pass + 1);
                p->Level = 1;
            }
        }
    }
    State = gsLeaving;
    Manager->AddHighScore(p->Name, RoundToInt(p->Score), p->Pass, rank);
}

// Waits for the fade to end and then picks the next screen once; Left is needed because State
// stays gsLeaving.
void TGameScreen::LeaveGame() {
    if (State != gsLeaving || Left || !Fader->IsDone())
        return;
    Left = true;
    if (GameOver && !PlayAny)
        Manager->ShowHighScores(false, false);
    else if (GameCompleted && !PlayAny)
        Manager->ShowMap(false, Level, true);
    else if (PlayAny)
        Manager->ShowMap(true, -1, false);
    else if (LevelCompleted)
        Manager->ShowMap(false, Level, false);
    else
        Manager->ShowMainMenu();
}
