/*
 * Scripts a set of small looping animations as key frames, all from the constructor, and
 * afterwards only has to react to Done and Escape. The Add methods create their actors with
 * NewActor, give them keys in rising time order through the helpers, hold each timed script to the
 * end of its cycle and close it with LoopAll. No code keeps the actors in step while they run:
 * marbles, bricks, box and walkers fit together because their times agree, so a time changed in
 * one actor has to be changed in its partners too.
 */
#include "menus/UGHelpScreen.h"

#include "engine/USprite.h"
#include "engine/UUtils.h"
#include "frame/UGDialog.h"
#include "gameplay/UMoveEffect.h"

#include <algorithm>
#include <string>

namespace {

// Scripting in seconds from the start of an actor's loop: every key is
// added at such a time, after the keys before it.

// A key at T; what changes on it runs from the previous key to T.
PKey KeyAt(TAnimation& A, double T) {
    // AddKey takes a step from the last key, not a time: with the last key at 1.25, T = 1.45 adds
    // a step of 0.2. If T has already passed, the step is 0 and the key lands late, at the time of
    // the last one.
    return A.AddKey(std::max(0.0, T - A.LastKey()->Time));
}

// The picture holds still until T; a key at T.
PKey HoldUntil(TAnimation& A, double T) {
    return A.AddStill(std::max(0.0, T - A.LastKey()->Time));
}

// The whole script repeats.
void LoopAll(TAnimation& A) {
    // The loop ends at the last key, so hold the actor to the end of its cycle first; a shorter
    // script would drift away from the others.
    A.LoopRange(A.GetKeys().front().get(), A.LastKey());
}

void Place(TKey& K, const std::string& Sprite, double X, double Y) {
    K.SetSprite(Sprite);
    K.X = X;
    K.Y = Y;
}

// Sprite appears at T 50 pixels above (X, Y), transparent, and falls into
// place, opaque, in 0.25 s.
void FallIn(TAnimation& A, const std::string& Sprite, double X, double Y, double T) {
    auto k = KeyAt(A, T);
    Place(*k, Sprite, X, Y - 50);
    // A new key starts as a copy of the one before, so what an earlier round left in these fields
    // must be set back.
    k->Hidden = false;
    k->Alpha = 0;
    k->Frame = 0;
    auto in = HoldUntil(A, T + 0.25);
    in->Y = Y;
    in->Alpha = 255;
}

// The marble Sprite rests until T, then plays its kill picture from frame 0
// to the last frame in 0.2 s.
void Kill(TAnimation& A, const std::string& Sprite, double T) {
    HoldUntil(A, T);
    // A second key at the same time makes the picture change at once at T instead of somewhere on
    // the way.
    auto k = A.AddKey(0);
    k->SetSprite(Sprite + "kill");
    k->Frame = 0;
    auto end = A.AddKey(0.2);
    end->Frame = end->FrameCount - 1;
}

std::unique_ptr<TMoveEffect> Walker(TAnimation& A, const std::string& Walk, const std::string& Turn,
                                    double Speed) {
    // Callers use the effect as a temporary, so WalkTo must have put the whole walk into A by the
    // end of their statement.
    auto e = std::make_unique<TMoveEffect>(&A);
    e->WalkSprite = Walk;
    e->TurnSprite = Turn;
    e->Speed = Speed;
    e->StartFrames = 3;
    e->CycleFrames = 10;
    e->EndFrames = 3;
    return e;
}

// Shown from T on, at 10 frames per second, centred at (X, Y): fades in over
// 0.2 s, holds for 2 s, fades out over 0.5 s and hides.
void Glow(TAnimation& A, const std::string& Sprite, uint8_t BlendMode, double T) {
    // Hides the actor from its first key until T; the key at T shows it again.
    A.LastKey()->Hidden = true;
    auto k = KeyAt(A, T);
    Place(*k, Sprite, 402, 166);
    k->Hidden = false;
    k->Anchor = akCentre;
    k->FrameSpeed = 10;
    k->BlendMode = BlendMode;
    k->Alpha = 0;
    k->Frame = 0;
    KeyAt(A, T + 0.2)->Alpha = 255;
    // This key changes nothing but ends the hold; without it the fade would already begin at T +
    // 0.2.
    KeyAt(A, T + 2.2);
    KeyAt(A, T + 2.7)->Alpha = 0;
    A.AddKey(0)->Hidden = true;
}

const std::string Marbles[2] = {"elements/marble11", "elements/marble12"};

} // namespace

TGHelpScreen::TGHelpScreen(IManager* AManager) : Manager(AManager) {
    auto done = UGDialog::Button("bt_done", "ui/help/btdone", 655, 542);
    done->OnClick = [this](TGWidget*) { DoneClick(); };
    AddChild(std::move(done));
    AddMatchDemo();
    AddCarryDemo();
    AddWorkerDemo();
    AddBonusDemo();
    AddBonusIcons();
    LastKey()->SetSprite("ui/help/help");
}

