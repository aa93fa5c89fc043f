/*
 * Scrolls a logo and a list of text lines upwards by redrawing the whole column each frame at a
 * falling start height. Show puts the column at the lower frame and notes where the screen was
 * opened from; AfterDraw draws the column, moves it on and lays the two frame pictures over its
 * ends. The menu button and Escape both end in MenuClick, which uses that note.
 */
#include "menus/UGCreditsScreen.h"

#include "engine/UD3DDevice.h"
#include "engine/UFont.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGDialog.h"

#include <cmath>

const std::vector<std::string>& TGCreditsScreen::CreditLines() {
    // clang-format off
    static const std::vector<std::string> lines = {
        "7 Tolvane", " ", " ", "Game design", "Ilse Marovan", " ", "Programming", "Tobin Achterfeld",
        "Maren Olszewi", " ", "Engine and tools", "Pell Varigny", " ", "Graphics", "Soraya Quent",
        "Dovid Lanhaar", " ", "Animation", "Reko Tamsin", " ", "Music", "Aurel Fenwicke", " ",
        "Sound effects", "Nina Brask", " ", "Level design", "Ilse Marovan", "Tobin Achterfeld", " ",
        "Testing", "Kasimir Wendt", "Lotte Harrow", "Femi Ostrand", " ", "Production", "Gero Lindqvist",
        " ", "Localisation", "Ines Paravel", " ", "Support", "Wim Stoltenkamp", " ", "Special thanks",
        "The brick makers", "of every site", "The seven towns", " ", "Our families and friends", " ", " ",
        "Made by", "Tolvane workshop", " ", " ", " ", "Thanks for playing", " ", " ", " ", " ", " ", " ",
        " ", " ", " ", " ", " ",
    };
    // clang-format on
    return lines;
}

TGCreditsScreen::TGCreditsScreen(IManager* AManager) : Manager(AManager) {
    auto k = LastKey();
    k->SetSprite("ui/credits/credits_2");
    k->X = 0;
    k->Y = 147;
    auto title = UGDialog::Make<TGWidget>("", 305, 49);
    title->LastKey()->SetSprite("ui/credits/credits");
    AddChild(std::move(title));
    auto menu = UGDialog::Button("bt_menu", "ui/credits/btmmenu", 656, 542);
    menu->OnClick = [this](TGWidget*) { MenuClick(); };
    AddChild(std::move(menu));
    TopFrame = std::make_unique<TAnimation>();
    TopFrame->LastKey()->SetSprite("ui/credits/credits_1");
    BottomFrame = std::make_unique<TAnimation>();
    BottomFrame->LastKey()->SetSprite("ui/credits/credits_3");
    BottomFrame->LastKey()->Y = 514;
    Font = std::make_unique<TFont>("font03");
}

TGCreditsScreen::~TGCreditsScreen() = default;

void TGCreditsScreen::Show(bool AFromGame) {
    // Starts at 514, the top of the lower frame, so the logo comes out from behind it.
    ScrollY = BottomFrame->GetCurrent().Y;
    FromGame = AFromGame;
}

void TGCreditsScreen::AfterDraw() {
    const int width = UD3DDevice::D3DDevice->Width;
    // Drawing uses whole pixels while ScrollY keeps the fraction; otherwise the small steps of a
    // fast frame rate would be lost.
    int y = static_cast<int>(std::nearbyint(ScrollY));
    TSprite* logo = USpritePool::SpritePool->GetSequence("ui/credits/vesmarklogo")->GetSprite(0);
    // Centred, then shifted 10 pixels left, as are the lines below: a logo 300 wide on a screen of
    // 800 starts at 240.
    logo->Draw((width - logo->Width) / 2 - 10, y);
    y += logo->Height;
    for (const std::string& line : CreditLines()) {
        std::string text = UUtils::LowerAscii(line);
        int w = 0, h = 0;
        Font->TextExtent(text, w, h);
        Font->TextOut(text, (width - w) / 2 - 10, y);
        // Lines are one and a half text heights apart, so a height of 20 gives a step of 30.
        y += static_cast<int>(std::nearbyint(h * 1.5));
    }
    // 20 pixels a second, whatever the frame rate.
    ScrollY -= 20 * UUtils::FrameTime();
    // Here y is the lower end of the whole column; once it is above the window's top at 147, the
    // scroll begins again.
    if (y < GetCurrent().Y)
        ScrollY = BottomFrame->GetCurrent().Y;
    // The frames must be drawn after the text, because they cover the lines that stick out of the
    // window.
    TopFrame->Draw();
    BottomFrame->Draw();
}

void TGCreditsScreen::MenuClick() {
    if (FromGame)
        Manager->ReturnToGame();
    else
        Manager->ShowMainMenu();
}

void TGCreditsScreen::WMKeyDown(TWidgetMessage& Msg) {
    if (Msg.Data && *Msg.Data == 27)
        MenuClick();
}
