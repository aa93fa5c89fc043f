/*
 * Draws the score table and, for a player with a finished adventure, slides a parchment with the
 * rank over it before leaving. Show resets the state to psAway with the parchment off screen; the
 * first DoneClick starts the slide, AfterDraw turns it into psShown when the movement is over, and
 * a further DoneClick goes to the main menu. Button, keys, parchment and the automatic close all
 * go through DoneClick, so they follow the same path.
 */
#include "menus/UGHighScoresScreen.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UFont.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGDialog.h"
#include "frame/UPlayer.h"

#include <algorithm>
#include <cctype>

namespace {

TSprite* Frame0(const std::string& Id) {
    return USpritePool::SpritePool->GetSequence(Id)->GetSprite(0);
}

std::string UpperAscii(std::string s) {
    // Changes only a to z; other bytes, such as those of accented letters, stay as they are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

TGHighScoresScreen::TGHighScoresScreen(IManager* AManager) : Manager(AManager) {
    NameFont = std::make_unique<TFont>("font01");
    ScoreFont = std::make_unique<TFont>("font03");
    LastKey()->SetSprite("ui/highscores/highscores");
    auto done = UGDialog::Button("bt_done", "ui/help/btdone", 670, 542);
    done->OnClick = [this](TGWidget*) { DoneClick(); };
    AddChild(std::move(done));
    ResetCloseTime();
    auto parchment = std::make_unique<TGWidget>();
    parchment->OnClick = [this](TGWidget*) { ParchmentClick(); };
    Parchment = AddChild(std::move(parchment));
    auto board = std::make_unique<TGWidget>();
    // The screen holds these widgets, but their positions count from the parchment, so they slide
    // in with it.
    board->Parent = Parchment;
    board->Enabled = false;
    board->LastKey()->SetSprite("ui/highscores/parchrank");
    RankBoard = AddChild(std::move(board));
    for (int i = 0; i < 7; ++i) {
        auto rank = UGDialog::Make<TGWidget>("", RankPositions[static_cast<size_t>(i)][0],
                                             RankPositions[static_cast<size_t>(i)][1]);
        rank->Parent = Parchment;
        rank->Enabled = false;
        rank->LastKey()->SetSprite("ui/highscores/rank" + UUtils::IntToStr2(i + 1));
        RankImages[static_cast<size_t>(i)] = AddChild(std::move(rank));
    }
    auto text = UGDialog::Make<TGWidget>("", 72, 452);
    text->Parent = Parchment;
    RankText = AddChild(std::move(text));
}

TGHighScoresScreen::~TGHighScoresScreen() = default;

void TGHighScoresScreen::Show(bool AAutoClose, bool) {
    TPlayer* player = Manager->GetCurrentPlayer();
    HasRank = player->Pass > 0;
    AutoClose = AAutoClose;
    // An automatic showing counts down from the start, however long an
    // earlier manual visit lasted.
    if (AutoClose)
        ResetCloseTime();
    State = psAway;
    // Drops the slide of an earlier visit, so that the parchment waits off screen again.
    Parchment->ClearKeys();
    auto k = Parchment->AddKey(0);
    k->SetSprite("stuff/parch");
    k->X = -600;
    k->Y = 50;
    int rank = -1;
    if (player->Pass > 0)
        rank = player->GetRank(player->Pass - 1);
    // Without a finished adventure rank is -1, which matches no picture and hides all seven.
    for (int i = 0; i < 7; ++i)
        RankImages[static_cast<size_t>(i)]->SetVisible(i + 1 == rank);
    // A rank outside the seven pictures (an empty or long "Ranks") shows none.
    RankText->SetVisible(UGHighScoresScreen::HasRankPicture(rank));
    if (UGHighScoresScreen::HasRankPicture(rank))
        RankText->AddKey(0)->SetSprite("ui/highscores/ranktxt" + UUtils::IntToStr2(rank));
}

void TGHighScoresScreen::AfterDraw() {
    TSprite* medals = Frame0("ui/highscores/medals");
    for (int i = 0; i < Manager->HighScoreCount(); ++i) {
        THighScoreEntry e;
        Manager->GetHighScore(i, e);
        // A score of 0 marks an empty row, which gets placeholder text instead.
        if (e.Score != 0) {
            int m = std::min(e.Medals, 3);
            // Cuts one medal of 44 pixels for each one earned, at most three: two medals show the
            // left 88 pixels.
            if (m > 0)
                medals->DrawRect(TRect{0, 0, m * 44, 75}, 255, 420, 61 * i + 118, 1, 0);
            NameFont->TextOut(UpperAscii(e.Name), 110, 61 * i + 140);
            ScoreFont->TextOut(std::to_string(e.Score), 560, 61 * i + 144);
            if (UGHighScoresScreen::HasRankPicture(e.Rank))
                Frame0("ui/highscores/rank" + UUtils::IntToStr2(e.Rank))->Draw(690, 61 * i + 117);
        } else {
            NameFont->TextOut("KEINE", 110, 61 * i + 140);
            ScoreFont->TextOut("0", 560, 61 * i + 144);
        }
    }
    UUtils::SubFrameTime(CloseTime);
    // With a rank to show, the first expiry only brings in the parchment. The reset then gives it
    // a full period of its own, and the second expiry leaves the screen.
    if (CloseTime < 0 && AutoClose) {
        DoneClick();
        ResetCloseTime();
    }
    if (State == psSliding && Parchment->IsFinished())
        State = psShown;
    if (State != psAway)
        UD3DDevice::D3DDevice->DimScreen();
}

void TGHighScoresScreen::DoneClick() {
    // Any call after the first leaves, even while the parchment is still sliding.
    if (HasRank && State == psAway)
        ShowParchment();
    else
        Manager->ShowMainMenu();
}

void TGHighScoresScreen::ShowParchment() {
    State = psSliding;
    // Only X changes, from -600 to 130 in half a second; the rest is copied from the key before.
    Parchment->AddKey(0.5)->X = 130;
}

void TGHighScoresScreen::ParchmentClick() {
    // Clicks during the slide are ignored, so the rank cannot be dismissed by them before it is in
    // place.
    if (State == psShown)
        DoneClick();
}

void TGHighScoresScreen::ResetCloseTime() {
    CloseTime = UUtils::Config->ReadAttribute("CloseHighScoresTime").AsFloat();
}

void TGHighScoresScreen::WMKeyDown(TWidgetMessage& Msg) {
    if (Msg.Data && (*Msg.Data == 13 || *Msg.Data == 27))
        DoneClick();
    // Every key is consumed, including those that do nothing here.
    Consume(Msg);
}

void TGHighScoresScreen::WMMouseMove(TWidgetMessage& Msg) {
    (void)Msg;
    // Moving the mouse restarts the count-down, so the table does not close while it is in use.
    ResetCloseTime();
}
