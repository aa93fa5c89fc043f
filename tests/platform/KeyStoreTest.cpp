#include "platform/KeyStore.h"

#include "TestSupport.h"
#include "platform/Error.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every file and folder below Root, relative to it, in sorted order.
std::vector<std::string> TreeBelow(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(KeyStore, ValuesKeepTheirTypeAndBytes) {
    TempDir dir;
    TKeyStore key(dir / "reg", "Software\\7Tolvane");
    EXPECT_EQ(key.Folder(), dir / "reg/Software/7Tolvane");

    key.WriteInteger("FullScreen", -7);
    std::string bytes("a\0b\xff\n", 5);
    key.WriteBinary("Data", bytes);
    key.WriteBinary("Empty", "");

    EXPECT_EQ(key.ReadInteger("FullScreen"), -7);
    EXPECT_EQ(key.ReadBinary("Data"), bytes);
    EXPECT_EQ(key.ReadBinary("Empty"), std::string());
    // A value read as the other type is absent, and so is a missing one.
    EXPECT_EQ(key.ReadBinary("FullScreen"), std::nullopt);
    EXPECT_EQ(key.ReadInteger("Data"), std::nullopt);
    EXPECT_EQ(key.ReadInteger("Missing"), std::nullopt);

    // A second opening of the key sees the same values; a rewrite replaces.
    TKeyStore again(dir / "reg", "Software\\7Tolvane");
    again.WriteInteger("FullScreen", 2147483647);
    EXPECT_EQ(key.ReadInteger("FullScreen"), 2147483647);

    key.DeleteValue("Data");
    key.DeleteValue("Data"); // missing: no fault
    EXPECT_EQ(key.ReadBinary("Data"), std::nullopt);
    EXPECT_EQ(TreeBelow(dir / "reg"),
              (std::vector<std::string>{"Software", "Software/7Tolvane", "Software/7Tolvane/Empty",
                                        "Software/7Tolvane/FullScreen"}));
}

TEST(KeyStore, DamagedIntegerFilesReadAsAbsent) {
    TempDir dir;
    TKeyStore key(dir / "reg", "K");
    for (const char* content : {"integer\n", "integer\n12x\n", "integer\n99999999999\n", "int\n5\n", ""}) {
        FileIO::WriteFileAtomic(dir / "reg/K/V", content);
        EXPECT_EQ(key.ReadInteger("V"), std::nullopt) << content;
    }
    FileIO::WriteFileAtomic(dir / "reg/K/V", "integer\n-42\n");
    EXPECT_EQ(key.ReadInteger("V"), -42);
}

// Whatever the key path and the value name hold, the files stay below the
// store's folder, and different paths never share a folder.
TEST(KeyStore, KeyPathsAndNamesNeverLeaveTheStore) {
    struct Case {
        const char* keyPath;
        const char* folder; // below the store
    };
    const Case cases[] = {
        {"Software\\7Tolvane", "Software/7Tolvane"},
        {"\\Software\\\\7Tolvane\\", "Software/7Tolvane"},
        {"..\\..\\outside", "%2E%2E/%2E%2E/outside"},
        {"a/../../b", "a/%2E%2E/%2E%2E/b"},
        {"/etc/passwd", "etc/passwd"},
        {".", "%2E"},
        {"...", "%2E%2E%2E"},
        {"..x", "..x"},
        {"100%", "100%25"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir.path / "store");
        TKeyStore key((dir.path / "store").string(), c.keyPath);
        std::string expected = (dir.path / "store").string() + (*c.folder ? std::string("/") + c.folder : "");
        EXPECT_EQ(key.Folder(), expected) << c.keyPath;
        key.WriteInteger("../../escaped", 1);
        key.WriteInteger("..", 2);
        EXPECT_EQ(key.ReadInteger("../../escaped"), 1);
        EXPECT_EQ(key.ReadInteger(".."), 2);
        // Nothing was made beside the store.
        EXPECT_EQ(TreeBelow(dir.path).front(), "store") << c.keyPath;
        for (auto& e : fs::recursive_directory_iterator(dir.path)) {
            std::string rel = fs::relative(fs::weakly_canonical(e.path()), dir.path).string();
            EXPECT_EQ(rel.rfind("store", 0), 0u) << c.keyPath << ": " << rel;
        }
    }
}

TEST(KeyStore, AFolderThatCannotBeMadeFails) {
    TempDir dir;
    FileIO::WriteFileAtomic(dir / "file", "x");
    EXPECT_THROW(TKeyStore(dir / "file", "K"), EInOutError);
    // A file where the key's own folder should be: the key cannot be opened.
    fs::create_directories(dir.path / "reg/Software");
    FileIO::WriteFileAtomic(dir / "reg/Software/7Tolvane", "x");
    EXPECT_THROW(TKeyStore(dir / "reg", "Software\\7Tolvane"), EInOutError);
}
