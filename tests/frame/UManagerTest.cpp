// The game manager: its screens through the factories, in order; input for
// the current screen only; the volume curve and the sound engine's groups;
// the high-score rules; the current player; and "Data", byte for byte, read
// whole and checked before anything of it is applied.

#include "tests/frame/ManagerFixtures.h"

#include "tests/engine/SoundFixtures.h"

#include "engine/USoundEngine.h"
#include "engine/UWaveWriter.h"
#include "frame/UTips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace mgrtest;

namespace {

// Eleven bytes for nine characters, because the caron and stroke letters take two bytes each in
// UTF-8. The offsets in the layout test count bytes, not letters.
const std::string NonAscii = "\xC5\xBD"
                             "ofie \xC3\x98rn"; // "Zofie Orn" with a caron and a stroke
// 255 is the largest length that fits in one unsigned byte, so this name sits at the upper edge of
// the short string form.
const std::string Long255(255, 'q');

// Two profiles, three rows: every integer size, both kinds of name, a
// high-score row with a UTF-8 name and one with a 255-byte name.
TSaved KnownState() {
    TSaved s;
    s.Sound = 40;
    s.Music = 150;
    // The three scores need different widths: 70000 takes four bytes, 12345 takes two and 100
    // takes one.
    s.Rows[0] = Row(NonAscii, 70000, 1, 2);
    // A rank of -1 stands for no rank and is legal in stored data, unlike 0, -2 or 8, which the
    // damage cases below expect to be refused.
    s.Rows[1] = Row(Long255, 12345, 0, -1);
    s.Rows[2] = Row("Bo", 100, 2, 7);
    // The index has to name a filled profile, or reading the encoded state back would be refused.
    // Profile 2 is filled further down.
    s.PlayerIdx = 2;
    TSavedProfile& a = s.P(1);
    a.Empty = false;
    a.Name = NonAscii;
    a.Level = 3;
    a.SubLevel = 5;
    a.Lives = 2;
    a.Score = 1234.5;
    // 0.1 has no exact binary form, so it shows up any rounding in the stored number. The wider
    // stored format can hold each bit of a double, so the value must come back equal.
    a.LifeScore = 0.1;
    a.Pass = 1;
    a.Reserved = true;
    // The stored arrays count sites from 0, so the 300 in the last place belongs to site 7. It is
    // too big for one byte and takes two.
    a.Completions = {1, 0, 2, 0, 0, 0, 300};
    a.Years[0][0] = 1200.5;
    a.Years[1][1] = 7.25;
    a.Years[6][2] = 2560.125;
    a.TipsOff = true;
    TSavedProfile& b = s.P(2);
    b.Empty = false;
    b.Name = Long255;
    b.Level = 7;
    b.SubLevel = 1;
    // 40000 is above 32767, the largest signed two-byte value, so the lives need the four-byte
    // form.
    b.Lives = 40000;
    b.Score = 99999.75;
    b.Pass = 0;
    b.Completions = {0, 0, 0, 0, 0, 0, 70000};
    b.Years[3][0] = 333;
    return s;
}

// The same state set up through the manager's own operations.
void SetUpKnownState(TManager& m) {
    const TSaved s = KnownState();
    m.SetSoundVolume(s.Sound);
    m.SetMusicVolume(s.Music);
    // Goes from the lowest score to the highest, so each later row has to be inserted above the
    // ones already there instead of being appended.
    for (int i = 2; i >= 0; --i) {
        const THighScoreEntry& r = s.Rows[static_cast<size_t>(i)];
        m.AddHighScore(r.Name, r.Score, r.Medals, r.Rank);
    }
    // The manager numbers saved profiles from 1, while the stored array starts at 0; hence the i -
    // 1. Index 0 in the manager is the guest.
    for (int i = 1; i <= 2; ++i) {
        const TSavedProfile& sp = s.Profiles[static_cast<size_t>(i - 1)];
        TPlayer* p = m.GetPlayer(i);
        p->Empty = sp.Empty;
        p->Name = sp.Name;
        p->Level = sp.Level;
        p->SubLevel = sp.SubLevel;
        p->Lives = sp.Lives;
        p->Score = sp.Score;
        p->LifeScore = sp.LifeScore;
        p->SetPass(sp.Pass);
        p->ReservedFlag = sp.Reserved;
        p->EasterEgg = true; // not stored
        // The player's arrays are indexed by site number 1 to 7, the stored ones by 0 to 6. Passes
        // are counted from 0 on both sides, so only the site index is shifted.
        for (int site = 1; site <= 7; ++site) {
            p->Completions[static_cast<size_t>(site)] = sp.Completions[static_cast<size_t>(site - 1)];
            for (int pass = 0; pass < 3; ++pass)
                p->Years[static_cast<size_t>(site)][static_cast<size_t>(pass)] =
                    sp.Years[static_cast<size_t>(site - 1)][static_cast<size_t>(pass)];
        }
        p->Tips->SetDisabled(sp.TipsOff);
    }
    m.SetPlayerIdx(s.PlayerIdx);
}

} // namespace

// --- "Data" -----------------------------------------------------------------------

