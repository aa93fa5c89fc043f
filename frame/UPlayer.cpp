/*
 * Fills a player profile with new-game values from the configuration, turns it into a stored
 * record and back, and works out totals and ranks from its construction years. CreateFromReader
 * and SaveToWriter must go through the fields in the same order, with the tip queue's part last.
 * UUtils::Config must be set before a profile is made, because the constructor calls Reset.
 */
#include "frame/UPlayer.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"
#include "frame/UTips.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

// The tip queue is made before the body runs because Reset uses it.
TPlayer::TPlayer() : Tips(std::make_unique<TTipQueue>()) {
    Reset();
}

TPlayer::~TPlayer() = default;

std::unique_ptr<TPlayer> TPlayer::CreateFromReader(TReader& Reader) {
    auto p = std::make_unique<TPlayer>();
    p->Empty = Reader.ReadBoolean();
    p->Name = Reader.ReadString();
    p->Level = Reader.ReadInteger();
    p->SubLevel = Reader.ReadInteger();
    p->Lives = Reader.ReadInteger();
    p->Score = Reader.ReadFloat();
    p->LifeScore = Reader.ReadFloat();
    p->SetPass(Reader.ReadInteger());
    p->ReservedFlag = Reader.ReadBoolean();
    for (int site = 1; site <= SiteCount; ++site)
        p->Completions[static_cast<size_t>(site)] = Reader.ReadInteger();
    // 21 little-endian doubles, site-major.
    uint8_t raw[SiteCount * PassesWithYears * 8];
    // 7 sites by 3 passes by 8 bytes, 168 in all.
    Reader.Read(raw, sizeof raw);
    const uint8_t* q = raw;
    for (int site = 1; site <= SiteCount; ++site)
        for (double& year : p->Years[static_cast<size_t>(site)]) {
            // Building the number byte by byte keeps the record independent of the machine's byte
            // order. The bytes 00 00 00 00 00 00 F0 3F give 3FF0000000000000, which is 1.0.
            uint64_t bits = 0;
            for (int b = 0; b < 8; ++b)
                bits |= static_cast<uint64_t>(q[b]) << (8 * b);
            std::memcpy(&year, &bits, 8);
            q += 8;
        }
    p->Tips = TTipQueue::CreateFromReader(Reader);
    p->EasterEgg = false;
    return p;
}

void TPlayer::SaveToWriter(TWriter& Writer) const {
    Writer.WriteBoolean(Empty);
    Writer.WriteString(Name);
    Writer.WriteInteger(Level);
    Writer.WriteInteger(SubLevel);
    Writer.WriteInteger(Lives);
    Writer.WriteFloat(Score);
    Writer.WriteFloat(LifeScore);
    Writer.WriteInteger(Pass);
    Writer.WriteBoolean(ReservedFlag);
    for (int site = 1; site <= SiteCount; ++site)
        Writer.WriteInteger(Completions[static_cast<size_t>(site)]);
    uint8_t raw[SiteCount * PassesWithYears * 8];
    uint8_t* q = raw;
    for (int site = 1; site <= SiteCount; ++site)
        for (double year : Years[static_cast<size_t>(site)]) {
            // The reverse of the loop in CreateFromReader: the lowest byte goes first.
            uint64_t bits;
            std::memcpy(&bits, &year, 8);
            for (int b = 0; b < 8; ++b)
                q[b] = static_cast<uint8_t>(bits >> (8 * b));
            q += 8;
        }
    Writer.Write(raw, sizeof raw);
    Tips->SaveToWriter(Writer);
}

void TPlayer::Reset() {
    auto* config = UUtils::Config;
    SetPass(config->ReadAttribute("InitialPass").AsInteger());
    Level = config->Get_InitialLevel();
    SubLevel = config->Get_InitialSubLevel();
    Lives = config->Get_InitialLifeCount();
    Score = 0;
    LifeScore = 0;
    EasterEgg = false;
    ReservedFlag = false;
    Completions.fill(0);
    for (auto& site : Years)
        site.fill(0);
    // Also closes open tips, forgets which were shown and turns tips on again.
    Tips->Reset();
}

double TPlayer::TotalYears(int APass) const {
    // Tested before the cast below, which would turn -1 into a huge index.
    if (APass < 0)
        throw std::out_of_range("Range check error");
    if (APass > 2)
        return 0;
    double sum = 0;
    for (int site = 1; site <= SiteCount; ++site)
        sum += Years[static_cast<size_t>(site)][static_cast<size_t>(APass)];
    return sum;
}

int TPlayer::GetRank(int APass) const {
    std::vector<std::string> items =
        UUtils::SplitCopyListLine(UUtils::Config->ReadAttribute("Ranks").AsString());
    int result = static_cast<int>(items.size());
    // Rounded first, then compared strictly. With thresholds 300, 200 and 100, a total of 200.4
    // becomes 200 and gives rank 3, while 200.6 becomes 201 and gives rank 2. A total of 50
    // exceeds none and also gives 3. The thresholds must run from high to low.
    double total = std::nearbyint(TotalYears(APass));
    for (size_t i = 0; i < items.size(); ++i)
        if (total > UConfig::StrToInt(items[i]))
            return static_cast<int>(i + 1);
    return result;
}

void TPlayer::CopyTo(TPlayer& Dest) const {
    Dest.Empty = Empty;
    Dest.Name = Name;
    Dest.Level = Level;
    Dest.SubLevel = SubLevel;
    Dest.Lives = Lives;
    Dest.Score = Score;
    Dest.LifeScore = LifeScore;
    // Dest keeps its own queue object, with its open tips and parent; only the state is copied.
    Tips->CopyStateTo(*Dest.Tips);
    Dest.SetPass(Pass);
    Dest.ReservedFlag = ReservedFlag;
    Dest.EasterEgg = EasterEgg;
    Dest.Completions = Completions;
    Dest.Years = Years;
}
