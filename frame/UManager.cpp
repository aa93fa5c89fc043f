/*
 * Runs the game's screens: it switches between them, passes drawing and input to the current one,
 * and keeps profiles, high scores and volumes from one run to the next. A screen is made current
 * through SetScreen, which also moves the current player's tip queue onto it. Keys and mouse
 * events meet in Dispatch, which builds one message and sends it down the current screen's tree.
 * The constructor loads the saved data before the screens are made, and the destructor saves it
 * after they are freed. Loading fills and checks a staged copy first, so a bad record leaves the
 * defaults in force.
 */
#include "frame/UManager.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USoundEngine.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"
#include "frame/UGRegistry.h"
#include "frame/UTips.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// The six empty classes take the place of a missing factory's screen, so the manager can call Show
// or SetFromGame without testing for null.
class TEmptyMainMenu : public TMainMenuScreenBase {
    void Show() override {}
};
class TEmptyMap : public TMapScreenBase {
    void Show(bool, int, bool) override {}
};
class TEmptyHelp : public THelpScreenBase {
    void SetFromGame(bool) override {}
};
class TEmptyCredits : public TCreditsScreenBase {
    void Show(bool) override {}
};
class TEmptyHighScores : public THighScoresScreenBase {
    void Show(bool, bool) override {}
};
class TEmptyCongratulations : public TCongratulationsScreenBase {
    void Show() override {}
};

// A factory's result is passed on unchecked, so a factory that is set must not return null.
template <class Empty, class Base>
std::unique_ptr<Base> Make(const std::function<std::unique_ptr<Base>(IManager*)>& factory,
                           IManager* manager) {
    if (factory)
        return factory(manager);
    return std::make_unique<Empty>();
}

// The content of "Data" read whole before anything of it is applied.
struct TStagedData {
    int SoundVolume = 0;
    int MusicVolume = 0;
    std::array<THighScoreEntry, TManager::HighScoreRows> HighScores;
    int PlayerIdx = 0;
    // Entry 0 stays null: the record holds only profiles 1 to 7.
    std::array<std::unique_ptr<TPlayer>, TManager::PlayerCount> Players;
};

// A score, a life score or a year count that a game can reach.
bool SaneAmount(double v) {
    // The doubles come from raw bytes, which can also spell infinity or NaN. 0 passes, 1e12 does
    // not.
    return std::isfinite(v) && v >= 0 && v < 1e12;
}

// 0 is refused here just as AddHighScore refuses it; -1 stands for no rank.
bool ValidRank(int r) {
    return r == -1 || (r >= 1 && r <= 7);
}

// Empty when the profile is sound, else what is wrong with it.
std::string CheckProfile(const TPlayer& p) {
    if (p.Level < 1 || p.Level > 7 || p.SubLevel < 1 || p.SubLevel > 7)
        return "a level or sub-level outside 1..7";
    if (p.Pass < 0 || p.Lives < 0)
        return "a negative pass or lives";
    if (!SaneAmount(p.Score) || !SaneAmount(p.LifeScore))
        return "a score out of range";
    // Index 0 is unused in both arrays, so it is not checked.
    for (int site = 1; site <= TPlayer::SiteCount; ++site) {
        if (p.Completions[static_cast<size_t>(site)] < 0)
            return "a negative completion count";
        for (double y : p.Years[static_cast<size_t>(site)])
            if (!SaneAmount(y))
                return "a year count out of range";
    }
    return "";
}

} // namespace

TManager::TManager(TScreenFactories F) : Factories(std::move(F)) {
    // The table comes first because both volume setters read it.
    BuildVolumeTable();
    // 75 of 100. The volumes set here stay in force when nothing was saved or the record is
    // refused.
    SetMusicVolume(static_cast<int>(std::nearbyint(MaxVolume() * 0.75)));
    SetSoundVolume(MaxVolume());
    PlayerIdx = 0;
    // All eight profiles are made, since a first run loads none and profile 0 is never stored.
    // TPlayer's constructor reads UUtils::Config, which must exist by now.
    for (auto& p : Players)
        p = std::make_unique<TPlayer>();
    // Loaded before the factories run, so a screen that asks the manager for a player or a score
    // while being made gets the saved one.
    LoadData();
    MainMenuScreen = Make<TEmptyMainMenu>(Factories.MainMenu, this);
    MapScreen = Make<TEmptyMap>(Factories.Map, this);
    HelpScreen = Make<TEmptyHelp>(Factories.Help, this);
    CreditsScreen = Make<TEmptyCredits>(Factories.Credits, this);
    HighScoresScreen = Make<TEmptyHighScores>(Factories.HighScores, this);
    CongratulationsScreen = Make<TEmptyCongratulations>(Factories.Congratulations, this);
    ShowMainMenu();
}