TEST_F(ManagerTest, DataHoldsTheStateInTheStoredLayout) {
    {
        // The inner block destroys the manager before the value is looked at, since its end is
        // what writes "Data".
        auto m = Make();
        SetUpKnownState(*m);
        EXPECT_EQ(Value("Data"), "(none)"); // written when the manager goes, not before
    }
    const std::string data = Value("Data");
    const std::string expected = Encode(KnownState());
    EXPECT_EQ(data, expected) << FirstDifference(data, expected);

    // A few bytes spelled out: the volumes (40 in one byte, 150 in two), the
    // full-screen flag, the first row's UTF-8 name with its four-byte length.
    EXPECT_EQ(data.substr(0, 11), std::string("\x02\x28\x03\x96\x00\x08\x14\x0B\x00\x00\x00", 11));
    // The prefix checked above takes 2 + 3 + 1 + 5 = 11 bytes: two volumes, the flag, then a tag
    // with its length. So the name starts at offset 11, and being 11 bytes long it puts the score
    // at offset 22. A field added before it would shift all these offsets.
    EXPECT_EQ(data.substr(11, 11), NonAscii);
    // Score 70000 in four bytes before medals 1 and rank 2; then the 255-byte
    // name with its one-byte length.
    EXPECT_EQ(data.substr(22, 11), std::string("\x04\x70\x11\x01\x00\x02\x01\x02\x02\x06\xFF", 11));
    // The last value is the seventh profile's tips switch, off.
    EXPECT_EQ(data.back(), '\x08');
    // The file in the key store: its type, then the bytes as they are.
    EXPECT_EQ(FileIO::ReadWholeFile(Log.DataFile), "binary\n" + expected);
}

// The reverse of the test above: the bytes come from the fixture's encoder, not from a manager, so
// an error made alike in writing and reading cannot cancel itself out.
TEST_F(ManagerTest, DataReadBackRestoresEveryStoredField) {
    const std::string bytes = Encode(KnownState());
    Store("Data", bytes);
    {
        auto m = Make();
        EXPECT_EQ(m->GetSoundVolume(), 40);
        EXPECT_EQ(m->GetMusicVolume(), 150);
        EXPECT_EQ(TableText(*m),
                  "[0] " + NonAscii + " 70000 1 2\n[1] " + Long255 + " 12345 0 -1\n[2] Bo 100 2 7\n");
        EXPECT_EQ(m->GetPlayerIdx(), 2);
        TPlayer* a = m->GetPlayer(1);
        EXPECT_FALSE(a->Empty);
        EXPECT_EQ(a->Name, NonAscii);
        EXPECT_EQ(a->Level, 3);
        EXPECT_EQ(a->SubLevel, 5);
        EXPECT_EQ(a->Lives, 2);
        EXPECT_EQ(a->Score, 1234.5);
        EXPECT_EQ(a->LifeScore, 0.1); // exact through the 10-byte form
        EXPECT_EQ(a->Pass, 1);
        EXPECT_TRUE(a->ReservedFlag);
        EXPECT_FALSE(a->EasterEgg);
        // Site 7 is the last element, index 6, of the stored array. The values checked here and
        // below would land one site off if the shift between the two numberings were lost.
        EXPECT_EQ(a->Completions[7], 300);
        EXPECT_EQ(a->Years[1][0], 1200.5);
        EXPECT_EQ(a->Years[2][1], 7.25);
        EXPECT_EQ(a->Years[7][2], 2560.125);
        // Adds up the years of one pass over the sites. For pass 0 this profile has just 1200.5;
        // the 7.25 and 2560.125 belong to passes 1 and 2 and must stay out of the sum.
        EXPECT_EQ(a->TotalYears(0), 1200.5);
        EXPECT_TRUE(a->Tips->GetDisabled());
        TPlayer* b = m->GetPlayer(2);
        EXPECT_EQ(b->Name, Long255);
        EXPECT_EQ(b->Lives, 40000);
        EXPECT_EQ(b->Completions[7], 70000);
        EXPECT_FALSE(b->Tips->GetDisabled());
        // Tips shown are not stored: each may be shown again in a new run.
        for (int no = 0; no <= 15; ++no)
            EXPECT_FALSE(b->Tips->WasShown(no));
        // Profiles the known state leaves alone must come back empty, not filled with leftovers
        // from their neighbours.
        EXPECT_TRUE(m->GetPlayer(3)->Empty);
        EXPECT_EQ(m->GetCurrentPlayer(), b);
    }
    // Written back unchanged.
    const std::string again = Value("Data");
    // A full round trip: reading and then writing without any play in between has to give
    // identical bytes, so starting and quitting the game does not alter a save.
    EXPECT_EQ(again, bytes) << FirstDifference(again, bytes);
}

