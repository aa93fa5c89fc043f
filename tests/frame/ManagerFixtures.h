#pragma once
// Fixtures of the manager tests: screens of our own that record what the
// manager does with them, a scratch key store under the demo configuration,
// and an encoder of "Data" written by hand from the stored layout (tags,
// lengths, little-endian bytes), independent of the value writer, so that a
// field written in the wrong order or form shows.

#include "tests/frame/FrameFixtures.h"

#include "engine/UValueStream.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"
#include "frame/UPlayer.h"
#include "frame/UScreens.h"
#include "tests/frame/NullGameScreen.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mgrtest {

// --- "Data" by hand ---------------------------------------------------------------

inline std::string LE(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}
inline std::string I8(int v) {
    return "\x02" + LE(static_cast<uint32_t>(v), 1);
}
inline std::string I16(int v) {
    return "\x03" + LE(static_cast<uint32_t>(v), 2);
}
inline std::string I32(int v) {
    return "\x04" + LE(static_cast<uint32_t>(v), 4);
}
// The smallest integer form.
inline std::string Int(int v) {
    if (v >= -128 && v <= 127)
        return I8(v);
    if (v >= -32768 && v <= 32767)
        return I16(v);
    return I32(v);
}
inline std::string Bool(bool b) {
    return b ? "\x09" : "\x08";
}
// Plain ASCII up to 255 bytes: tag 6 and a one-byte length; longer ASCII:
// tag 12; anything else: UTF-8, tag 20, both with a four-byte length.
inline std::string Str(const std::string& s) {
    bool ascii = true;
    for (char c : s)
        ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    if (!ascii)
        return "\x14" + LE(s.size(), 4) + s;
    if (s.size() <= 255)
        return "\x06" + LE(s.size(), 1) + s;
    return "\x0C" + LE(s.size(), 4) + s;
}
inline std::string Ext(double d) {
    uint8_t b[10];
    UValueStream::DoubleToExtended(d, b);
    return "\x05" + std::string(reinterpret_cast<const char*>(b), 10);
}
// A bare little-endian double, no tag.
inline std::string RawDouble(double d) {
    return LE(std::bit_cast<uint64_t>(d), 8);
}

struct TSavedProfile {
    bool Empty = true;
    std::string Name;
    // The demo configuration's new-game values.
    int Level = 1, SubLevel = 1, Lives = 3;
    double Score = 0, LifeScore = 0;
    int Pass = 0;
    bool Reserved = false;
    std::array<int, 7> Completions{};
    // [site - 1][pass]
    std::array<std::array<double, 3>, 7> Years{};
    bool TipsOff = false;
};

inline THighScoreEntry Row(const std::string& Name, int Score, int Medals, int Rank) {
    THighScoreEntry e;
    e.Name = Name;
    e.Score = Score;
    e.Medals = Medals;
    e.Rank = Rank;
    return e;
}

struct TSaved {
    int Sound = 100, Music = 75;
    bool FullScreen = false;
    std::array<THighScoreEntry, 7> Rows;
    int PlayerIdx = 0;
    // Profiles 1 to 7.
    std::array<TSavedProfile, 7> Profiles;
    // Bytes that stand in for a field ("p1.Level", "row0.Score", ...).
    std::map<std::string, std::string> Raw;

    TSavedProfile& P(int i) { return Profiles.at(static_cast<size_t>(i - 1)); }
};

