/*
 * Checks that registry values live in a folder named by the configured key below a test root, that
 * each keeps its type, and that an unusable key raises an error. The fixture sets configuration
 * and root before a TGRegistry is made, since its constructor opens the key.
 */
#include "frame/UGRegistry.h"

#include "TestSupport.h"
#include "engine/UConfig.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

namespace {

struct RegistryTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        UUtils::SetConfigFromText(R"(<Tolvane RegKey="Software\Tests\7Tolvane"/>)");
        TGRegistry::SetRootForTests(dir / "reg");
    }
    void TearDown() override {
        TGRegistry::SetRootForTests("");
        UUtils::FreeConfig();
    }
};

} // namespace

TEST_F(RegistryTest, TypedReadsAndWritesUnderTheConfiguredKey) {
    {
        // This object is gone before the next one opens the key, so the later reads come from what
        // was stored.
        TGRegistry reg;
        EXPECT_EQ(reg.Folder(), dir / "reg/Software/Tests/7Tolvane");
        EXPECT_EQ(reg.ReadInteger("FullScreen", 1), 1);
        reg.WriteInteger("FullScreen", 0);
        reg.WriteBinary("Data", std::string("\x01\x02", 2));
        reg.WriteBinary("SplashScreen", "x");
    }
    TGRegistry reg;
    EXPECT_EQ(reg.ReadInteger("FullScreen", 1), 0);
    // A value of the other type reads as absent.
    EXPECT_EQ(reg.ReadInteger("SplashScreen", 1), 1);
    std::string s = "kept";
    // An absent or mistyped value leaves the caller's string untouched.
    reg.ReadBinary("FullScreen", s);
    EXPECT_EQ(s, "kept");
    reg.ReadBinary("Data", s);
    EXPECT_EQ(s, std::string("\x01\x02", 2));
    // A "FullScreen" stored as a byte block (four zero bytes, as an integer's
    // would be) reads as the default.
    reg.WriteBinary("FullScreen", std::string(4, '\0'));
    EXPECT_EQ(reg.ReadInteger("FullScreen", 1), 1);
    reg.DeleteValue("Data");
    s = "kept";
    reg.ReadBinary("Data", s);
    EXPECT_EQ(s, "kept");
}

TEST_F(RegistryTest, AKeyThatCannotBeMadeFailsWithTheRegistryMessage) {
    // A plain file stands where the root folder belongs, so no folder can be made below it.
    FileIO::WriteFileAtomic(dir / "reg", "not a folder");
    EXPECT_EQ(ErrorText([] { TGRegistry reg; }), "TGRegistry.Create failed");
}

TEST_F(RegistryTest, AFileInPlaceOfTheKeyFailsWithTheRegistryMessage) {
    FileIO::MakeDirectories(dir / "reg/Software/Tests");
    FileIO::WriteFileAtomic(dir / "reg/Software/Tests/7Tolvane", "not a folder");
    EXPECT_EQ(ErrorText([] { TGRegistry reg; }), "TGRegistry.Create failed");
}