// Runs the manager twice against the same store. The first run finds a true flag and a full-screen
// device and writes true. The second also finds true, but the device is now windowed, and the
// defaults are written. So the saved flag comes from the device's state, not from what was read.
TEST_F(ManagerTest, TheFullScreenFlagIsSavedAndIgnoredWhenRead) {
    TSaved s;
    s.FullScreen = true;
    Store("Data", Encode(s));
    WindowlessDevice device(true);
    // Set before the manager exists, since the temporary below is made and destroyed in one
    // statement and saves on its way out.
    UD3DDevice::D3DDevice->FullScreen = true;
    { Make(); }
    EXPECT_EQ(Value("Data"), Encode(s));
    UD3DDevice::D3DDevice->FullScreen = false;
    { Make(); }
    EXPECT_EQ(Value("Data"), Encode(TSaved{}));
}

TEST_F(ManagerTest, NoDataOrAnEmptyOneStartsWithTheDefaults) {
    for (bool empty : {false, true}) {
        TempDir dir;
        // Each round gets a store of its own. Otherwise the second round would find the "Data"
        // that the first manager wrote when it went.
        TGRegistry::SetRootForTests(dir / "reg");
        if (empty)
            Store("Data", "");
        // Capturing starts before the manager is made and ends after it is gone, so a message from
        // either reading or saving would make the test fail.
        testing::internal::CaptureStderr();
        {
            auto m = Make();
            ExpectDefaults(*m);
            EXPECT_EQ(m->GetCurrentPlayer(), m->GetPlayer(0));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << empty;
        // An empty value counts as no data rather than as damage, so no copy is put aside.
        EXPECT_EQ(Value("Data.damaged"), "(none)") << empty;
        EXPECT_EQ(Value("Data"), Encode(TSaved{})) << empty;
    }
}

// A "Data" that is cut short, holds a value of the wrong type or a value no
// game can reach is not applied at all: the game starts afresh, the bytes are
// kept under "Data.damaged" and one line on standard error says so.
TEST_F(ManagerTest, DamagedDataIsKeptAsideAndTheDefaultsApply) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string good = Encode(KnownState());
    // Most cases change one field of a valid state and encode it again, so a refusal can come only
    // from that field. Together they bound levels and sub-levels to 1 to 7, and ranks to -1 or 1
    // to 7. Empty profiles and empty rows are checked too: level 99 in profile 7 and rank -2 in
    // row 6 are refused. The "Raw" cases put a value of another type in a field's place.
    struct Case {
        const char* what;
        std::function<void(TSaved&)> damage;
    } cases[] = {
        {"player index 8", [](TSaved& s) { s.PlayerIdx = 8; }},
        {"player index -1", [](TSaved& s) { s.PlayerIdx = -1; }},
        {"index of an empty profile", [](TSaved& s) { s.PlayerIdx = 3; }},
        {"level 0", [](TSaved& s) { s.P(2).Level = 0; }},
        {"level 8", [](TSaved& s) { s.P(1).Level = 8; }},
        {"sub-level 0", [](TSaved& s) { s.P(1).SubLevel = 0; }},
        {"sub-level 8", [](TSaved& s) { s.P(2).SubLevel = 8; }},
        {"level of an empty profile", [](TSaved& s) { s.P(7).Level = 99; }},
        {"negative pass", [](TSaved& s) { s.P(1).Pass = -1; }},
        {"negative lives", [](TSaved& s) { s.P(2).Lives = -1; }},
        {"score NaN", [nan](TSaved& s) { s.P(1).Score = nan; }},
        {"score infinite", [inf](TSaved& s) { s.P(2).Score = inf; }},
        {"score 1e300", [](TSaved& s) { s.P(2).Score = 1e300; }},
        {"negative score", [](TSaved& s) { s.P(1).Score = -1; }},
        {"life score NaN", [nan](TSaved& s) { s.P(1).LifeScore = nan; }},
        {"year NaN", [nan](TSaved& s) { s.P(2).Years[6][2] = nan; }},
        {"year -infinite", [inf](TSaved& s) { s.P(1).Years[0][0] = -inf; }},
        {"rank 0", [](TSaved& s) { s.Rows[1].Rank = 0; }},
        {"rank 8", [](TSaved& s) { s.Rows[0].Rank = 8; }},
        {"rank -2", [](TSaved& s) { s.Rows[6].Rank = -2; }},
        {"level as a string", [](TSaved& s) { s.Raw["p1.Level"] = Str("3"); }},
        {"row score as a float", [](TSaved& s) { s.Raw["row0.Score"] = Ext(70000); }},
        {"name as an integer", [](TSaved& s) { s.Raw["p2.Name"] = I8(5); }},
        {"volume as a string", [](TSaved& s) { s.Raw["sound"] = Str("40"); }},
        {"cut before the last byte", nullptr},
        {"cut in the first profile", nullptr},
        {"only one byte", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        // Cases without a function do not change a field. Their bytes are cut from the valid
        // encoding, and the case's text picks where, so the strings compared below must match
        // those in the table.
        if (c.damage) {
            TSaved s = KnownState();
            c.damage(s);
            bytes = Encode(s);
        } else if (std::string(c.what) == "cut before the last byte") {
            bytes = good.substr(0, good.size() - 1);
        } else if (std::string(c.what) == "cut in the first profile") {
            // The same name also stands in the first high-score row at offset 11. Searching from
            // 20 skips that one and finds the name in profile 1, and the + 3 ends the data three
            // bytes into its eleven.
            bytes = good.substr(0, good.find(NonAscii, 20) + 3);
        } else {
            // One byte is a type tag with no value after it.
            bytes = good.substr(0, 1);
        }
        TempDir dir;
        TGRegistry::SetRootForTests(dir / "reg");
        Store("Data", bytes);
        // Only the start is captured, because that is when the data is read and the complaint
        // printed.
        testing::internal::CaptureStderr();
        auto m = Make();
        const std::string err = testing::internal::GetCapturedStderr();
        ExpectDefaults(*m);
        EXPECT_EQ(Value("Data.damaged"), bytes);
        EXPECT_NE(err.find("Data.damaged"), std::string::npos) << err;
        // One line break in all, and it is the last character: the message is exactly one line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.back(), '\n');
        // Ending the manager writes the defaults to "Data", which must not disturb the copy of the
        // damaged bytes.
        m.reset();
        // The next run finds sound data again and the copy untouched.
        EXPECT_EQ(Value("Data"), Encode(TSaved{}));
        EXPECT_EQ(Value("Data.damaged"), bytes);
    }

    // Cut anywhere, nothing of it is applied.
    auto m = Make();
    // Starts at 1 because empty data is not damage, and stops one short of the full length, which
    // is valid. A single manager takes all the cuts, so any part applied by one of them would stay
    // visible in the later checks.
    for (size_t n = 1; n < good.size(); ++n) {
        std::string fault;
        ASSERT_FALSE(m->ApplyDataBytes(good.substr(0, n), &fault)) << n;
        EXPECT_FALSE(fault.empty()) << n;
        // The comparison of the whole state runs at each 97th length and at the longest cut; the
        // refusal and its fault text are checked at every length.
        if (n % 97 == 0 || n + 1 == good.size())
            ExpectDefaults(*m);
    }
    ExpectDefaults(*m);
    // The guest as current player while saved profiles exist is sound.
    TSaved guest = KnownState();
    // SetPlayerIdx refuses 0 while a saved profile exists, but reading data accepts it. Tightening
    // the check on reading to match the setter would throw away such saves.
    guest.PlayerIdx = 0;
    EXPECT_TRUE(m->ApplyDataBytes(Encode(guest)));
    EXPECT_EQ(m->GetPlayerIdx(), 0);
    EXPECT_EQ(m->GetPlayer(2)->Name, Long255);
}

// --- high scores ------------------------------------------------------------------

TEST_F(ManagerTest, AddHighScoreKeepsEachNameOnceWithItsBestScore) {
    // B and C share a score of 300, so the cases can show where a tie goes.
    const std::vector<THighScoreEntry> four = {Row("A", 500, 1, 3), Row("B", 300, 0, 5), Row("C", 300, 2, -1),
                                               Row("D", 100, 0, 7)};
    // Seven rows fill the table, and H with 100 is the score a new name has to beat.
    const std::vector<THighScoreEntry> full = {Row("A", 700, 1, 1), Row("B", 600, 1, 2), Row("C", 500, 1, 3),
                                               Row("D", 400, 1, 4), Row("E", 300, 1, 5), Row("G", 200, 1, 6),
                                               Row("H", 100, 1, 7)};
    // One rule explains most results: a row goes above strictly lower scores only. So E with 300
    // lands below B and C; a score of 0 cannot displace empty rows; and 100 cannot displace H. A
    // known name that improves has its old row taken out first: H with 450 moves to fourth place
    // and G stays in. Its medals are replaced, but a rank of -1 keeps the old rank, 7 here.
    struct Case {
        const char* what;
        std::vector<THighScoreEntry> before;
        THighScoreEntry add; // Name, Score, Medals, Rank
        std::vector<THighScoreEntry> after;
    } cases[] = {
        {"same name, lower score: nothing changes", four, Row("A", 400, 2, 1), four},
        {"same name, equal score: nothing changes", four, Row("A", 500, 2, 1), four},
        {"same name, higher score, rank -1 keeps the old rank",
         four,
         Row("B", 600, 1, -1),
         {Row("B", 600, 1, 5), Row("A", 500, 1, 3), Row("C", 300, 2, -1), Row("D", 100, 0, 7)}},
        {"same name, higher score, a rank of its own",
         four,
         Row("D", 400, 2, 2),
         {Row("A", 500, 1, 3), Row("D", 400, 2, 2), Row("B", 300, 0, 5), Row("C", 300, 2, -1)}},
        {"equal scores: the earlier rows stay above",
         four,
         Row("E", 300, 0, 4),
         {Row("A", 500, 1, 3), Row("B", 300, 0, 5), Row("C", 300, 2, -1), Row("E", 300, 0, 4),
          Row("D", 100, 0, 7)}},
        {"a new name without a rank",
         four,
         Row("E", 50, 0, -1),
         {Row("A", 500, 1, 3), Row("B", 300, 0, 5), Row("C", 300, 2, -1), Row("D", 100, 0, 7),
          Row("E", 50, 0, -1)}},
        {"a score of 0 never enters the empty rows", four, Row("E", 0, 0, 1), four},
        {"names are case-sensitive",
         four,
         Row("a", 50, 0, 6),
         {Row("A", 500, 1, 3), Row("B", 300, 0, 5), Row("C", 300, 2, -1), Row("D", 100, 0, 7),
          Row("a", 50, 0, 6)}},
        {"full table: equal to the last row is not entered", full, Row("I", 100, 0, 1), full},
        {"full table: above the last row, the last drops out",
         full,
         Row("I", 101, 0, -1),
         {Row("A", 700, 1, 1), Row("B", 600, 1, 2), Row("C", 500, 1, 3), Row("D", 400, 1, 4),
          Row("E", 300, 1, 5), Row("G", 200, 1, 6), Row("I", 101, 0, -1)}},
        {"full table: a new best",
         full,
         Row("I", 800, 2, 1),
         {Row("I", 800, 2, 1), Row("A", 700, 1, 1), Row("B", 600, 1, 2), Row("C", 500, 1, 3),
          Row("D", 400, 1, 4), Row("E", 300, 1, 5), Row("G", 200, 1, 6)}},
        {"full table: the last row's name moves up, nothing drops out",
         full,
         Row("H", 450, 2, -1),
         {Row("A", 700, 1, 1), Row("B", 600, 1, 2), Row("C", 500, 1, 3), Row("H", 450, 2, 7),
          Row("D", 400, 1, 4), Row("E", 300, 1, 5), Row("G", 200, 1, 6)}},
    };
    // Must give the same text as the fixture's TableText, since the two are compared directly.
    auto text = [](const std::vector<THighScoreEntry>& rows) {
        std::string out;
        for (size_t i = 0; i < rows.size(); ++i)
            out += "[" + std::to_string(i) + "] " + rows[i].Name + " " + std::to_string(rows[i].Score) + " " +
                   std::to_string(rows[i].Medals) + " " + std::to_string(rows[i].Rank) + "\n";
        return out;
    };
    auto m = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSaved s;
        // Rows past those copied keep their default, empty state.
        std::copy(c.before.begin(), c.before.end(), s.Rows.begin());
        // One manager serves all the cases. Applying a complete state replaces the table, so no
        // row is carried over from the case before.
        ASSERT_TRUE(m->ApplyDataBytes(Encode(s)));
        // Confirms the starting table first; otherwise a failed load could look like a fault in
        // AddHighScore.
        ASSERT_EQ(TableText(*m), text(c.before));
        m->AddHighScore(c.add.Name, c.add.Score, c.add.Medals, c.add.Rank);
        EXPECT_EQ(TableText(*m), text(c.after));
    }

    // A rank of 0 (no thresholds in "Ranks") is refused and changes nothing.
    TSaved s;
    std::copy(four.begin(), four.end(), s.Rows.begin());
    ASSERT_TRUE(m->ApplyDataBytes(Encode(s)));
    // 900 would be the best score in this table, so the rank alone can be the reason for the
    // refusal.
    EXPECT_EQ(ErrorText([&] { m->AddHighScore("E", 900, 0, 0); }), "TManager.AddHighScore");
    EXPECT_EQ(TableText(*m), text(four));
    // Counts the rows of the table, not the filled ones: just four are filled here. Valid indexes
    // are therefore 0 to 6.
    EXPECT_EQ(m->HighScoreCount(), 7);
    THighScoreEntry e;
    EXPECT_THROW(m->GetHighScore(7, e), std::out_of_range);
    EXPECT_THROW(m->GetHighScore(-1, e), std::out_of_range);
}

