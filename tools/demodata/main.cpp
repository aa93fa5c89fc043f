// demodata: writes the demo working folder (Config.xml, extract.lst,
// graphics/, audio/) to the folder named on the command line.

#include "tools/demodata/Folder.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demodata <output folder>\n");
        return 2;
    }
    try {
        unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        demo::WriteWorkingFolder(argv[1], threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demodata: %s\n", e.what());
        return 1;
    }
    return 0;
}
