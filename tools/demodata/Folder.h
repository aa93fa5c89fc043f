#pragma once
// The working folder being written, and the registry of the painters that
// fill it. A painter writes one part of the folder (one graphics folder, the
// fonts, the sounds, the configuration); painters run in parallel, so each
// writes only its own files and keeps no shared state.
//
// Adding pictures: one source file per graphics folder (e.g. PaintElements.cpp)
// holding DEMODATA_PAINTER(Elements) { ... out.WritePng("graphics/elements/
// box01.png", canvas, true); ... }. The CMake glob picks the file up; the
// painter draws with Canvas.h and Text.h and takes the ids and counts it must
// cover from DemoContent.h. Make randomness with Rng::FromName(id).

#include "tools/demodata/Canvas.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

class Folder {
public:
    explicit Folder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    // Writes a file at a path relative to the root (parent folders are
    // created). A path written twice is a fault of the generator and fails.
    void Write(const std::string& relPath, std::string_view bytes);
    // An (empty) folder relative to the root.
    void MakeDir(const std::string& relPath);

    void WritePng(const std::string& relPath, const Canvas& c, bool withAlpha);
    void WriteGif(const std::string& relPath, const std::vector<Canvas>& frames, bool transparent,
                  int delayCs = 10);
    void WriteJpeg(const std::string& relPath, const Canvas& c, int quality = 90);

private:
    std::filesystem::path root_;
    std::mutex mutex_;
    std::set<std::string> written_;
};

struct Painter {
    std::string name;
    std::function<void(Folder&)> paint;
};

// Adds a painter; returns a dummy value so it can initialise a static.
int RegisterPainter(std::string name, std::function<void(Folder&)> paint);
// Every registered painter, sorted by name.
std::vector<Painter> Painters();

// Runs every painter on the folder (in parallel, up to threads at once).
void RunPainters(Folder& folder, unsigned threads);

// Writes the whole working folder to target: first to a temporary folder
// beside it, which then replaces target, so a failed run never leaves a half
// folder.
void WriteWorkingFolder(const std::filesystem::path& target, unsigned threads);

} // namespace demo

// Defines and registers a painter: DEMODATA_PAINTER(Fonts) { out.WritePng(...); }
#define DEMODATA_PAINTER(ident)                                                                              \
    static void DemodataPaint_##ident(::demo::Folder& out);                                                  \
    [[maybe_unused]] static const int DemodataReg_##ident =                                                  \
        ::demo::RegisterPainter(#ident, DemodataPaint_##ident);                                              \
    static void DemodataPaint_##ident(::demo::Folder& out)