// --- volumes ----------------------------------------------------------------------

TEST_F(ManagerTest, VolumeStepsFollowAFourthRootCurve) {
    // The expected values follow -9600 * (1 - (step / 100)^(1/4)), rounded to the nearest whole
    // number. For step 50 the root is 0.8409, and 0.1591 * 9600 gives -1527. Step 2 gives -5989.8
    // and is expected as -5990, so cutting off the fraction would fail. Most of the change lies in
    // the low steps: step 1 is already more than 3000 above step 0.
    auto m = Make();
    for (auto [step, mB] : std::vector<std::pair<int, int>>{{0, -9600},
                                                            {1, -6564},
                                                            {2, -5990},
                                                            {10, -4202},
                                                            {25, -2812},
                                                            {50, -1527},
                                                            {75, -666},
                                                            {99, -24},
                                                            {100, 0}})
        EXPECT_EQ(m->VolumeAt(step), mB) << step;
    EXPECT_EQ(m->MaxVolume(), 100);
}

namespace {

void WriteLevelWav(const std::string& path, int16_t level, size_t frames) {
    TWaveFormatEx f;
    f.Channels = 1;
    f.SamplesPerSec = Mixer::SampleRate;
    f.BitsPerSample = 16;
    // One channel of two bytes makes a frame of 2 bytes. This and the byte rate below have to be
    // changed along with the channels or the sample size.
    f.BlockAlign = 2;
    f.AvgBytesPerSec = f.SamplesPerSec * 2;
    std::vector<int16_t> samples(frames, level);
    TWaveWriter w(path, f);
    uint32_t written = 0;
    // The writer takes a size in bytes, hence the sample count times 2.
    w.Write(static_cast<uint32_t>(samples.size() * 2), samples.data(), written);
    w.Close();
}

// The global sound engine, offline, with one effect and one music piece.
struct OfflineSound {
    // As the first member it is built before the constructor body writes the files, and destroyed
    // after the destructor body has let go of the engine.
    SoundFixtures::ScratchFolder Folder;
    TSound* Effect = nullptr;
    TSound* Music = nullptr;
    OfflineSound() {
        // The files are written before the engine is asked to add them.
        WriteLevelWav("audio/fx/a.wav", 1000, 441);
        WriteLevelWav("audio/tracks/m.wav", 1000, 441);
        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        // The second argument is the group: 1 follows the manager's sound volume, 2 its music
        // volume.
        Effect = USoundEngine::SoundEngine->AddSound("fx/a.wav", 1, 1.0);
        Music = USoundEngine::SoundEngine->AddSound("tracks/m.wav", 2, 1.0);
    }
    ~OfflineSound() { USoundEngine::SoundEngine.reset(); }
    // Reads the volume from the engine's side, so the tests see what is really played rather than
    // the number the manager keeps.
    int32_t EffectsVolume() const {
        return USoundEngine::SoundEngine->Performance->PathVolume(Effect->AudioPath);
    }
    int32_t MusicVolume() const {
        return USoundEngine::SoundEngine->Performance->PathVolume(Music->AudioPath);
    }
};

} // namespace

