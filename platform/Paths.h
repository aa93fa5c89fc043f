#pragma once
#include <string>

// The per-user folders of the XDG base directory convention. An unset, empty
// or relative variable counts as unset. Results have no trailing slash; an
// empty result means no folder could be determined (no HOME either).
namespace Paths {

std::string DataHome();   // $XDG_DATA_HOME, else ~/.local/share
std::string ConfigHome(); // $XDG_CONFIG_HOME, else ~/.config
std::string RuntimeDir(); // $XDG_RUNTIME_DIR, else ""

} // namespace Paths