TGWidget* TGHelpScreen::NewActor() {
    // The screen owns the actor as its child; the returned pointer, kept in the members, must not
    // be deleted.
    return AddChild(std::make_unique<TGWidget>());
}

void TGHelpScreen::SetFromGame(bool AFromGame) {
    FromGame = AFromGame;
}

void TGHelpScreen::DoneClick() {
    if (FromGame)
        Manager->ReturnToGame();
    else
        Manager->ShowMainMenu();
}

void TGHelpScreen::WMKeyDown(TWidgetMessage& Msg) {
    if (Msg.Data && *Msg.Data == 27)
        DoneClick();
}

void TGHelpScreen::AddMatchDemo() {
    // One cycle: three marbles of a kind come together in row 0 by a swap
    // and are killed, bricks rolling off; the next cycle with the other kind.
    constexpr double cycle = 2.25;
    auto x = [](int c) { return 55.0 + 50 * c; };
    auto y = [](int r) { return 141.0 + 50 * r; };

    MatchPanel = NewActor();
    Place(*MatchPanel->LastKey(), "ui/help/bg1", 57, 142);
    // The panel changes at 1.25, the moment the three marbles are killed. It loops every 2.25 s,
    // so it runs twice while the marbles go through both kinds in 4.5 s.
    HoldUntil(*MatchPanel, 1.25)->SetSprite("ui/help/bg2");
    HoldUntil(*MatchPanel, cycle);
    LoopAll(*MatchPanel);

    // Only the outer columns; the middle one is filled by the two marbles that swap places.
    for (int c : {0, 2}) {
        TGWidget* a = MatchCells[static_cast<size_t>(c)][0] = NewActor();
        for (int i = 0; i < 2; ++i) {
            const double t0 = i * cycle;
            FallIn(*a, Marbles[i], x(c), y(0), t0);
            Kill(*a, Marbles[i], t0 + 1.25);
            HoldUntil(*a, t0 + cycle);
        }
        LoopAll(*a);
    }

    // The marble that is selected and swapped down.
    TGWidget* down = MatchCells[1][0] = NewActor();
    for (int i = 0; i < 2; ++i) {
        const double t0 = i * cycle;
        // The other kind than the one being matched, so that the line is complete only after the
        // swap.
        const std::string& m2 = Marbles[1 - i];
        FallIn(*down, m2, x(1), y(0), t0);
        auto k = down->AddKey(0);
        k->SetSprite(m2 + "sel");
        k->FrameSpeed = 20;
        k->AnimateAfterEnd = true;
        k->Frame = 0;
        // Keeps the selected marble in place until 0.75. Without this key the move down to row 1
        // would start as soon as it has landed.
        KeyAt(*down, t0 + 0.75);
        KeyAt(*down, t0 + 1.25)->Y = y(1);
        auto end = KeyAt(*down, t0 + cycle);
        end->Frame = end->FrameCount;
    }
    LoopAll(*down);

    // The marble swapped up into the line.
    TGWidget* up = MatchCells[1][1] = NewActor();
    for (int i = 0; i < 2; ++i) {
        const double t0 = i * cycle;
        // This marble needs no fall: the one swapped down in the round before was of the same kind
        // and ended in this very cell. In round 1 it is Marbles[1], which the other actor left in
        // row 1 at the end of round 0.
        auto k = KeyAt(*up, t0);
        Place(*k, Marbles[i], x(1), y(1));
        k->Alpha = 255;
        k->Frame = 0;
        HoldUntil(*up, t0 + 0.75);
        // Rises from Y 191 to 141 in the same half second in which the other marble sinks, and is
        // killed at 1.25 together with its two neighbours.
        HoldUntil(*up, t0 + 1.25)->Y = y(0);
        Kill(*up, Marbles[i], t0 + 1.25);
        HoldUntil(*up, t0 + cycle);
    }
    LoopAll(*up);

    for (int c : {0, 2}) {
        TGWidget* a = MatchCells[static_cast<size_t>(c)][1] = NewActor();
        Place(*a->LastKey(), "elements/marble13", x(c), y(1));
    }

    for (int c = 0; c < 3; ++c)
        for (int j = 1; j <= 2; ++j) {
            TGWidget* a = MatchBricks[static_cast<size_t>(c)][static_cast<size_t>(j - 1)] = NewActor();
            // Column 0 takes paths 0 and 1, column 1 paths 2 and 3, and column 2 paths 0 and 1
            // again.
            const auto& path = BrickRollOffsets[static_cast<size_t>((2 * c + j - 1) % 4)];
            auto point = [&](TKey& K, int P) {
                K.X = x(c) + path[static_cast<size_t>(P)][0];
                K.Y = y(0) + path[static_cast<size_t>(P)][1];
            };
            a->LastKey()->Hidden = true;
            auto k = KeyAt(*a, 1.25);
            // Chosen once when the screen is made, so a brick keeps its picture in every loop.
            k->SetSprite("bricks/brickroll" + UUtils::IntToStr2(UUtils::Random(4) + 1));
            k->Hidden = false;
            k->FrameSpeed = 20;
            k->Frame = 0;
            point(*k, 0);
            // The four path points are reached at 1.25, 1.45, 1.75 and 2.25. The first brick of
            // column 0 goes through (65, 151), (55, 141), (45, 161) and (40, 191).
            point(*KeyAt(*a, 1.45), 1);
            // Alpha from 255 to 0 over the last 0.5 s.
            point(*KeyAt(*a, 1.75), 2);
            auto end = KeyAt(*a, cycle);
            point(*end, 3);
            end->Alpha = 0;
            end->Hidden = true;
            LoopAll(*a);
        }
}