TEST_F(ManagerTest, VolumesAreStoredAsSetAndPlayedWithinTheScale) {
    // Has to exist before the manager, which sets both group volumes while it starts; the first
    // two checks rely on that.
    OfflineSound sound;
    // If both sounds shared one path, the checks that a change leaves the other group alone would
    // mean nothing.
    ASSERT_NE(sound.Effect->AudioPath, sound.Music->AudioPath);
    auto m = Make();
    // No saved data: music at 75, effects at 100.
    EXPECT_EQ(sound.MusicVolume(), -666);
    EXPECT_EQ(sound.EffectsVolume(), 0);

    // Values outside 0 to 100 are kept as set but played at the nearest end: 150 plays like 100,
    // which is 0, and -5 plays like 0, which is -9600.
    struct Case {
        int set;
        int32_t played;
    } cases[] = {{150, 0}, {-5, -9600}, {50, -1527}, {1, -6564}};
    // Remembers the music volume last played, for the check made between the two setters. In the
    // first round effects go to 0 while music must still be at -666; in the second round music
    // must still be at the 0 set by the first.
    int32_t music = -666;
    for (const Case& c : cases) {
        m->SetSoundVolume(c.set);
        EXPECT_EQ(m->GetSoundVolume(), c.set);
        EXPECT_EQ(sound.EffectsVolume(), c.played) << c.set;
        EXPECT_EQ(sound.MusicVolume(), music) << c.set; // the other group stays
        m->SetMusicVolume(c.set);
        music = c.played;
        EXPECT_EQ(m->GetMusicVolume(), c.set);
        EXPECT_EQ(sound.MusicVolume(), c.played) << c.set;
    }
    // Stored unchanged, played within the scale in the next run too.
    m->SetSoundVolume(150);
    m->SetMusicVolume(-5);
    // Needed before the next line. Assigning directly would make the new manager while the old one
    // still lives, and so before the old one has saved its volumes.
    m.reset();
    m = Make();
    EXPECT_EQ(m->GetSoundVolume(), 150);
    EXPECT_EQ(m->GetMusicVolume(), -5);
    EXPECT_EQ(sound.EffectsVolume(), 0);
    EXPECT_EQ(sound.MusicVolume(), -9600);
}

