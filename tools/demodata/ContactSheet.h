#pragma once
// Contact sheets: every picture of one graphics folder tiled with its id, so
// that the art of a folder can be looked at in one go. A sheet is written
// beside the working folder (<working folder>-sheets/<folder>.png), never
// inside it, so the game never loads it.

#include "tools/demodata/Canvas.h"

#include <filesystem>
#include <string>
#include <vector>

namespace demo {

class Folder;

class ContactSheet {
public:
    // folder: the graphics folder, e.g. "ui/mainmenu".
    explicit ContactSheet(std::string folder);

    // Adds one picture: its file name (the frame count is read from it), its
    // frames side by side as written (magenta counts as transparent). frames
    // overrides the count of the name (an animated GIF has one frame per image).
    void Add(const std::string& fileName, const Canvas& picture, int frames = 0);

    // The sheet as a picture: a grid of tiles, each the picture (up to 12
    // frames of a strip, fitted into the tile) over a checkerboard, with its id
    // and frame count below.
    Canvas Render() const;

    // Writes the sheet for the working folder being written into out.
    void Write(const Folder& out) const;

    // Where the sheet of a folder goes for a working folder at root (a root
    // ending in ".tmp", the generator's temporary folder, counts without it).
    static std::filesystem::path PathFor(const std::filesystem::path& root, const std::string& folder);

private:
    struct Entry {
        std::string fileName;
        Canvas picture;
        int frames;
    };
    std::string folder_;
    std::vector<Entry> entries_;
};

// The frame count a file name gives: the integer between its first and second
// dot, otherwise 1.
int FrameCountOfName(const std::string& fileName);

} // namespace demo
