/*
 * Looks each folder up in its own environment variable and, for data and configuration, falls back
 * to a fixed subfolder of HOME; the environment is read afresh on each call.
 */
#include "platform/Paths.h"

#include <cstdlib>

namespace Paths {
namespace {

std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return "";
    std::string s = v;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string UnderHome(const char* sub) {
    std::string home = AbsoluteEnv("HOME");
    if (home.empty())
        return "";
    // With HOME as "/", joining would give "//.config"; dropping the root gives "/.config".
    if (home == "/")
        home.clear();
    return home + sub;
}

} // namespace

std::string DataHome() {
    std::string v = AbsoluteEnv("XDG_DATA_HOME");
    return v.empty() ? UnderHome("/.local/share") : v;
}

std::string ConfigHome() {
    std::string v = AbsoluteEnv("XDG_CONFIG_HOME");
    return v.empty() ? UnderHome("/.config") : v;
}

std::string RuntimeDir() {
    return AbsoluteEnv("XDG_RUNTIME_DIR");
}

} // namespace Paths