// --- the current player -----------------------------------------------------------

TEST_F(ManagerTest, TheGuestIsRefusedWhileASavedProfileExists) {
    auto m = Make();
    // A profile counts as saved as soon as it is not empty; nothing else about it is set here.
    m->GetPlayer(3)->Empty = false;
    m->SetPlayerIdx(3);
    EXPECT_EQ(ErrorText([&] { m->SetPlayerIdx(0); }), "TManager.SetPlayerIdx failed");
    EXPECT_EQ(m->GetPlayerIdx(), 3);
    EXPECT_EQ(m->GetCurrentPlayer(), m->GetPlayer(3));
    // Profile 6 is empty, yet the setter takes it. Stored data that names an empty profile is
    // refused, so the setter is the looser of the two.
    m->SetPlayerIdx(6); // any other index is taken as it is
    EXPECT_EQ(m->GetPlayerIdx(), 6);
    m->GetPlayer(3)->Empty = true;
    m->SetPlayerIdx(0);
    EXPECT_EQ(m->GetPlayerIdx(), 0);

    // The setter takes -1 as well. The error comes later, from the calls that need a current
    // player.
    m->SetPlayerIdx(-1);
    EXPECT_EQ(ErrorText([&] { m->GetCurrentPlayer(); }), "Current player not defined");
    EXPECT_EQ(ErrorText([&] { m->ShowMainMenu(); }), "Current player not defined");
    m->SetPlayerIdx(0);
    EXPECT_THROW(m->GetPlayer(8), std::out_of_range);
    EXPECT_THROW(m->GetPlayer(-1), std::out_of_range);
}