inline std::string Encode(const TSaved& s) {
    std::string out;
    auto put = [&](const std::string& key, const std::string& bytes) {
        auto it = s.Raw.find(key);
        out += it != s.Raw.end() ? it->second : bytes;
    };
    put("sound", Int(s.Sound));
    put("music", Int(s.Music));
    put("fullscreen", Bool(s.FullScreen));
    for (size_t i = 0; i < s.Rows.size(); ++i) {
        const std::string r = "row" + std::to_string(i) + ".";
        put(r + "Name", Str(s.Rows[i].Name));
        put(r + "Score", Int(s.Rows[i].Score));
        put(r + "Medals", Int(s.Rows[i].Medals));
        put(r + "Rank", Int(s.Rows[i].Rank));
    }
    put("idx", Int(s.PlayerIdx));
    for (size_t i = 0; i < s.Profiles.size(); ++i) {
        const TSavedProfile& p = s.Profiles[i];
        const std::string k = "p" + std::to_string(i + 1) + ".";
        put(k + "Empty", Bool(p.Empty));
        put(k + "Name", Str(p.Name));
        put(k + "Level", Int(p.Level));
        put(k + "SubLevel", Int(p.SubLevel));
        put(k + "Lives", Int(p.Lives));
        put(k + "Score", Ext(p.Score));
        put(k + "LifeScore", Ext(p.LifeScore));
        put(k + "Pass", Int(p.Pass));
        put(k + "Reserved", Bool(p.Reserved));
        for (int c : p.Completions)
            out += Int(c);
        for (const auto& site : p.Years)
            for (double y : site)
                out += RawDouble(y);
        put(k + "TipsOff", Bool(p.TipsOff));
    }
    return out;
}

// Where two byte strings first differ, for readable failures.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return "equal";
    return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
           std::to_string(b.size());
}

// The table as text: "name score medals rank" per used row.
inline std::string TableText(IManager& m) {
    std::string out;
    for (int i = 0; i < m.HighScoreCount(); ++i) {
        THighScoreEntry e;
        m.GetHighScore(i, e);
        if (e == THighScoreEntry{})
            continue;
        out += "[" + std::to_string(i) + "] " + e.Name + " " + std::to_string(e.Score) + " " +
               std::to_string(e.Medals) + " " + std::to_string(e.Rank) + "\n";
    }
    return out;
}

// --- screens of our own --------------------------------------------------------------

struct TMessageSeen {
    uint16_t Msg;
    std::optional<int32_t> Data;
    int X, Y;
    bool operator==(const TMessageSeen&) const = default;
};

// What the screens saw, shared by all of them.
struct TScreenLog {
    std::vector<std::string> Lines;
    // The file of "Data" in the key store; with NoteSave, its presence is
    // noted when a screen is freed.
    std::string DataFile;
    bool NoteSave = false;
    IManager* Manager = nullptr;
};

template <class Base> class TFakeScreen : public Base {
public:
    TScreenLog* Log;
    std::string Kind;
    std::vector<TMessageSeen> Seen;
    bool ThrowOnMouseUp = false;

    TFakeScreen(TScreenLog* L, std::string K, IManager* M) : Log(L), Kind(std::move(K)) {
        Log->Manager = M;
        // LoadData comes before the screens: the saved volume is known here.
        Note("Create sound=" + std::to_string(M->GetSoundVolume()));
    }
    ~TFakeScreen() override {
        Note(Log->NoteSave && FileIO::FileExists(Log->DataFile) ? "Free after save" : "Free");
    }
    void Note(const std::string& s) { Log->Lines.push_back(Kind + "." + s); }

protected:
    void Record(TWidgetMessage& M) { Seen.push_back({M.Msg, M.Data, M.X, M.Y}); }
    void WMKeyDown(TWidgetMessage& M) override { Record(M); }
    void WMMouseUp(TWidgetMessage& M) override {
        Record(M);
        if (ThrowOnMouseUp)
            throw EError("mouse up failed");
    }
    void WMMouseDown(TWidgetMessage& M) override { Record(M); }
    void WMMouseMove(TWidgetMessage& M) override { Record(M); }
    void WMDblClick(TWidgetMessage& M) override { Record(M); }
    void BeforeDraw() override { Note("Draw"); }
};

inline std::string B(bool v) {
    return v ? "1" : "0";
}

struct TFakeMainMenu : TFakeScreen<TMainMenuScreenBase> {
    using TFakeScreen::TFakeScreen;
    void Show() override { Note("Show"); }
};
struct TFakeMap : TFakeScreen<TMapScreenBase> {
    using TFakeScreen::TFakeScreen;
    void Show(bool PlayAny, int Level, bool Final) override {
        Note("Show(" + B(PlayAny) + "," + std::to_string(Level) + "," + B(Final) + ")");
    }
};
struct TFakeHelp : TFakeScreen<THelpScreenBase> {
    using TFakeScreen::TFakeScreen;
    void SetFromGame(bool FromGame) override { Note("SetFromGame(" + B(FromGame) + ")"); }
};
struct TFakeCredits : TFakeScreen<TCreditsScreenBase> {
    using TFakeScreen::TFakeScreen;
    void Show(bool FromGame) override { Note("Show(" + B(FromGame) + ")"); }
};
struct TFakeHighScores : TFakeScreen<THighScoresScreenBase> {
    using TFakeScreen::TFakeScreen;
    void Show(bool AutoClose, bool Flag) override { Note("Show(" + B(AutoClose) + "," + B(Flag) + ")"); }
};
struct TFakeCongratulations : TFakeScreen<TCongratulationsScreenBase> {
    using TFakeScreen::TFakeScreen;
    void Show() override { Note("Show"); }
};