TManager::~TManager() {
    // Cleared first, so that a Render or an input call made while the screens are being freed
    // finds no screen instead of a dead one.
    CurrentScreen = nullptr;
    MapScreen.reset();
    MainMenuScreen.reset();
    GameScreen.reset();
    HelpScreen.reset();
    CreditsScreen.reset();
    HighScoresScreen.reset();
    CongratulationsScreen.reset();
    try {
        SaveData();
    } catch (const std::exception& e) {
        // A destructor cannot raise it further; the old "Data" stays whole.
        const std::string text = std::string("Cannot save the players' data: ") + e.what();
        if (OnSaveFailed)
            OnSaveFailed(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    // Only now, because SaveData writes the profiles out.
    for (auto& p : Players)
        p.reset();
}

// Maps a volume step to the engine's level along a fourth-root curve, which rises steeply at the
// low end: step 0 gives -9600, step 1 gives -6564, step 50 gives -1527 and step 100 gives 0.
void TManager::BuildVolumeTable() {
    for (int i = 0; i <= 100; ++i)
        VolumeTable[static_cast<size_t>(i)] =
            static_cast<int>(std::nearbyint(9600 * std::pow(i / 100.0, 0.25) - 9600));
}

// The old screen's tips are closed before the queue gets its new parent, so none of them waits on
// into the next screen. A null Screen is allowed: drawing and input then do nothing. Fails when
// there is no current player.
void TManager::SetScreen(TGWidget* Screen) {
    CurrentScreen = Screen;
    TTipQueue* tips = GetCurrentPlayer()->Tips.get();
    tips->CloseAll();
    tips->SetParent(Screen);
}

void TManager::GetHighScore(int Index, THighScoreEntry& Entry) {
    // An index outside 0 to 6 throws std::out_of_range; a negative one becomes a huge size_t and
    // is caught as well.
    Entry = HighScores.at(static_cast<size_t>(Index));
}

// Keeps the table sorted downwards with one row per name, by lifting out the name's old row and
// inserting the better one. With scores 900, 500 and 300, a new 600 for the holder of 300 first
// leaves 900, 500 and then gives 900, 600, 500.
void TManager::AddHighScore(const std::string& Name, int Score, int Medals, int Rank) {
    if (Rank == 0)
        UUtils::RaiseError("TManager.AddHighScore");
    int oldRank = -1;
    for (int i = 0; i < HighScoreRows; ++i) {
        if (HighScores[static_cast<size_t>(i)].Name != Name)
            continue;
        // An equal or lower score changes nothing, not even the medals or the rank.
        if (HighScores[static_cast<size_t>(i)].Score >= Score)
            return;
        // Kept so that a better score entered without a rank (-1) does not lose the rank the name
        // already had.
        oldRank = HighScores[static_cast<size_t>(i)].Rank;
        for (int j = i; j < HighScoreRows - 1; ++j)
            HighScores[static_cast<size_t>(j)] = HighScores[static_cast<size_t>(j + 1)];
        // Closing the gap leaves the last row doubled, so it is emptied.
        HighScores[HighScoreRows - 1] = THighScoreEntry{};
        break;
    }
    int place = -1;
    // The strict comparison puts a tie below the rows already there, and a score of 0 finds no
    // place because empty rows hold 0 too. When an old row was lifted out a place is always found,
    // as the emptied last row scores 0 and the new score is higher.
    for (int i = 0; i < HighScoreRows; ++i)
        if (HighScores[static_cast<size_t>(i)].Score < Score) {
            place = i;
            break;
        }
    if (place < 0)
        return;
    // Moves from the bottom up so that no row is overwritten before it is copied; the last row
    // drops out.
    for (int j = HighScoreRows - 1; j > place; --j)
        HighScores[static_cast<size_t>(j)] = HighScores[static_cast<size_t>(j - 1)];
    HighScores[static_cast<size_t>(place)] =
        THighScoreEntry{Name, Medals, Score, Rank == -1 ? oldRank : Rank};
}

// When no game screen exists this makes the current screen null.
void TManager::ReturnToGame() {
    SetScreen(GameScreen.get());
}

// Here and in the methods below, SetScreen runs before the screen's own Show. In the other order,
// a tip opened by Show would be closed again by the switch.
void TManager::ShowMainMenu() {
    SetScreen(MainMenuScreen.get());
    MainMenuScreen->Show();
}

void TManager::ShowMap(bool PlayAny, int Level, bool Final) {
    SetScreen(MapScreen.get());
    MapScreen->Show(PlayAny, Level, Final);
}

void TManager::ShowCongratulations() {
    SetScreen(CongratulationsScreen.get());
    CongratulationsScreen->Show();
}

void TManager::NewGameScreen(int Level, int SubLevel, double Score, double LifeScore, int Lives,
                             bool PlayAny) {
    // The old game screen is about to be freed, and the factory may call back into the manager
    // before the new one is set.
    if (CurrentScreen == GameScreen.get())
        CurrentScreen = nullptr;
    // The old game is gone before the new one is made, so the two never exist together. If the
    // factory is missing or fails, no game screen is left.
    GameScreen.reset();
    if (!Factories.GameScreen)
        UUtils::RaiseError("TManager: no game screen is available");
    GameScreen = Factories.GameScreen(Level, SubLevel, Score, LifeScore, Lives, PlayAny, this);
    SetScreen(GameScreen.get());
}

void TManager::ContinueGame() {
    TPlayer* p = GetCurrentPlayer();
    NewGameScreen(p->Level, p->SubLevel, p->Score, p->LifeScore, p->Lives, false);
}

void TManager::PlayLevel(int Level) {
    // Starts at sub-level 1 with zero scores and the configured lives, taking nothing from the
    // player's profile.
    NewGameScreen(Level, 1, 0.0, 0.0, UUtils::Config->Get_InitialLifeCount(), true);
}

void TManager::ShowHelp(bool FromGame) {
    SetScreen(HelpScreen.get());
    HelpScreen->SetFromGame(FromGame);
}

void TManager::ShowCredits(bool FromGame) {
    SetScreen(CreditsScreen.get());
    CreditsScreen->Show(FromGame);
}

void TManager::ShowHighScores(bool AutoClose, bool Flag) {
    SetScreen(HighScoresScreen.get());
    HighScoresScreen->Show(AutoClose, Flag);
}

void TManager::CompleteSubLevel() {
    // With no game and no current screen both pointers are null and would compare equal, hence the
    // first test. A game behind another screen, such as help, is left alone.
    if (GameScreen && CurrentScreen == GameScreen.get())
        GameScreen->WinSubLevel();
}

void TManager::TogglePause() {
    if (GameScreen && CurrentScreen == GameScreen.get())
        GameScreen->TogglePause();
}

void TManager::Render() {
    if (CurrentScreen)
        CurrentScreen->DrawTree();
}

void TManager::Dispatch(uint16_t Msg, std::optional<int32_t> Data, int X, int Y) {
    if (!CurrentScreen)
        return;
    TWidgetMessage m;
    TWidgetMessage::Make(m, Msg, Data, X, Y);
    CurrentScreen->DispatchTree(m);
}

void TManager::KeyDown(int Key) {
    Dispatch(wmKeyDown, Key, 0, 0);
}
void TManager::MouseMove(int X, int Y) {
    Dispatch(wmMouseMove, std::nullopt, X, Y);
}
void TManager::MouseDown(int X, int Y) {
    Dispatch(wmMouseDown, std::nullopt, X, Y);
}
void TManager::DblClick(int X, int Y) {
    Dispatch(wmDblClick, std::nullopt, X, Y);
}

void TManager::MouseUp(int X, int Y) {
    // The capture ends whoever held it, also when a handler fails (the window
    // reports the failure and goes on; a capture left behind would swallow
    // every later press).
    struct TReleaseCapture {
        ~TReleaseCapture() { TGWidget::SetCaptured(nullptr); }
    } release;
    // The release object lives until the method returns, so the capturing widget still holds the
    // capture while this message is handled.
    Dispatch(wmMouseUp, std::nullopt, X, Y);
}

void TManager::EnableInput(bool Enabled) {
    if (InputCallback)
        InputCallback(Enabled);
}

TPlayer* TManager::GetPlayer(int Index) {
    return Players.at(static_cast<size_t>(Index)).get();
}

TPlayer* TManager::GetCurrentPlayer() {
    // -1 means that no player is chosen. Other indexes outside 0 to 7 fail in GetPlayer with
    // std::out_of_range.
    if (PlayerIdx == -1)
        UUtils::RaiseError("Current player not defined");
    return GetPlayer(PlayerIdx);
}

// V is stored as given and only the table index is clamped: 120 is kept and saved as 120, while
// the engine gets the level of step 100. Without a sound engine the value is just stored.
void TManager::SetSoundVolume(int V) {
    SoundVolume = V;
    int v = std::clamp(V, 0, MaxVolume());
    if (USoundEngine::SoundEngine)
        USoundEngine::SoundEngine->SetVolume(1, VolumeTable[static_cast<size_t>(v)]);
}

void TManager::SetMusicVolume(int V) {
    MusicVolume = V;
    int v = std::clamp(V, 0, MaxVolume());
    if (USoundEngine::SoundEngine)
        USoundEngine::SoundEngine->SetVolume(2, VolumeTable[static_cast<size_t>(v)]);
}

// Profile 0 may be current only while profiles 1 to 7 are all empty. The new player's tip queue
// gets its parent at the next SetScreen, not here.
void TManager::SetPlayerIdx(int Index) {
    if (Index == 0)
        for (int i = 1; i < PlayerCount; ++i)
            if (!Players[static_cast<size_t>(i)]->Empty)
                UUtils::RaiseError("TManager.SetPlayerIdx failed");
    PlayerIdx = Index;
}

// --- saved data --------------------------------------------------------------------

std::string TManager::SaveDataBytes() const {
    std::ostringstream out;
    {
        // The order of these writes is the whole format: the record has no field names or version,
        // and ApplyDataBytes reads it in the same order. A change here must be matched there.
        TWriter w(out, 1);
        w.WriteInteger(SoundVolume);
        w.WriteInteger(MusicVolume);
        w.WriteBoolean(UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->FullScreen);
        for (const THighScoreEntry& row : HighScores) {
            w.WriteString(row.Name);
            w.WriteInteger(row.Score);
            w.WriteInteger(row.Medals);
            w.WriteInteger(row.Rank);
        }
        w.WriteInteger(PlayerIdx);
        for (int i = 1; i < PlayerCount; ++i)
            Players[static_cast<size_t>(i)]->SaveToWriter(w);
        // Without the flush, bytes still in the writer's buffer would be missing from the string.
        w.FlushBuffer();
    }
    return out.str();
}

bool TManager::ApplyDataBytes(const std::string& Bytes, std::string* Fault) {
    // Everything is read into this copy, so a fault found halfway leaves the manager untouched.
    TStagedData s;
    std::string fault;
    try {
        std::istringstream in(Bytes);
        TReader r(in, 1);
        s.SoundVolume = r.ReadInteger();
        s.MusicVolume = r.ReadInteger();
        // The full-screen flag is read only to step over it; the value is not applied.
        r.ReadBoolean();
        for (THighScoreEntry& row : s.HighScores) {
            row.Name = r.ReadString();
            row.Score = r.ReadInteger();
            row.Medals = r.ReadInteger();
            row.Rank = r.ReadInteger();
        }
        s.PlayerIdx = r.ReadInteger();
        for (int i = 1; i < PlayerCount; ++i)
            s.Players[static_cast<size_t>(i)] = TPlayer::CreateFromReader(r);
    } catch (const EError& e) {
        fault = e.what();
    }
    if (fault.empty()) {
        for (const THighScoreEntry& row : s.HighScores)
            if (row.Score < 0 || row.Medals < 0 || !ValidRank(row.Rank))
                fault = "a high-score row out of range";
    }
    if (fault.empty()) {
        // The range test must come before the index is used. 0 skips the second test because the
        // staged entry 0 is null.
        if (s.PlayerIdx < 0 || s.PlayerIdx >= PlayerCount)
            fault = "a player index outside 0..7";
        else if (s.PlayerIdx > 0 && s.Players[static_cast<size_t>(s.PlayerIdx)]->Empty)
            fault = "the current player names an empty profile";
    }
    for (int i = 1; fault.empty() && i < PlayerCount; ++i)
        fault = CheckProfile(*s.Players[static_cast<size_t>(i)]);
    if (!fault.empty()) {
        if (Fault)
            *Fault = fault;
        return false;
    }
    // The volumes were not checked above: any integer is accepted, since the setters clamp the
    // table index.
    SetSoundVolume(s.SoundVolume);
    SetMusicVolume(s.MusicVolume);
    HighScores = s.HighScores;
    PlayerIdx = s.PlayerIdx;
    // The former profiles 1 to 7 are freed here, so pointers got from GetPlayer earlier become
    // invalid. Profile 0 stays.
    for (int i = 1; i < PlayerCount; ++i)
        Players[static_cast<size_t>(i)] = std::move(s.Players[static_cast<size_t>(i)]);
    return true;
}

void TManager::LoadData() {
    std::string bytes;
    {
        TGRegistry reg;
        reg.ReadBinary("Data", bytes);
    }
    // Nothing stored, as on a first run: the constructor's values stay.
    if (bytes.empty())
        return;
    std::string fault;
    if (!ApplyDataBytes(bytes, &fault)) {
        {
            // Copied under another name because the destructor will write a new "Data" over the
            // damaged one.
            TGRegistry reg;
            reg.WriteBinary("Data.damaged", bytes);
        }
        std::fprintf(stderr,
                     "The saved data is damaged (%s); it is kept as \"Data.damaged\" and the game "
                     "starts afresh.\n",
                     fault.c_str());
    }
}

void TManager::SaveData() {
    // The bytes are complete before the registry is touched, so a failure while building them
    // leaves the old "Data" as it was.
    std::string bytes = SaveDataBytes();
    TGRegistry reg;
    reg.WriteBinary("Data", bytes);
}