// --- screens ------------------------------------------------------------------------

TEST_F(ManagerTest, ScreensAreMadeAndFreedInOrderAroundTheSavedData) {
    Log.NoteSave = true;
    {
        auto m = Make();
        EXPECT_EQ(Log.Manager, m.get());
        // All six fixed screens are made before the main menu is shown. There is no game screen
        // among them, as one is made only when a game begins.
        EXPECT_EQ(Log.Lines, (std::vector<std::string>{"MainMenu.Create sound=100", "Map.Create sound=100",
                                                       "Help.Create sound=100", "Credits.Create sound=100",
                                                       "HighScores.Create sound=100",
                                                       "Congratulations.Create sound=100", "MainMenu.Show"}));
        EXPECT_NO_THROW(Screen<TFakeMainMenu>(*m));
        // Creates a game screen, so that its place in the order of freeing can be checked too.
        m->PlayLevel(2);
        Log.Lines.clear();
    }
    // The order of freeing is not that of creation, nor its reverse: the map goes before the main
    // menu, and the game before the help.
    EXPECT_EQ(Log.Lines,
              (std::vector<std::string>{"Map.Free", "MainMenu.Free", "Game.Free", "Help.Free", "Credits.Free",
                                        "HighScores.Free", "Congratulations.Free"}));
    EXPECT_NE(Value("Data"), "(none)");

    // The saved volume is known when the screens are made.
    TSaved saved;
    saved.Sound = 33;
    Store("Data", Encode(saved));
    Log.Lines.clear();
    auto m = Make();
    // The first factory call already sees 33, so the data must be read before any screen is made.
    EXPECT_EQ(Log.Lines.front(), "MainMenu.Create sound=33");
}

TEST_F(ManagerTest, EachShowSwitchesToItsScreenAndCallsItsShow) {
    auto m = Make();
    Log.Lines.clear();
    m->ShowMap(true, 4, false);
    // Looks up the current screen as the given type and throws if it is another one, so this line
    // checks the switch while the log checks the call.
    EXPECT_NO_THROW(Screen<TFakeMap>(*m));
    m->ShowHelp(true);
    EXPECT_NO_THROW(Screen<TFakeHelp>(*m));
    m->ShowCredits(false);
    EXPECT_NO_THROW(Screen<TFakeCredits>(*m));
    m->ShowHighScores(true, false);
    EXPECT_NO_THROW(Screen<TFakeHighScores>(*m));
    m->ShowCongratulations();
    EXPECT_NO_THROW(Screen<TFakeCongratulations>(*m));
    m->ShowMainMenu();
    EXPECT_NO_THROW(Screen<TFakeMainMenu>(*m));
    // Flags are logged as 1 and 0. Help differs from the others: it is told whether it was opened
    // from the game, and that call is what gets logged.
    EXPECT_EQ(Log.Lines,
              (std::vector<std::string>{"Map.Show(1,4,0)", "Help.SetFromGame(1)", "Credits.Show(0)",
                                        "HighScores.Show(1,0)", "Congratulations.Show", "MainMenu.Show"}));

    // Only the current screen is drawn.
    Log.Lines.clear();
    m->Render();
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"MainMenu.Draw"}));

    EXPECT_FALSE(m->IsTerminated());
    // Only the state of the flag is checked; the manager goes on answering calls afterwards.
    m->Terminate();
    EXPECT_TRUE(m->IsTerminated());

    std::vector<bool> input;
    m->EnableInput(false); // no callback yet: nothing happens
    m->SetInputCallback([&](bool on) { input.push_back(on); });
    m->EnableInput(false);
    m->EnableInput(true);
    // The call made before the callback was set is not held back and delivered later, so two
    // values arrive, not three.
    EXPECT_EQ(input, (std::vector<bool>{false, true}));
}