struct TFakeGame : TFakeScreen<TNullGameScreen> {
    TFakeGame(TScreenLog* L, int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
              IManager* M)
        : TFakeScreen(L, "Game", M) {
        Note("Args(" + std::to_string(Level) + "," + std::to_string(SubLevel) + "," + std::to_string(Score) +
             "," + std::to_string(LifeScore) + "," + std::to_string(Lives) + "," + B(PlayAny) + ")");
    }
    void WinSubLevel() override { Note("WinSubLevel"); }
    void TogglePause() override { Note("TogglePause"); }
};

// The demo configuration, the key store in a scratch folder and no capture.
struct ManagerTest : ::testing::Test {
    CaptureReset Capture;
    TempDir Dir;
    TScreenLog Log;

    void SetUp() override {
        UseDemoConfig();
        TGRegistry::SetRootForTests(Dir / "reg");
        Log.DataFile = Dir / "reg/Software/7Tolvane/Data";
    }
    void TearDown() override { TGRegistry::SetRootForTests(""); }

    TScreenFactories Factories() {
        TScreenFactories f;
        TScreenLog* log = &Log;
        f.MainMenu = [log](IManager* m) { return std::make_unique<TFakeMainMenu>(log, "MainMenu", m); };
        f.Map = [log](IManager* m) { return std::make_unique<TFakeMap>(log, "Map", m); };
        f.Help = [log](IManager* m) { return std::make_unique<TFakeHelp>(log, "Help", m); };
        f.Credits = [log](IManager* m) { return std::make_unique<TFakeCredits>(log, "Credits", m); };
        f.HighScores = [log](IManager* m) { return std::make_unique<TFakeHighScores>(log, "HighScores", m); };
        f.Congratulations = [log](IManager* m) {
            return std::make_unique<TFakeCongratulations>(log, "Congratulations", m);
        };
        f.GameScreen = [log](int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
                             IManager* m) {
            return std::make_unique<TFakeGame>(log, Level, SubLevel, Score, LifeScore, Lives, PlayAny, m);
        };
        return f;
    }
    std::unique_ptr<TManager> Make() { return std::make_unique<TManager>(Factories()); }

    // A value of the key store as bytes, "(none)" when it is absent.
    static std::string Value(const std::string& Name) {
        TGRegistry reg;
        std::string s = "(none)";
        reg.ReadBinary(Name, s);
        return s;
    }
    static void Store(const std::string& Name, const std::string& Bytes) {
        TGRegistry reg;
        reg.WriteBinary(Name, Bytes);
    }

    template <class T> static T& Screen(TManager& m) {
        auto* s = dynamic_cast<T*>(m.GetCurrentScreen());
        if (!s)
            throw std::logic_error("the current screen is of another kind");
        return *s;
    }
};

// Every field of the manager as a new run without saved data has it.
inline void ExpectDefaults(TManager& m) {
    EXPECT_EQ(m.GetSoundVolume(), 100);
    EXPECT_EQ(m.GetMusicVolume(), 75);
    EXPECT_EQ(TableText(m), "");
    EXPECT_EQ(m.GetPlayerIdx(), 0);
    for (int i = 0; i < 8; ++i) {
        TPlayer* p = m.GetPlayer(i);
        EXPECT_TRUE(p->Empty) << i;
        EXPECT_EQ(p->Name, "") << i;
        EXPECT_EQ(p->Level, 1) << i;
        EXPECT_EQ(p->Lives, 3) << i;
        EXPECT_EQ(p->Score, 0) << i;
    }
}

} // namespace mgrtest
