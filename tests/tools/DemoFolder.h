#pragma once
// Shared access to the generated demo working folder for the tests here.

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <string>

namespace demotest {

inline std::string DemoPath(const std::string& rel) {
    return std::string(TOLVANE_DEMO_DIR) + "/" + rel;
}

// Loads the folder's Config.xml as the configuration (once per test program).
inline IXMLTolvaneType* DemoConfig() {
    static bool loaded = false;
    if (!loaded) {
        UUtils::SetConfigFromText(FileIO::ReadWholeFile(DemoPath("Config.xml")));
        loaded = true;
    }
    return UUtils::Config;
}

// The seconds of play of adventure (pass) p when every sub-level is won at
// its time limit: the most construction years it can gather, over
// "YearsPerSecond". A level with fewer passes plays its last one.
inline double LongestAdventureSeconds(IXMLTolvaneType* c, int p) {
    double seconds = 0;
    for (int l = 0; l < c->Get_Level()->Count(); ++l) {
        IXMLPassTypeList* passes = c->Get_Level()->Get_Item(l)->Get_Pass();
        IXMLPassType* pass = passes->Get_Item(std::min(p, passes->Count() - 1));
        for (int s = 0; s < 7 && s < pass->Count(); ++s) // sub-levels 1 to 7 are played
            seconds += pass->Get_SubLevel(s)->ReadAttribute("TimeLimit").AsFloat();
    }
    return seconds;
}

} // namespace demotest