TEST_F(ManagerTest, AGameScreenForEveryGameAndPauseOrWinOnlyWhileItIsShown) {
    TSaved s = KnownState();
    Store("Data", Encode(s));
    auto m = Make();
    // Off the game screen (no game yet, then another screen) nothing happens.
    Log.Lines.clear();
    m->TogglePause();
    m->CompleteSubLevel();
    EXPECT_EQ(Log.Lines, std::vector<std::string>{});

    // Logged in order are the level, sub-level, score, life score and lives of profile 2. The
    // final value is 0 here and 1 when PlayLevel starts the game.
    m->ContinueGame(); // the current player, profile 2
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"Game.Create sound=40",
                                                   "Game.Args(7,1,99999.750000,0.000000,40000,0)"}));
    IGameScreen* first = m->GetGameScreen();
    EXPECT_EQ(m->GetCurrentScreen(), first);
    m->TogglePause();
    m->CompleteSubLevel();
    // The game screen stays alive behind the map, yet the two calls that follow must not reach it:
    // what counts is the screen shown, not whether a game exists.
    m->ShowMap(false, -1, false);
    m->TogglePause();
    m->CompleteSubLevel();
    // Goes back to the same object. The log below holds a single "Game.Create", so no new game was
    // started.
    m->ReturnToGame();
    EXPECT_EQ(m->GetCurrentScreen(), first);
    m->TogglePause();
    EXPECT_EQ(Log.Lines,
              (std::vector<std::string>{"Game.Create sound=40",
                                        "Game.Args(7,1,99999.750000,0.000000,40000,0)", "Game.TogglePause",
                                        "Game.WinSubLevel", "Map.Show(0,-1,0)", "Game.TogglePause"}));

    // A replay: the old game screen goes first; the lives are the new-game lives.
    Log.Lines.clear();
    // Starts at sub-level 1 with no score and 3 lives, although the current profile has 40000. The
    // old game screen is freed before the new one is made, so the pointer taken earlier must not
    // be used from here on.
    m->PlayLevel(5);
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"Game.Free", "Game.Create sound=40",
                                                   "Game.Args(5,1,0.000000,0.000000,3,1)"}));
    EXPECT_EQ(m->GetCurrentScreen(), m->GetGameScreen());
    m->ShowHelp(true);
    Log.Lines.clear();
    m->CompleteSubLevel();
    EXPECT_EQ(Log.Lines, std::vector<std::string>{});
}

// --- input ----------------------------------------------------------------------------

TEST_F(ManagerTest, InputGoesToTheCurrentScreenAndAMouseUpAlwaysEndsTheCapture) {
    auto m = Make();
    auto& menu = Screen<TFakeMainMenu>(*m);
    m->KeyDown(65);
    m->MouseMove(10, 20);
    m->MouseDown(11, 21);
    m->DblClick(12, 22);
    m->MouseUp(13, 23);
    // A key message carries its code and position 0, 0; mouse messages carry a position and no
    // key.
    EXPECT_EQ(menu.Seen, (std::vector<TMessageSeen>{{wmKeyDown, 65, 0, 0},
                                                    {wmMouseMove, std::nullopt, 10, 20},
                                                    {wmMouseDown, std::nullopt, 11, 21},
                                                    {wmDblClick, std::nullopt, 12, 22},
                                                    {wmMouseUp, std::nullopt, 13, 23}}));
    m->ShowMap(false, -1, false);
    auto& map = Screen<TFakeMap>(*m);
    m->MouseDown(1, 2);
    // Still the five messages from before the switch, so the screen left behind gets no more
    // input.
    EXPECT_EQ(menu.Seen.size(), 5u);
    EXPECT_EQ(map.Seen, (std::vector<TMessageSeen>{{wmMouseDown, std::nullopt, 1, 2}}));

    // A widget outside the screen holds the capture: it never sees the release,
    // and the capture ends all the same, also when the screen's handler fails.
    TGWidget elsewhere;
    TGWidget::SetCaptured(&elsewhere);
    m->MouseUp(5, 5);
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
    TGWidget::SetCaptured(&elsewhere);
    map.ThrowOnMouseUp = true;
    // The handler's error still reaches the caller; ending the capture must not swallow it.
    EXPECT_EQ(ErrorText([&] { m->MouseUp(6, 6); }), "mouse up failed");
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
}

TEST_F(ManagerTest, SwitchingScreensClosesEveryTipOfTheCurrentPlayer) {
    DemoScreen demo;
    auto m = Make();
    // With nothing stored, the current player is the guest, whose queue hangs under the screen
    // being shown.
    TTipQueue& tips = *m->GetCurrentPlayer()->Tips;
    TGWidget* menu = m->GetCurrentScreen();
    EXPECT_EQ(tips.GetParent(), menu);
    std::vector<std::string> hidden;
    // Notes each tip's picture as it closes, which gives both the number of closings and their
    // order.
    tips.OnHideTip = [&](TTip* t) { hidden.push_back(t->GetChild(0)->GetImageName()); };
    tips.ShowTip(1, 0, 400, 300, 0, 0, 0);
    tips.ShowTip(2, 0, 400, 300, 0, 0, 0);
    tips.ShowTip(3, 0, 400, 300, 0, 0, 0);
    ASSERT_EQ(tips.Count(), 3);
    ASSERT_EQ(menu->ChildCount(), 3);

    m->ShowCredits(false);
    EXPECT_TRUE(tips.IsEmpty());
    EXPECT_EQ(hidden, (std::vector<std::string>{"ui/tips/tip01", "ui/tips/tip02", "ui/tips/tip03"}));
    // Widgets of closed tips may still be children of the old screen, so the check is that none is
    // visible, not that the list is empty.
    for (int i = 0; i < menu->ChildCount(); ++i)
        EXPECT_FALSE(menu->GetChild(i)->Visible) << i;
    // New tips go to the screen now shown.
    EXPECT_EQ(tips.GetParent(), m->GetCurrentScreen());
    tips.ShowTip(4, 0, 400, 300, 0, 0, 0);
    // One child: the new tip alone. None of the three closed ones moved over with the queue.
    EXPECT_EQ(m->GetCurrentScreen()->ChildCount(), 1);
}
