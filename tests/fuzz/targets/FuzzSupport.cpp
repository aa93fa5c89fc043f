/*
 * Gives the targets a scratch folder, writes inputs into it as files, and renders a short stretch
 * of a WAV file played once and looped. The folder is made on first request and kept until normal
 * process exit, so a repeated name overwrites the previous input.
 */
#include "FuzzTarget.h"

#include "platform/Mixer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace FuzzSupport {

namespace {
struct Scratch {
    std::string Path;
    Scratch() {
        char tmpl[] = "/tmp/tolvane-fuzz-XXXXXX";
        // mkdtemp fills in the X's in place, so tmpl must be a writable array.
        if (!::mkdtemp(tmpl))
            std::abort();
        Path = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};
} // namespace

const std::string& ScratchDir() {
    static const Scratch scratch;
    return scratch.Path;
}

std::string WriteScratch(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An earlier failed open or write also shows here, because the stream stays failed.
    if (!out.flush())
        std::abort();
    return path;
}

void PlayWave(const std::string& path) {
    Mixer mixer(4);
    const Mixer::SegmentId once = mixer.AddSegment(LoadWaveFile(path));
    const Mixer::SegmentId loop = mixer.AddSegment(LoadWaveFile(path));
    mixer.SetSegmentLooping(loop, true);
    const Mixer::PathId path1 = mixer.CreatePath();
    mixer.Play(once, path1, 0);
    mixer.Play(loop, path1, 3);
    std::vector<float> out(2 * 700);
    mixer.Render(out.data(), 700);
}

} // namespace FuzzSupport
