// Replays every stored input of every fuzz target: the seed corpus
// (corpus/<target>/) and the inputs that once found a fault
// (regressions/<target>/), plus the reproducers too large to store, made here.
// Run in the sanitizer build, a fault shows as the sanitizer's report; in
// every build, an exception other than the project's own error, or a single
// allocation above 2 GiB (AllocationLimit.cpp), fails the input.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

int TolvaneFuzz_Config(const uint8_t* Data, size_t Size);
int TolvaneFuzz_Des(const uint8_t* Data, size_t Size);
int TolvaneFuzz_Image(const uint8_t* Data, size_t Size);
int TolvaneFuzz_Bundle(const uint8_t* Data, size_t Size);
int TolvaneFuzz_ValueStream(const uint8_t* Data, size_t Size);
int TolvaneFuzz_Ogg(const uint8_t* Data, size_t Size);
int TolvaneFuzz_Wav(const uint8_t* Data, size_t Size);

namespace {

using Target = int (*)(const uint8_t*, size_t);

struct TargetEntry {
    const char* Name; // its folder below corpus/ and regressions/
    Target Run;
};

const TargetEntry Targets[] = {
    {"config", TolvaneFuzz_Config},           {"des", TolvaneFuzz_Des}, {"image", TolvaneFuzz_Image},
    {"bundle", TolvaneFuzz_Bundle},           {"valuestream", TolvaneFuzz_ValueStream},
    {"ogg", TolvaneFuzz_Ogg},                 {"wav", TolvaneFuzz_Wav},
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> Inputs(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(TOLVANE_FUZZ_DIR) / kind / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void Feed(Target target, const std::string& bytes, const std::string& what) {
    try {
        target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    } catch (...) {
        ADD_FAILURE() << what << ": an exception that is no std::exception";
    }
}

void PrintTo(const TargetEntry& entry, std::ostream* out) {
    *out << entry.Name;
}

class FuzzReplay : public testing::TestWithParam<TargetEntry> {};

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(Targets),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

TEST_P(FuzzReplay, SeedsAndRegressionInputs) {
    const std::vector<fs::path> seeds = Inputs("corpus", GetParam().Name);
    EXPECT_FALSE(seeds.empty()) << "no seed corpus";
    for (const std::string kind : {"corpus", "regressions"})
        for (const fs::path& file : Inputs(kind, GetParam().Name))
            Feed(GetParam().Run, ReadFile(file), file.string());
}

TEST(FuzzReplayMade, ConfigurationWithADeeplyNestedField) {
    // 25,000 elements inside one another once overflowed the stack.
    std::string xml = "<Tolvane><Level><Pass><SubLevel><Field>";
    for (int i = 0; i < 25000; ++i)
        xml += "<e>x";
    for (int i = 0; i < 25000; ++i)
        xml += "</e>";
    xml += "</Field></SubLevel></Pass></Level></Tolvane>";
    Feed(TolvaneFuzz_Config, xml, "25,000 nested elements");
}

TEST(FuzzReplayMade, BundleWithASpriteWiderThanAnyPicture) {
    // A sprite record of width 2^31 - 1, its tile count that of its cut and
    // tile bytes as many as the count asks for (150 MB of zeros, 150 KB
    // compressed): it once overflowed while cutting tiles and took 660 MB.
    std::string content;
    auto integer = [&](int32_t v) {
        content += '\x04';
        content.append(reinterpret_cast<const char*>(&v), 4);
    };
    content += std::string("\x06\x04" "base" "\x09", 7); // pack id, HasPack
    integer(0);                                          // no pages
    integer(1);                                          // one sequence
    content += std::string("\x06\x04" "base" "\x06\x04" "ui/a", 12);
    integer(2147483647); // sequence width
    integer(1);          // height
    content += '\x09';   // blend
    integer(1);          // one sprite
    integer(2147483647); // sprite width
    integer(1);          // height
    content += '\x09';
    const int32_t tiles = 2147483647 / 512 + 1;
    integer(tiles);

    // The bundle file as it is (first byte 2): deflated here in pieces.
    std::string file = "\x02";
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    std::vector<char> out(1 << 16);
    const std::string zeros(1 << 16, '\0');
    auto deflateSome = [&](const char* data, size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            file.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    deflateSome(content.data(), content.size(), Z_NO_FLUSH);
    for (size_t left = size_t{36} * tiles; left > 0;) {
        const size_t n = std::min(left, zeros.size());
        deflateSome(zeros.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    deflateSome(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    Feed(TolvaneFuzz_Bundle, file, "a sprite of width 2^31 - 1");
}