void TGHelpScreen::AddCarryDemo() {
    // A box drops onto the conveyor, is pushed off by the service man and
    // becomes a stone that the workers drag away; then the other kind of box.
    constexpr double cycle = 12;

    Box = NewActor();
    // Two rounds of 12 s, one for each kind of box. The workers and the service man do the same in
    // both, so their loops are only one cycle long.
    for (int i = 0; i < 2; ++i) {
        const double t0 = i * cycle;
        const std::string n = UUtils::IntToStr2(i + 1);
        auto k = KeyAt(*Box, t0);
        Place(*k, "elements/box" + n + "dropped", 424, 298);
        k->Hidden = false;
        k->Alpha = 0;
        k->Frame = 0;
        auto landed = HoldUntil(*Box, t0 + 0.25);
        landed->Y = 348;
        landed->Alpha = 255;
        HoldUntil(*Box, t0 + 0.5)->Y = 375;
        HoldUntil(*Box, t0 + 1.0);
        // Pushed from X 424 to 370 between 1.0 and 2.8, the time at which the service man's last
        // stroke ends.
        HoldUntil(*Box, t0 + 2.8)->X = 370;
        auto tip = Box->AddKey(0);
        Place(*tip, "elements/box" + n + "rotate", 365, i == 0 ? 370 : 385);
        tip->Frame = 0;
        auto half = KeyAt(*Box, t0 + 3.05);
        half->X = 345;
        // Added to the Y copied from the key before: the first box goes from 370 to 380 and then
        // to 400.
        half->Y += 10;
        // 70 percent of the tipping frames pass in the first quarter second, the rest in the
        // second one.
        half->Frame = 0.7 * half->FrameCount;
        auto down = KeyAt(*Box, t0 + 3.3);
        down->X = 330;
        down->Y += 20;
        down->Frame = down->FrameCount - 1;
        HoldUntil(*Box, t0 + 6.0);
        // The box disappears at 6.0, exactly when the stone appears and the walking workers are
        // hidden.
        Box->AddKey(0)->Hidden = true;
        HoldUntil(*Box, t0 + cycle);
    }
    LoopAll(*Box);

    Stone = NewActor();
    for (int i = 0; i < 2; ++i) {
        const double t0 = i * cycle;
        KeyAt(*Stone, t0)->Hidden = true;
        auto k = HoldUntil(*Stone, t0 + 6.0);
        Place(*k, "characters/stone" + UUtils::IntToStr2(i + 1), 280, 405);
        k->Hidden = false;
        k->Frame = 0;
        KeyAt(*Stone, t0 + 6.7)->Frame = 12;
        // Twelve pulls of 0.4 s take 4.8 s, from 6.7 to 11.5, and move the stone from X 280 to
        // 160. Each starts again at frame 13, and the rest of the cycle is a hold.
        for (int pull = 0; pull < 12; ++pull) {
            Stone->AddKey(0)->Frame = 13;
            auto end = Stone->AddKey(0.4);
            end->Frame = end->FrameCount - 1;
            end->X -= 10;
        }
        HoldUntil(*Stone, t0 + cycle);
    }
    LoopAll(*Stone);

    for (size_t w = 0; w < Workers.size(); ++w) {
        TGWidget* a = Workers[w] = NewActor();
        TKey* k = a->LastKey();
        k->X = 170;
        k->Y = 410;
        k->FacingRight = true;
        k->FrameSpeed = 10;
        Walker(*a, "characters/workerwalk", "characters/workerturn", WorkerSpeeds[w])
            ->WalkTo(w != 2, WorkerTargets[w], 410);
        auto stand = a->AddKey(0);
        stand->SetSprite("characters/workerwalk");
        stand->Frame = 0;
        // The walk has to be over before 6.0. A longer one, from a farther target or a lower
        // speed, would leave the worker visible beside the stone picture.
        HoldUntil(*a, 6.0);
        a->AddKey(0)->Hidden = true;
        HoldUntil(*a, cycle);
        LoopAll(*a);
    }

    ServiceMan = NewActor();
    {
        TKey* k = ServiceMan->LastKey();
        Place(*k, "characters/servicewalk", 456, 372);
        k->FacingRight = false;
        k->FrameSpeed = 10;
        k->Frame = 0;
        HoldUntil(*ServiceMan, 0.85);
        // Starting at 0.85, five strokes of 0.35 s end at 2.6 and the closing 0.2 s at 2.8,
        // together with the box. Each stroke moves him 10 pixels left, from X 456 to 406.
        for (int stroke = 0; stroke < 5; ++stroke) {
            auto push = ServiceMan->AddKey(0);
            push->SetSprite("characters/servicepush");
            push->Reversed = true;
            push->Frame = 11;
            auto end = ServiceMan->AddKey(0.35);
            end->Frame = 16;
            end->X -= 10;
        }
        ServiceMan->AddKey(0)->Frame = 17;
        ServiceMan->AddKey(0.2)->Frame = 19;
        // Walks back to X 456, where his script began, so the loop closes without a jump.
        Walker(*ServiceMan, "characters/servicewalk", "characters/serviceturn", 40)
            ->WalkTo(false, 456, ServiceMan->LastKey()->Y);
        auto stand = ServiceMan->AddKey(0);
        stand->SetSprite("characters/servicewalk");
        stand->Frame = 0;
        HoldUntil(*ServiceMan, cycle);
        LoopAll(*ServiceMan);
    }

    Shutter = NewActor();
    Place(*Shutter->LastKey(), "ui/help/shutter1", 172, 357);
}

