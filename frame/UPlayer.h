#pragma once
// A player profile: name, lives, score, the site and sub-level reached, the
// adventure (pass) being played, how often each site was completed, the
// construction years per site and pass, and the player's tips; and one row of
// the high-score table.

#include <array>
#include <memory>
#include <string>

class TReader;
class TWriter;
class TTipQueue;

class THighScoreEntry {
public:
    std::string Name;
    // The player's pass when the row was entered.
    int Medals = 0;
    int Score = 0;
    // A rank of TPlayer::GetRank, -1 when none.
    int Rank = -1;

    bool operator==(const THighScoreEntry&) const = default;
};

class TPlayer {
public:
    static constexpr int SiteCount = 7;
    static constexpr int PassesWithYears = 3;

    bool Empty = true;
    std::string Name;
    int Lives = 0;
    double Score = 0;
    double LifeScore = 0;
    int Level = 1;
    int SubLevel = 1;
    int Pass = 0;
    // Owned.
    std::unique_ptr<TTipQueue> Tips;
    bool ReservedFlag = false;
    // Set by the board when the easter egg is earned; not stored.
    bool EasterEgg = false;
    // Indexed 1 to 7 (index 0 unused).
    std::array<int, SiteCount + 1> Completions{};
    // Years[site][pass], site 1 to 7 (index 0 unused), pass 0 to 2.
    std::array<std::array<double, PassesWithYears>, SiteCount + 1> Years{};

    // An empty profile with new-game values.
    TPlayer();
    // One profile record as SaveToWriter writes it.
    static std::unique_ptr<TPlayer> CreateFromReader(TReader& Reader);
    ~TPlayer();
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    void SaveToWriter(TWriter& Writer) const;
    // New-game values from the configuration; the name and the empty flag stay.
    void Reset();
    void SetPass(int Value) { Pass = Value; }
    // The sum of the years of every site for Pass; 0 above pass 2. A negative
    // pass fails.
    double TotalYears(int Pass) const;
    // 1 for the best rank: the first threshold of "Ranks" that the total years
    // of Pass exceed; the number of thresholds when none is exceeded; 0 for an
    // empty "Ranks". A 0 is no rank: TManager::AddHighScore refuses it, so a
    // caller enters -1 (no rank) for it, and screens show no rank for it. An
    // item that is no integer fails with the conversion error.
    int GetRank(int Pass) const;
    // Copies the whole profile into Dest, the tips' shown set and off switch
    // included (moving profiles up after a deletion keeps each player's own
    // switch).
    void CopyTo(TPlayer& Dest) const;
};
