// The generator writes the same bytes at every run (every picture, sound and
// configuration file, and the contact sheets beside the folder), and the
// working folder has the layout the game expects: every picture folder, the
// copy list with sources that exist and destination folders that exist.

#include "tests/tools/DemoFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using demotest::DemoPath;

namespace {

std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        files[rel] = e.is_regular_file() ? FileIO::ReadWholeFile(e.path().string()) : "<folder>";
    }
    return files;
}

TEST(DemoGenerator, SecondRunWritesTheSameBytes) {
    const fs::path demo = TOLVANE_DEMO_DIR;
    const fs::path exe = TOLVANE_DEMODATA_EXE;
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const fs::path again = fs::temp_directory_path() / ("demodata-test-" + std::to_string(::getpid()));
    const fs::path againSheets = again.string() + "-sheets";
    fs::remove_all(again);
    fs::remove_all(againSheets);
    const std::string cmd = "\"" + exe.string() + "\" \"" + again.string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_FALSE(fs::exists(again.string() + ".tmp")) << "temporary folder left behind";

    auto expected = ReadTree(demo), actual = ReadTree(again);
    auto expectedSheets = ReadTree(demo.string() + "-sheets"), actualSheets = ReadTree(againSheets);
    fs::remove_all(again);
    fs::remove_all(againSheets);
    // files the game itself adds to its working folder do not count
    expected.erase("Tolvane.cfg");
    expected.erase("docs/about.txt"); // the copy list's destination
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto& [rel, bytes] : expected) {
        ASSERT_TRUE(actual.count(rel)) << rel;
        EXPECT_TRUE(actual[rel] == bytes) << rel << " differs";
    }
    // the comparison covers the pictures of every folder and their sheets
    for (const char* folder : {"graphics/loading/", "graphics/ui/mainmenu/", "graphics/elements/",
                               "graphics/characters/", "graphics/levels/07/", "audio/tracks/"}) {
        size_t n = 0;
        for (const auto& [rel, bytes] : expected)
            n += rel.starts_with(folder) && bytes != "<folder>";
        EXPECT_GE(n, 1u) << folder;
    }
    EXPECT_GE(expectedSheets.size(), 26u);
    EXPECT_TRUE(expectedSheets == actualSheets) << "the contact sheets differ";
}

// The sites and their monuments are our own: no text of the folder, and no
// text the generator bakes into a picture, calls them wonders.
TEST(DemoGenerator, TextsUseNoBorrowedWords) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::map<std::string, std::string> texts; // what holds text, by path
    for (const auto& e : fs::directory_iterator(fs::path(TOLVANE_SOURCE_DIR) / "tools" / "demodata"))
        if (e.path().extension() == ".cpp" || e.path().extension() == ".h")
            texts[e.path().string()] = FileIO::ReadWholeFile(e.path().string());
    for (const auto& e : fs::recursive_directory_iterator(TOLVANE_DEMO_DIR))
        if (e.is_regular_file() && (e.path().extension() == ".xml" || e.path().extension() == ".txt" ||
                                    e.path().extension() == ".lst"))
            texts[e.path().string()] = FileIO::ReadWholeFile(e.path().string());
    EXPECT_GE(texts.size(), 30u);
    for (const auto& [path, text] : texts)
        for (const char* word : {"wonder"})
            EXPECT_EQ(lower(text).find(word), std::string::npos) << path << " says \"" << word << "\"";
}

TEST(DemoGenerator, EveryPictureFolderExists) {
    const char* folders[] = {"loading",    "ui/congrats", "ui/rollmenu",   "ui/confirm", "ui/mapscreen",
                             "ui/options", "ui/mainmenu", "ui/newplayer",  "ui/playas",  "ui/credits",
                             "ui/help",    "ui/tips",     "ui/highscores", "fonts",      "stuff",
                             "scores",     "elements",    "bricks",        "characters", "levels/01",
                             "levels/02",  "levels/03",   "levels/04",     "levels/05",  "levels/06",
                             "levels/07"};
    for (const char* f : folders)
        EXPECT_TRUE(FileIO::DirectoryExists(DemoPath(std::string("graphics/") + f))) << f;
    EXPECT_TRUE(FileIO::DirectoryExists(DemoPath("audio/fx")));
    EXPECT_TRUE(FileIO::DirectoryExists(DemoPath("audio/tracks")));
}

TEST(DemoGenerator, CopyListNamesExistingSourcesAndFolders) {
    const std::string text = FileIO::ReadWholeFile(DemoPath("extract.lst"));
    int lines = 0;
    bool quotedBlank = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields = UUtils::SplitCopyListLine(line);
        ASSERT_GE(fields.size(), 2u) << "line \"" << line << "\"";
        ++lines;
        EXPECT_TRUE(FileIO::FileExists(DemoPath(fields[0]))) << fields[0];
        EXPECT_TRUE(FileIO::DirectoryExists(DemoPath(FileIO::DirectoryOf(fields[1])))) << fields[1];
        quotedBlank = quotedBlank || (fields[0].find(' ') != std::string::npos && line.front() == '"');
    }
    EXPECT_GE(lines, 1);
    EXPECT_TRUE(quotedBlank) << "no quoted path with a blank";
}

} // namespace