void TGHelpScreen::AddWorkerDemo() {
    RestingWorker = NewActor();
    TKey* k = RestingWorker->LastKey();
    Place(*k, "characters/workerbasta02", 641, 125);
    k->FrameSpeed = 10;
    RestingWorker->PlayFrames(true);
}

void TGHelpScreen::AddBonusDemo() {
    // Four in a line win a bonus; the next time five win the other one.
    constexpr double cycle = 8.5;
    auto x = [](int c) { return 277.0 + 50 * c; };
    constexpr double y = 141;

    BonusPanel = NewActor();
    Place(*BonusPanel->LastKey(), "ui/help/bg3", 279, 142);

    for (int c = 0; c < 5; ++c) {
        TGWidget* a = BonusCells[static_cast<size_t>(c)] = NewActor();
        if (c < 4) {
            FallIn(*a, Marbles[0], x(c), y, 0);
            Kill(*a, Marbles[0], 1.25);
            FallIn(*a, Marbles[1], x(c), y, 4.25);
        } else {
            // The fifth cell holds the second kind from the start. The first line is therefore
            // only four long, and the second kind falling into the other cells at 4.25 makes it
            // five.
            FallIn(*a, Marbles[1], x(c), y, 0);
        }
        Kill(*a, Marbles[1], 5.5);
        HoldUntil(*a, cycle);
        LoopAll(*a);
    }

    for (int n = 0; n < 2; ++n) {
        // The first glow starts as the kill ends, 1.25 + 0.2. The second lasts 2.7 s and so ends
        // at 8.5, just at the end of the cycle; starting it later would make its loop longer than
        // that of the marbles.
        const double from = n == 0 ? 1.45 : 5.8;
        const std::string number = UUtils::IntToStr2(n + 1);
        TGWidget* light = BonusLights[static_cast<size_t>(n)] = NewActor();
        TGWidget* bonus = Bonuses[static_cast<size_t>(n)] = NewActor();
        Glow(*light, "elements/bonuslight" + number, bmAdditive, from);
        Glow(*bonus, "elements/bonus" + number, bmNormal, from);
        for (TGWidget* a : {light, bonus}) {
            HoldUntil(*a, cycle);
            LoopAll(*a);
        }
    }
}

void TGHelpScreen::AddBonusIcons() {
    int n = 0;
    for (const char* sprite : {"elements/bonuslight03", "elements/bonus03"}) {
        TGWidget* a = BonusIcon[static_cast<size_t>(n)] = NewActor();
        TKey* k = a->LastKey();
        Place(*k, sprite, 130, 390);
        k->Anchor = akCentre;
        k->FrameSpeed = 10;
        k->AnimateAfterEnd = true;
        // The first actor is the light and is added to the colours behind it; the second is the
        // bonus picture, drawn normally.
        k->BlendMode = n == 0 ? bmAdditive : bmNormal;
        ++n;
    }
}
