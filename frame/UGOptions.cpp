/*
 * Builds the options dialog from named child widgets and connects their events to an IManager, the
 * display device and the current player's tips. Refresh copies that outside state into the widgets
 * and remembers the volumes. Slider drags then write volumes straight back, while the check boxes
 * just hold their value until OkClick reads them. The accessors reach the widgets through
 * FindChild by name, so the names given at construction must match theirs. Refresh therefore has
 * to run after the children exist, and a current player must already be there.
 */
#include "frame/UGOptions.h"

#include "engine/UD3DDevice.h"
#include "frame/UBlink.h"
#include "frame/UCore.h"
#include "frame/UGDialog.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The thumb travels 465 - 268 = 197 pixels, so with a MaxVolume above 197 some neighbouring
// volumes share a pixel.
constexpr int SliderMinX = 268;
constexpr int SliderMaxX = 465;

// A volume slider's thumb at height Y; its X comes from the volume.
std::unique_ptr<TGTrackedButton> Slider(const std::string& Name, const std::string& Image, double Y) {
    auto slider = UGDialog::Make<TGTrackedButton>(Name, 0, Y);
    slider->SetAllImages(Image);
    slider->MinX = SliderMinX;
    slider->MaxX = SliderMaxX;
    return slider;
}

// A check box at (X, Y), green when on, red when off.
std::unique_ptr<TGToggleButton> CheckBox(const std::string& Name, double X, double Y) {
    auto box = UGDialog::Make<TGToggleButton>(Name, X, Y);
    box->SetCheckedImageSet("ui/options/green");
    box->SetUncheckedImageSet("ui/options/red");
    return box;
}

// No device counts as windowed, so Refresh can run without one.
bool DeviceFullScreen() {
    return UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->FullScreen;
}

} // namespace

TGOptions::TGOptions(IManager* M, bool F) : Manager(M), FromGame(F) {
    auto k = LastKey();
    k->SetSprite("ui/options/options");
    k->X = 200;
    k->Y = 30;

    AddChild(UGDialog::Button("bt_ok", "ui/options/btok", 257, 458))->OnClick = [this](TGWidget* s) {
        OkClick(s);
    };
    AddChild(UGDialog::Button("bt_cancel", "ui/options/btcancel", 404, 458))->OnClick = [this](TGWidget* s) {
        CancelClick(s);
    };
    AddChild(UGDialog::Button("bt_credits", "ui/options/btcredits", 405, 390))->OnClick =
        [this](TGWidget* s) { CreditsClick(s); };

    auto music = AddChild(Slider("bt_music", "ui/options/music", 281));
    music->SetPosition(VolumeToSlider(*music, Manager->GetMusicVolume()));
    music->OnChange = [this](TGWidget* s) { MusicSliderChange(s); };
    auto sound = AddChild(Slider("bt_sound", "ui/options/sound", 205));
    sound->SetPosition(VolumeToSlider(*sound, Manager->GetSoundVolume()));
    sound->OnChange = [this](TGWidget* s) { SoundSliderChange(s); };

    AddChild(CheckBox("bt_fullscreen", 267, 351));
    AddChild(CheckBox("bt_tips", 267, 400));
    UBlink::AddBlinks(this, "options");
    Refresh();
}

// The cast is unchecked; it holds because the constructor adds a TGTrackedButton under this name.
TGTrackedButton* TGOptions::MusicSlider() {
    return static_cast<TGTrackedButton*>(FindChild("bt_music"));
}

TGTrackedButton* TGOptions::SoundSlider() {
    return static_cast<TGTrackedButton*>(FindChild("bt_sound"));
}

TGToggleButton* TGOptions::FullScreenBox() {
    return static_cast<TGToggleButton*>(FindChild("bt_fullscreen"));
}

TGToggleButton* TGOptions::TipsBox() {
    return static_cast<TGToggleButton*>(FindChild("bt_tips"));
}

int TGOptions::VolumeToSlider(const TGTrackedButton& S, int V) {
    const int max = Manager->MaxVolume();
    const double v = std::clamp(V, 0, max);
    return S.MinX + static_cast<int>(std::nearbyint(v / max * (S.MaxX - S.MinX)));
}

// The way back: with the same MaxVolume, X 366 gives 98 / 197 * 100 = 49.7, which rounds to 50
// again. X is not clamped here; a drag already keeps it within MinX..MaxX.
int TGOptions::SliderToVolume(const TGTrackedButton& S, int X) {
    return static_cast<int>(
        std::nearbyint(static_cast<double>(X - S.MinX) / (S.MaxX - S.MinX) * Manager->MaxVolume()));
}

void TGOptions::Refresh() {
    SavedSoundVolume = Manager->GetSoundVolume();
    SavedMusicVolume = Manager->GetMusicVolume();
    // Both check boxes are set either way, so a change cancelled last time
    // is put back.
    FullScreenBox()->SetChecked(DeviceFullScreen());
    TGTrackedButton* sound = SoundSlider();
    sound->SetPosition(VolumeToSlider(*sound, SavedSoundVolume));
    TGTrackedButton* music = MusicSlider();
    music->SetPosition(VolumeToSlider(*music, SavedMusicVolume));
    TipsBox()->SetChecked(!Manager->GetCurrentPlayer()->Tips->GetDisabled());
}

void TGOptions::OkClick(TGWidget* Sender) {
    (void)Sender;
    if (UD3DDevice::D3DDevice) {
        UD3DDevice::D3DDevice->SetFullScreen(FullScreenBox()->Checked);
    }
    Manager->GetCurrentPlayer()->Tips->SetDisabled(!TipsBox()->Checked);
    // Fired last, since the owner's handler may free the dialog. The volumes need no step here
    // because the sliders have already applied them.
    Fire(OnOk);
}

void TGOptions::CancelClick(TGWidget* Sender) {
    (void)Sender;
    // The thumbs stay where they were dragged until the next Refresh moves them back.
    Manager->SetMusicVolume(SavedMusicVolume);
    Manager->SetSoundVolume(SavedSoundVolume);
    Fire(OnCancel);
}

void TGOptions::CreditsClick(TGWidget* Sender) {
    (void)Sender;
    Manager->ShowCredits(FromGame);
}

void TGOptions::MusicSliderChange(TGWidget* Sender) {
    (void)Sender;
    TGTrackedButton* music = MusicSlider();
    Manager->SetMusicVolume(SliderToVolume(*music, music->GetPosition()));
}

void TGOptions::SoundSliderChange(TGWidget* Sender) {
    (void)Sender;
    TGTrackedButton* sound = SoundSlider();
    Manager->SetSoundVolume(SliderToVolume(*sound, sound->GetPosition()));
}
