#pragma once
// The high-score table: the manager's seven rows over a background picture
// and, for a player who has finished an adventure, a parchment with the
// player's rank that slides in before the table is left. Leaving always
// opens the main menu; an automatic showing closes itself after
// "CloseHighScoresTime" seconds without a mouse move.

#include "frame/UCore.h"
#include "frame/UScreens.h"

#include <array>
#include <cstdint>
#include <memory>

class TFont;

namespace UGHighScoresScreen {

// Ranks 1 to 7 have pictures ("ui/highscores/rank01" to "rank07", "ranktxt01"
// to "ranktxt07"); any other rank (from an empty or a long "Ranks", or a
// damaged row) shows none.
inline bool HasRankPicture(int Rank) {
    return Rank >= 1 && Rank <= 7;
}

} // namespace UGHighScoresScreen

class TGHighScoresScreen : public THighScoresScreenBase {
public:
    // Parchment states.
    enum : uint8_t { psAway = 0, psShown = 1, psSliding = 3 };

    double CloseTime = 0;
    bool AutoClose = false;
    uint8_t State = psAway;
    bool HasRank = false;

    explicit TGHighScoresScreen(IManager* Manager);
    ~TGHighScoresScreen() override;

    void Show(bool AutoClose, bool Flag) override;
    void AfterDraw() override;
    void DoneClick();
    void ShowParchment();
    void ParchmentClick();
    void ResetCloseTime();

    TGWidget* GetParchment() const { return Parchment; }
    TGWidget* GetRankImage(int Index) const { return RankImages.at(static_cast<size_t>(Index)); }
    TGWidget* GetRankText() const { return RankText; }

    // Where rank pictures 1 to 7 stand on the parchment.
    static constexpr std::array<std::array<int, 2>, 7> RankPositions{
        {{221, 355}, {341, 299}, {106, 266}, {281, 230}, {177, 205}, {247, 153}, {221, 85}}};

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;
    void WMMouseMove(TWidgetMessage& Msg) override;

private:
    IManager* Manager;
    std::unique_ptr<TFont> NameFont;
    std::unique_ptr<TFont> ScoreFont;
    TGWidget* Parchment = nullptr;
    TGWidget* RankBoard = nullptr;
    std::array<TGWidget*, 7> RankImages{};
    TGWidget* RankText = nullptr;
};
