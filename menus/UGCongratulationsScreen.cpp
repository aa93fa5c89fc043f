/*
 * Puts together a still screen of pictures, an OK button and a running firework, and fills in what
 * depends on the current player at showing and drawing time. The constructor creates the widgets
 * once, Show keys the rank picture anew for each visit, and AfterDraw writes the years and the
 * rank text, placed relative to that key.
 */
#include "menus/UGCongratulationsScreen.h"

#include "engine/UFont.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGDialog.h"
#include "frame/UPlayer.h"
#include "menus/UFireWork.h"
#include "menus/UGHighScoresScreen.h"

#include <cmath>
#include <string>

namespace {

// A child picture at (X, Y).
std::unique_ptr<TGWidget> Picture(const std::string& Id, double X, double Y) {
    auto w = UGDialog::Make<TGWidget>("", X, Y);
    w->LastKey()->SetSprite(Id);
    return w;
}

} // namespace

TCongratulationsScreen::TCongratulationsScreen(IManager* AManager) : Manager(AManager) {
    auto k = LastKey();
    k->SetSprite("ui/credits/credits_2");
    k->X = 0;
    k->Y = 147;
    AddChild(Picture("ui/credits/credits_1", 0, 0));
    AddChild(Picture("ui/credits/credits_3", 0, 514));
    RankWidget = AddChild(std::make_unique<TGWidget>());
    AddChild(Picture("ui/congrats/welldone", 267, 49));
    auto ok = UGDialog::Button("bt_menu", "ui/options/btok", 656, 542);
    ok->OnClick = [this](TGWidget*) { OkClick(); };
    AddChild(std::move(ok));
    auto fireWork = std::make_unique<TGFireWork>();
    fireWork->SetEnabled(true);
    FireWork = AddChild(std::move(fireWork));
    Font = std::make_unique<TFont>("font02");
}

TCongratulationsScreen::~TCongratulationsScreen() = default;

void TCongratulationsScreen::Show() {
    auto k = RankWidget->AddKey(0);
    k->SetSprite("ui/congrats/congrats01");
    k->X = 193;
    k->Y = 136;
    // Set at every showing: the key copies the last showing's rectangle, and
    // binding the same picture again does not reset it.
    const bool cut = Manager->GetCurrentPlayer()->Pass > 2;
    k->SrcLeft = 0;
    k->SrcTop = 0;
    // From the third finished adventure on only the top left 399 by 250 pixels of the picture are
    // used, before that all of it.
    k->SrcRight = cut ? 399 : k->Width;
    k->SrcBottom = cut ? 250 : k->Height;
}

void TCongratulationsScreen::AfterDraw() {
    const TPlayer* p = Manager->GetCurrentPlayer();
    // Only an adventure finished has years and a rank to show.
    if (p->Pass <= 0)
        return;
    // Pass counts finished adventures while the years are indexed from 0, so Pass 1 reads index 0.
    // The years are rounded to a whole number.
    const std::string text = std::to_string(std::lrint(p->TotalYears(p->Pass - 1)));
    int w = 0, h = 0;
    Font->TextExtent(text, w, h);
    // The number is right-aligned at X 395: a text 40 pixels wide starts at 355.
    Font->TextOut(text, 395 - w, 290);
    const int rank = p->GetRank(p->Pass - 1);
    if (UGHighScoresScreen::HasRankPicture(rank)) {
        const TKey* at = RankWidget->LastKey();
        // Drawn from the key that Show placed at (193, 136), which puts the text at (205, 343).
        USpritePool::SpritePool->GetSequence("ui/highscores/ranktxt" + UUtils::IntToStr2(rank))
            ->GetSprite(0)
            ->Draw(at->X + 12, at->Y + 207);
    }
}

void TCongratulationsScreen::OkClick() {
    Manager->ShowHighScores(false, true);
}
