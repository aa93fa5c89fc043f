// The demo configuration loads through the configuration binding, and every
// attribute the game reads is there in the form its reader takes.

#include "tests/tools/DemoFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using demotest::DemoConfig;
using demotest::DemoPath;

namespace {

// Some accessors return a fraction as text; this turns it into a number that can be compared.
double Frac(const std::string& s) {
    return UUtils::StrToFloatComma(s);
}

TEST(DemoConfig, IsPlainAsciiWithTheRootTolvane) {
    std::string xml = FileIO::ReadWholeFile(DemoPath("Config.xml"));
    // The newline is the one control character let through, so a tab or a carriage return fails
    // too. Reading the bytes as unsigned makes the message show a value from 0 to 255.
    for (unsigned char c : xml)
        ASSERT_TRUE(c == '\n' || (c >= 32 && c < 127)) << "byte " << int(c);
    pugi::xml_document doc;
    UConfig::ParseDocument(doc, xml);
    EXPECT_STREQ(doc.document_element().name(), "Tolvane");
}

// Checks in two steps: first that each attribute is written in the file, then that the typed
// accessors return values that fit each other. An accessor whose value has no limit is still
// called, since an exception from it would fail the test.
TEST(DemoConfig, EveryTypedRootAccessorReads) {
    IXMLTolvaneType* c = DemoConfig();
    // every root attribute of the binding is written: none reads as missing
    for (const char* name : {"InitialLevel",
                             "InitialSubLevel",
                             "InitialLifeCount",
                             "MaxLevelCount",
                             "PointsForLife",
                             "MaxLifeCount",
                             "SoundsEnabled",
                             "CheatCode",
                             "ParticleMinVel",
                             "ParticleMaxVel",
                             "ParticleMinAcc",
                             "ParticleMaxAcc",
                             "ParticleGravityAcc",
                             "ParticleMinTime",
                             "ParticleMaxTime",
                             "SuperBonusAppearance",
                             "SuperBonusEraseElements",
                             "PointsForCombinationOfThree",
                             "PointsForCombinationOfFour",
                             "PointsForCombinationOfFive",
                             "PointsForCombinationOfSix",
                             "PointsForCombinationOfSeven",
                             "PointsForSpecial1",
                             "PointsForSpecial2",
                             "PointsForSpecial3",
                             "TimeToSmoke",
                             "PointsForTime",
                             "PointsForWorker",
                             "BrickRate",
                             "MinBricks",
                             "BrickMinLifeTime",
                             "BrickMaxLifeTime",
                             "MinTireTime",
                             "MaxTireTime",
                             "HawkerTime",
                             "GirlTime",
                             "MinScaryTime",
                             "AdditionalScaryTime",
                             "TimebarScaryRest",
                             "Jingle1Duration",
                             "Jingle2Duration",
                             "BlinkMinTime",
                             "BlinkMaxTime",
                             "TimeToHint",
                             "ButtonPressSound",
                             "ButtonReleaseSound",
                             "Dithering",
                             "CollapseProb"})
        EXPECT_TRUE(c->HasAttribute(name)) << name;

    // Levels count from 1 here, so the first level may be 1 to MaxLevelCount, which is fixed at 7
    // below.
    EXPECT_GE(c->Get_InitialLevel(), 1);
    EXPECT_LE(c->Get_InitialLevel(), c->Get_MaxLevelCount());
    // Sub-levels count from 1 as well; 7 is the number of sub-levels that each pass must have in
    // the level test further down.
    EXPECT_GE(c->Get_InitialSubLevel(), 1);
    EXPECT_LE(c->Get_InitialSubLevel(), 7);
    // A game starts with at least one life and with no more than the allowed maximum.
    EXPECT_GE(c->Get_InitialLifeCount(), 1);
    EXPECT_LE(c->Get_InitialLifeCount(), c->Get_MaxLifeCount());
    EXPECT_EQ(c->Get_MaxLevelCount(), 7);
    EXPECT_GT(c->Get_PointsForLife(), 0);
    EXPECT_EQ(c->Get_SoundsEnabled(), 1);
    EXPECT_NE(c->Get_CheatCode(), "wumpf"); // losing stays possible
    // In the minimum and maximum pairs of this test equal values pass, which leaves a range of a
    // single value.
    EXPECT_LE(c->Get_ParticleMinVel(), c->Get_ParticleMaxVel());
    EXPECT_LE(c->Get_ParticleMinAcc(), c->Get_ParticleMaxAcc());
    EXPECT_GT(c->Get_ParticleGravityAcc(), 0);
    // The particle times come back as text, so they are converted before they are compared;
    // comparing the strings would order "10" before "9".
    EXPECT_GT(Frac(c->Get_ParticleMinTime()), 0);
    EXPECT_LE(Frac(c->Get_ParticleMinTime()), Frac(c->Get_ParticleMaxTime()));
    EXPECT_GE(c->Get_SuperBonusAppearance(), 1);
    EXPECT_GE(c->Get_SuperBonusEraseElements(), 0);
    // Zero points are allowed for each of these, a negative award is not. The loop reports the
    // value but not the name, so a failure has to be looked up in the configuration.
    for (int v :
         {c->Get_PointsForCombinationOfThree(), c->Get_PointsForCombinationOfFour(),
          c->Get_PointsForCombinationOfFive(), c->Get_PointsForCombinationOfSix(),
          c->Get_PointsForCombinationOfSeven(), c->Get_PointsForSpecial1(), c->Get_PointsForSpecial2(),
          c->Get_PointsForSpecial3(), c->Get_PointsForTime(), c->Get_PointsForWorker()})
        EXPECT_GE(v, 0);
    (void)c->Get_TimeToSmoke();
    EXPECT_GT(Frac(c->Get_BrickRate()), 0);
    EXPECT_GE(c->Get_MinBricks(), 0);
    EXPECT_LE(c->Get_BrickMinLifeTime(), c->Get_BrickMaxLifeTime());
    EXPECT_LE(c->Get_MinTireTime(), c->Get_MaxTireTime());
    EXPECT_GT(c->Get_HawkerTime(), 0);
    EXPECT_GT(c->Get_GirlTime(), 0);
    (void)c->Get_MinScaryTime();
    (void)c->Get_AdditionalScaryTime();
    double scary = Frac(c->Get_TimebarScaryRest());
    // Both ends are excluded: a rest of exactly 0 or exactly 1 fails. CollapseProb below is looser
    // and accepts 0 and 1 themselves.
    EXPECT_GT(scary, 0);
    EXPECT_LT(scary, 1);
    EXPECT_GT(c->Get_Jingle1Duration(), 0);
    EXPECT_GT(c->Get_Jingle2Duration(), 0);
    EXPECT_GT(c->Get_BlinkMinTime(), 0);
    EXPECT_LE(c->Get_BlinkMinTime(), c->Get_BlinkMaxTime());
    EXPECT_GT(c->Get_TimeToHint(), 0);
    (void)c->Get_ButtonReleaseSound();
    EXPECT_EQ(c->Get_Dithering(), 1);
    double collapse = Frac(c->Get_CollapseProb());
    EXPECT_GE(collapse, 0);
    EXPECT_LE(collapse, 1);
}

// Attributes read by name, each in the form its reader converts it to.
TEST(DemoConfig, EveryByNameRootAttributeConverts) {
    IXMLTolvaneType* c = DemoConfig();
    // The conversion a reader applies to the attribute. Each value stands for one TXMLVariant
    // method in the switch below, so a new form needs a new case there.
    enum Form { Integer, Number, Text, Flag };
    // Many of these names are in the typed test as well. The same text is read in two ways,
    // through an accessor and by name, and has to suit both. An attribute newly read by name
    // belongs in this list with the form its reader uses.
    const std::vector<std::pair<const char*, Form>> attrs = {
        {"PointsForLife", Integer},
        {"MaxLifeCount", Integer},
        {"CheatCode", Text},
        {"SuperBonusAppearance", Integer},
        {"SuperBonusEraseElements", Integer},
        {"PointsForCombinationOfThree", Integer},
        {"PointsForCombinationOfFour", Integer},
        {"PointsForCombinationOfFive", Integer},
        {"PointsForCombinationOfSix", Integer},
        {"PointsForCombinationOfSeven", Integer},
        {"PointsForSpecial1", Integer},
        {"PointsForSpecial2", Integer},
        {"PointsForSpecial3", Integer},
        {"PointsForTime", Integer},
        {"BrickMinLifeTime", Number},
        {"BrickMaxLifeTime", Number},
        {"MinTireTime", Number},
        {"MaxTireTime", Number},
        {"HawkerTime", Number},
        {"GirlTime", Number},
        {"TimebarScaryRest", Number},
        {"Jingle1Duration", Integer},
        {"Jingle2Duration", Integer},
        {"BlinkMinTime", Number},
        {"BlinkMaxTime", Number},
        {"TimeToHint", Integer},
        {"ButtonPressSound", Text},
        {"Dithering", Integer},
        {"AllocConsole", Flag},
        {"CloseHighScoresTime", Number},
        {"EasterEggOriginalElement", Integer},
        {"EasterEggNewElement", Integer},
        {"ExplodedSpecialsForEasterEgg", Integer},
        {"FireWorkParticleCount", Integer},
        {"FireWorkParticleMinVel", Number},
        {"FireWorkParticleMaxVel", Number},
        {"FireWorkParticleMinAcc", Number},
        {"FireWorkParticleMaxAcc", Number},
        {"FireWorkParticleMinTime", Number},
        {"FireWorkParticleMaxTime", Number},
        {"FireWorkFallTime", Number},
        {"Force16Bit", Integer},
        {"InitialPass", Integer},
        {"MenuItemDescX", Number},
        {"MenuItemDescY", Number},
        {"PixelsPerYear", Number},
        {"Ranks", Text},
        {"RegKey", Text},
        {"ShowHighScoresTime", Number},
        {"SplashScreenTimeout", Number},
        {"TimeToBlink", Number},
        {"Version", Text},
        {"YearsPerSecond", Number},
    };
    for (const auto& [name, form] : attrs) {
        // Adds the attribute's name to each failure message inside the loop, since the checks
        // themselves do not mention it.
        SCOPED_TRACE(name);
        TXMLVariant v = c->ReadAttribute(name);
        // A missing attribute ends the whole test here, so the names after it are not tried until
        // it is written.
        ASSERT_FALSE(v.IsNull());
        // Just the conversion is tested at this point, not the value; the limits on values follow
        // after the loop.
        switch (form) {
        case Integer:
            EXPECT_NO_THROW(v.AsInteger());
            break;
        case Number:
            EXPECT_NO_THROW(v.AsFloat());
            break;
        case Text:
            EXPECT_NO_THROW(v.AsString());
            break;
        case Flag:
            EXPECT_NO_THROW(v.AsBoolean());
            break;
        }
    }
    // Reads an attribute as a number whatever its form in the list, so that two of them can be
    // compared directly.
    auto num = [&](const char* n) { return c->ReadAttribute(n).AsFloat(); };
    // The velocities must really differ, while the acceleration and time pairs below may be equal.
    EXPECT_LT(num("FireWorkParticleMinVel"), num("FireWorkParticleMaxVel"));
    EXPECT_LE(num("FireWorkParticleMinAcc"), num("FireWorkParticleMaxAcc"));
    EXPECT_LE(num("FireWorkParticleMinTime"), num("FireWorkParticleMaxTime"));
    // Strict on purpose: a fall time equal to the longest particle time already fails.
    EXPECT_LT(num("FireWorkFallTime"), num("FireWorkParticleMaxTime"));
    EXPECT_GE(num("SplashScreenTimeout"), 1);
    // Unlike the ranges above, this value and the next are pinned: a configuration with anything
    // but 0 fails.
    EXPECT_EQ(c->ReadAttribute("Force16Bit").AsInteger(), 0);
    EXPECT_EQ(c->ReadAttribute("InitialPass").AsInteger(), 0);
    EXPECT_FALSE(c->ReadAttribute("RegKey").AsString().empty());
    EXPECT_FALSE(c->ReadAttribute("Version").AsString().empty());
    // The same limit as in the typed test, but with the maximum read by name, so both ways of
    // reading it are held to the rule.
    EXPECT_LE(c->Get_InitialLifeCount(), c->ReadAttribute("MaxLifeCount").AsInteger());
}

TEST(DemoConfig, RanksAreOneToSevenDescendingThresholds) {
    std::string ranks = DemoConfig()->ReadAttribute("Ranks").AsString();
    std::vector<int> items;
    size_t start = 0;
    // Running up to and including the size keeps an empty last entry. "500,200,50" has size 10 and
    // gives 500 from 0, 200 from 4 and 50 from 8, then start is 11 and the loop ends. "500," also
    // hands an empty string to StrToInt instead of dropping it without notice.
    while (start <= ranks.size()) {
        size_t end = ranks.find(',', start);
        if (end == std::string::npos)
            end = ranks.size();
        // Each entry has to be a whole number on its own, as it goes to the converter without any
        // trimming here.
        items.push_back(UConfig::StrToInt(ranks.substr(start, end - start)));
        start = end + 1;
    }
    // Stops the test on a bad count. Seven is also the limit that the picture cross-check sets for
    // rank pictures.
    ASSERT_GE(items.size(), 1u);
    ASSERT_LE(items.size(), 7u);
    for (size_t i = 1; i < items.size(); ++i) {
        // Equal neighbours fail too, so no two ranks share a threshold. For 500, 200, 200 the
        // second comparison fails.
        EXPECT_GT(items[i - 1], items[i]);
    }
}

// The time line must hold the most years one adventure can gather.
TEST(DemoConfig, TimeLineHoldsTheLongestAdventure) {
    IXMLTolvaneType* c = DemoConfig();
    const double pixelsPerYear = c->ReadAttribute("PixelsPerYear").AsFloat();
    const double yearsPerSecond = c->ReadAttribute("YearsPerSecond").AsFloat();
    EXPECT_GT(pixelsPerYear, 0);
    EXPECT_GT(yearsPerSecond, 0);
    // Seconds times years per second times pixels per year gives a length in pixels, which may be
    // 527 at most. With 0.5 years per second and 2 pixels per year, 500 seconds take 500 pixels
    // and pass, while 540 seconds would not. Each of the three passes is measured separately.
    for (int p = 0; p < 3; ++p)
        EXPECT_LE(pixelsPerYear * yearsPerSecond * demotest::LongestAdventureSeconds(c, p), 527.0)
            << "pass " << p;
}

TEST(DemoConfig, BlinkPlacesAndHighScores) {
    IXMLTolvaneType* c = DemoConfig();
    // A set, so several entries may share a place. The comparison after the loop then demands that
    // each place occurs at least once and that no other name is used.
    std::set<std::string> places;
    for (int i = 0; i < c->Get_Blink()->Count(); ++i) {
        IXMLBlinkType* b = c->Get_Blink()->Get_Item(i);
        places.insert(b->Get_Place());
        EXPECT_GE(b->Get_X(), 0);
        // Positions are pixels on a screen of 800 by 600, so the last valid ones are 799 and 599.
        EXPECT_LT(b->Get_X(), 800);
        EXPECT_GE(b->Get_Y(), 0);
        EXPECT_LT(b->Get_Y(), 600);
    }
    EXPECT_EQ(places, (std::set<std::string>{"game", "map", "play_as", "new_player", "confirm_delete",
                                             "confirm_exit", "options"}));
    ASSERT_GE(c->Get_HighScore()->Count(), 1);
    for (int i = 0; i < c->Get_HighScore()->Count(); ++i) {
        EXPECT_FALSE(c->Get_HighScore()->Get_Item(i)->Get_Player().empty());
        EXPECT_GT(c->Get_HighScore()->Get_Item(i)->Get_Score(), 0);
    }
}

TEST(DemoConfig, LevelsReadThroughEveryAccessor) {
    IXMLTolvaneType* c = DemoConfig();
    ASSERT_EQ(c->Get_Level()->Count(), 7);
    // Collects engine names over the seven levels. A single level need not use them all, but at
    // the end each of the five must have turned up somewhere.
    std::set<std::string> engines;
    std::set<std::string> music;
    for (int i = 0; i < c->Get_Sound()->Count(); ++i) {
        IXMLSoundType* s = c->Get_Sound()->Get_Item(i);
        // IsMusic may be left out; a sound without it, or with 0, counts as an effect and cannot
        // serve as a level's track.
        if (s->HasAttribute("IsMusic") && s->ReadAttribute("IsMusic").AsInteger() != 0) {
            std::string src = s->Get_Src();
            // Tracks are named without an extension, so "theme.ogg" is kept as "theme". If there
            // is no dot, find returns npos and substr keeps the whole name.
            music.insert(src.substr(0, src.find('.')));
        }
    }
    for (int l = 0; l < 7; ++l) {
        SCOPED_TRACE("level " + std::to_string(l + 1));
        IXMLLevelType* lv = c->Get_Level()->Get_Item(l);
        EXPECT_FALSE(lv->Get_Title().empty());
        // The accessor and the reading by name must agree on the same attribute.
        EXPECT_EQ(lv->Get_Track(), lv->ReadAttribute("Track").AsString());
        EXPECT_TRUE(music.count(lv->ReadAttribute("Track").AsString())) << "Track is no music sound";
        // the monument sits left of the board
        EXPECT_GE(lv->Get_ConstructionX(), 0);
        EXPECT_LT(lv->ReadAttribute("ConstructionX").AsFloat(), 220);
        EXPECT_GE(lv->ReadAttribute("ConstructionY").AsFloat(), 0);
        EXPECT_NO_THROW(lv->ReadAttribute("CabinX").AsFloat());
        EXPECT_NO_THROW(lv->ReadAttribute("CabinY").AsFloat());
        const int y0 = lv->ReadAttribute("WorkerInitialY").AsInteger();
        const int minY = lv->ReadAttribute("WorkerMinY").AsInteger();
        const int maxY = lv->ReadAttribute("WorkerMaxY").AsInteger();
        // Puts the worker's start within the lowest 45 pixels of the 600 pixel high screen, or
        // right at its bottom edge.
        EXPECT_GE(y0, 555);
        EXPECT_LE(y0, 600);
        EXPECT_LE(minY, maxY);

        IXMLBackgroundAnimationTypeList* anims = lv->Get_BackgroundAnimation();
        for (int a = 0; a < anims->Count(); ++a) {
            IXMLBackgroundAnimationType* an = anims->Get_Item(a);
            // An animation without an Engine attribute is a Simple one, so a missing attribute is
            // no error.
            std::string engine =
                an->HasAttribute("Engine") ? an->ReadAttribute("Engine").AsString() : "Simple";
            ASSERT_TRUE(engine == "Simple" || engine == "Lightning" || engine == "Meteor" ||
                        engine == "Seagull" || engine == "Bug")
                << engine;
            engines.insert(engine);
            (void)an->Get_X();
            (void)an->Get_Y();
            std::string src = an->Get_Src();
            EXPECT_FALSE(src.empty());
            // The source is a bare name with no folder and no extension. The cross-check test puts
            // the level's folder in front of it to find the picture, which a dot or a slash would
            // upset.
            EXPECT_EQ(src.find_first_of("./"), std::string::npos) << src;
            EXPECT_NO_THROW(an->ReadAttribute("Mask").AsFloat());
            const double alpha = an->ReadAttribute("Alpha").AsFloat();
            EXPECT_GE(alpha, 0);
            EXPECT_LE(alpha, 255);
            // The frame rate may be left out, but one that is written must be above zero.
            if (an->HasAttribute("FPS")) {
                EXPECT_GT(an->Get_FPS(), 0);
            }
            if (engine != "Simple") {
                // The period and distance attributes are read just for the other four engines, so
                // a Simple animation may leave them out. A shortest period equal to the longest is
                // accepted.
                const double lo = an->ReadAttribute("MinPeriod").AsFloat();
                const double hi = an->ReadAttribute("MaxPeriod").AsFloat();
                EXPECT_GE(lo, 0);
                EXPECT_LE(lo, hi);
                EXPECT_GE(an->ReadAttribute("DX").AsFloat(), 0);
                EXPECT_GE(an->ReadAttribute("DY").AsFloat(), 0);
                (void)an->Get_MinPeriod(), (void)an->Get_MaxPeriod(), (void)an->Get_DX(), (void)an->Get_DY();
            }
        }
        for (int w = 0; w < lv->Get_SmallWorker()->Count(); ++w) {
            IXMLSmallWorkerType* sw = lv->Get_SmallWorker()->Get_Item(w);
            EXPECT_GE(sw->Get_Phase(), 1);
            // A fixed upper limit for this test; the cross-check test compares the phase with the
            // number of frames in the level's own picture.
            EXPECT_LE(sw->Get_Phase(), 25);
            (void)sw->Get_X();
            (void)sw->Get_Y();
        }
        // The loops below use fixed bounds of 3 passes and 7 sub-levels, so the counts are
        // asserted before any item is fetched by index.
        ASSERT_EQ(lv->Get_Pass()->Count(), 3);
        for (int p = 0; p < 3; ++p) {
            IXMLPassType* pass = lv->Get_Pass()->Get_Item(p);
            ASSERT_EQ(pass->Count(), 7);
            for (int s = 0; s < 7; ++s) {
                // From here to the workers most values are read and dropped. They have no limits
                // to check, but each accessor must be able to read what the file holds.
                IXMLSubLevelType* sl = pass->Get_SubLevel(s);
                (void)sl->Get_ConstructionPhaseBricks();
                EXPECT_GT(sl->Get_TimeLimit(), 0);
                for (int e = 0; e < sl->Get_Element()->Count(); ++e)
                    (void)sl->Get_Element()->Get_Item(e)->Get_SpriteIndex();
                for (int b = 0; b < sl->Get_Block()->Count(); ++b) {
                    IXMLBlockType* bl = sl->Get_Block()->Get_Item(b);
                    (void)bl->Get_SpriteIndex(), (void)bl->Get_LowerBound(), (void)bl->Get_UpperBound();
                }
                for (int w = 0; w < sl->Get_Worker()->Count(); ++w) {
                    IXMLWorkerType* wk = sl->Get_Worker()->Get_Item(w);
                    (void)wk->Get_Bricks(), (void)wk->Get_LeavingTime();
                }
                // The attribute must be written out in each field; the value check below could not
                // tell a written 0 from a default.
                ASSERT_TRUE(sl->Get_Field()->HasAttribute("SolidCellsByDefault"));
                EXPECT_TRUE(sl->Get_Field()->Get_SolidCellsByDefault() == 0 ||
                            sl->Get_Field()->Get_SolidCellsByDefault() == 1);
            }
        }
    }
    // An exact match, so an engine that no level uses any more fails here just as a new one would.
    EXPECT_EQ(engines, (std::set<std::string>{"Simple", "Lightning", "Meteor", "Seagull", "Bug"}));
}

TEST(DemoConfig, EasterEggNamesMarblesOfTheLists) {
    IXMLTolvaneType* c = DemoConfig();
    const int original = c->ReadAttribute("EasterEggOriginalElement").AsInteger();
    // Part of each outer loop condition, so the search stops after the first sub-level that lists
    // the element. A value of false at the end means all 147 sub-levels, 7 levels by 3 passes by
    // 7, were searched in vain.
    bool used = false;
    for (int l = 0; l < 7 && !used; ++l)
        for (int p = 0; p < 3 && !used; ++p)
            for (int s = 0; s < 7 && !used; ++s) {
                IXMLElementTypeList* el =
                    c->Get_Level()->Get_Item(l)->Get_Pass()->Get_Item(p)->Get_SubLevel(s)->Get_Element();
                for (int e = 0; e < el->Count(); ++e)
                    used = used || el->Get_Item(e)->Get_SpriteIndex() == original;
            }
    EXPECT_TRUE(used);
    // Replacing an element with itself would change nothing, so the two must differ.
    EXPECT_NE(c->ReadAttribute("EasterEggNewElement").AsInteger(), original);
    EXPECT_GE(c->ReadAttribute("ExplodedSpecialsForEasterEgg").AsInteger(), 1);
}

} // namespace
