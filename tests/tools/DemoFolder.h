#pragma once
// Shared access to the generated demo working folder for the tests here.

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "platform/FileIO.h"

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

} // namespace demotest
