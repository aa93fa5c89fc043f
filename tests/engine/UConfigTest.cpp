/*
 * Tests how configuration text becomes the tree of typed lists and accessors reached through
 * UUtils::Config, and how that tree is read, edited and rejected when the text is bad.
 * UUtils::Config is one shared pointer, so a test that loads something releases it at the end,
 * through ConfigReset or the fixture's TearDown. Most tests pass text straight to
 * SetConfigFromText. The LoadConfigTest group instead runs LoadConfig in a temporary working
 * folder, where Config.xml is the plain source and Tolvane.cfg its scrambled copy. The scrambling
 * tests fix the key bytes, because files already written depend on them.
 */
#include "engine/UConfig.h"
#include "tests/TestSupport.h"

#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Numbers with a fraction use a decimal comma here, as the conversions expect. Comments and the
// Other element sit between listed elements on purpose, to show that they shift no index. The
// Field text must keep its exact line breaks, since a test compares it character by character.
const char* const SampleXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- settings -->
<Tolvane InitialLevel="3" InitialSubLevel="-2" MaxLevelCount="7" CheatCode="abc" ParticleMinTime="0,5"
         BrickRate="3,5" Dithering="1" AllocConsole="true" PixelsPerYear="2,25">
  <Sound Src="click" Vol="0,8" Ka="1,5" Kb="2" IsMusic="1"/>
  <!-- a comment and an element of another tag change no count -->
  <Other Src="x"/>
  <Sound Src="plain"/>
  <Blink Place="door" X="10" Y="-20"/>
  <Level Title="First" Track="t1" ConstructionX="100" ConstructionY="200" WorkerInitialY="450">
    <BackgroundAnimation Engine="e" X="1" Y="2" Src="anim" FPS="12"/>
    <SmallWorker Phase="1" X="3" Y="4"/>
    <Pass>
      <SubLevel ConstructionPhaseBricks="5" TimeLimit="120" P0="12">
        <Element SpriteIndex="1"/><Element SpriteIndex="2"/><Element SpriteIndex="3"/>
        <Block SpriteIndex="0" LowerBound="0" UpperBound="10"/>
        <Worker Bricks="4" LeavingTime="30"/>
        <Field SolidCellsByDefault="1">row1
<!-- c -->row2<![CDATA[row3]]></Field>
      </SubLevel>
      <SubLevel ConstructionPhaseBricks="6"/>
    </Pass>
    <Pass>
      <SubLevel ConstructionPhaseBricks="7"/>
    </Pass>
  </Level>
  <Level Title="Second"/>
</Tolvane>
)";

// Gives the printed form of a node and what lies below it. Tests compare this output with itself
// or search it for attribute values, so the printer's own layout does not matter.
std::string Serialized(const TXMLNode& node) {
    std::ostringstream out;
    node.Node().print(out);
    return out.str();
}

// Frees the configuration from a destructor, so it also happens when a failed ASSERT leaves the
// test body early. Without it the next test could start with this test's tree still in place.
struct ConfigReset {
    ~ConfigReset() { UUtils::FreeConfig(); }
};

} // namespace

// Walks the sample from the root down to a sub-level. Counts are checked with ASSERT before items
// are fetched, because an index outside a list throws and would hide the real difference.
TEST(UConfig, BindsEveryListInDocumentOrder) {
    ConfigReset reset;
    UUtils::SetConfigFromText(SampleXml);
    IXMLTolvaneType* c = UUtils::Config;
    ASSERT_NE(c, nullptr);

    ASSERT_EQ(c->Get_Sound()->Count(), 2);
    EXPECT_EQ(c->Get_Sound()->Get_Item(0)->Get_Src(), "click");
    EXPECT_EQ(c->Get_Sound()->Get_Item(0)->Get_IsMusic(), 1);
    IXMLSoundType* plain = c->Get_Sound()->Get_Item(1);
    EXPECT_EQ(plain->Get_Src(), "plain");
    // An attribute that is absent shows up in three ways: HasAttribute is false, reading by name
    // gives null, and the text accessor gives an empty string.
    EXPECT_FALSE(plain->HasAttribute("Ka"));
    EXPECT_TRUE(plain->ReadAttribute("IsMusic").IsNull());
    EXPECT_EQ(plain->Get_Vol(), "");

    ASSERT_EQ(c->Get_Blink()->Count(), 1);
    EXPECT_EQ(c->Get_Blink()->Get_Item(0)->Get_Place(), "door");
    EXPECT_EQ(c->Get_Blink()->Get_Item(0)->Get_Y(), -20);
    // A tag that never occurs in the document still has a list, with a count of zero, so callers
    // need no null check before counting.
    EXPECT_EQ(c->Get_HighScore()->Count(), 0);

    ASSERT_EQ(c->Get_Level()->Count(), 2);
    IXMLLevelType* level = c->Get_Level()->Get_Item(0);
    EXPECT_EQ(level->Get_Title(), "First");
    EXPECT_EQ(c->Get_Level()->Get_Item(1)->Get_Title(), "Second");
    EXPECT_EQ(level->ReadAttribute("WorkerInitialY").AsInteger(), 450);
    EXPECT_EQ(level->Get_BackgroundAnimation()->Get_Item(0)->Get_FPS(), 12);
    EXPECT_FALSE(level->Get_BackgroundAnimation()->Get_Item(0)->HasAttribute("Mask"));
    EXPECT_EQ(level->Get_SmallWorker()->Get_Item(0)->Get_Phase(), 1);

    ASSERT_EQ(level->Get_Pass()->Count(), 2);
    IXMLPassType* pass0 = level->Get_Pass()->Get_Item(0);
    // The pass object is itself the list of its sub-levels, hence Count directly on it and no list
    // object in between.
    ASSERT_EQ(pass0->Count(), 2);
    ASSERT_EQ(level->Get_Pass()->Get_Item(1)->Count(), 1);
    EXPECT_EQ(level->Get_Pass()->Get_Item(1)->Get_SubLevel(0)->Get_ConstructionPhaseBricks(), 7);
    EXPECT_EQ(pass0->Get_SubLevel(1)->Get_ConstructionPhaseBricks(), 6);

    IXMLSubLevelType* sub = pass0->Get_SubLevel(0);
    EXPECT_EQ(sub->Get_TimeLimit(), 120);
    EXPECT_EQ(sub->ReadAttribute("P0"), "12");
    ASSERT_EQ(sub->Get_Element()->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sub->Get_Element()->Get_Item(i)->Get_SpriteIndex(), i + 1);
    EXPECT_EQ(sub->Get_Block()->Get_Item(0)->Get_UpperBound(), 10);
    EXPECT_EQ(sub->Get_Worker()->Get_Item(0)->Get_LeavingTime(), 30);
    EXPECT_EQ(sub->Get_Field()->Get_SolidCellsByDefault(), 1);
    // The text is joined from its pieces: "row1" and the line break, then "row2" after the skipped
    // comment, then the CDATA content "row3" with nothing added between them.
    EXPECT_EQ(sub->Get_Field()->Text(), "row1\nrow2row3");

    // A sub-level without "Field" gives an empty one.
    IXMLFieldType* none = pass0->Get_SubLevel(1)->Get_Field();
    // Asserted because the lines below dereference the pointer.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Text(), "");
    EXPECT_FALSE(none->HasAttribute("SolidCellsByDefault"));
    EXPECT_THROW(none->Get_SolidCellsByDefault(), EConvertError);
}

TEST(UConfig, TypedAccessorsAndReadingByName) {
    ConfigReset reset;
    UUtils::SetConfigFromText(SampleXml);
    IXMLTolvaneType* c = UUtils::Config;
    EXPECT_EQ(c->Get_InitialLevel(), 3);
    EXPECT_EQ(c->Get_InitialSubLevel(), -2);
    EXPECT_EQ(c->Get_CheatCode(), "abc");
    // Fractional values come back from their accessors as the raw text, comma included; turning
    // them into a number is left to the caller.
    EXPECT_EQ(c->Get_ParticleMinTime(), "0,5");
    EXPECT_EQ(c->Get_BrickRate(), "3,5");
    // AsFloat takes the comma as the decimal separator, so "2,25" becomes 2.25.
    EXPECT_DOUBLE_EQ(c->ReadAttribute("PixelsPerYear").AsFloat(), 2.25);
    EXPECT_TRUE(c->ReadAttribute("AllocConsole").AsBoolean());
    EXPECT_TRUE(c->ReadAttribute("Dithering") == 1);
    // Force16Bit is not in the sample, so the value is null, and null does not equal 0. A missing
    // switch can therefore be told apart from one that is set to 0.
    EXPECT_FALSE(c->ReadAttribute("Force16Bit") == 0);
    // Missing: text reads as empty, an integer fails, by name it is null.
    EXPECT_EQ(c->Get_ButtonReleaseSound(), "");
    EXPECT_THROW(c->Get_TimeToSmoke(), EConvertError);
    EXPECT_TRUE(c->ReadAttribute("TimeToSmoke").IsNull());
    EXPECT_EQ(ErrorText([&] { c->ReadAttribute("MinScaryTime").AsInteger(); }),
              "Could not convert variant of type (Null) into type (Integer)");
}

// Guards against accessors that create what they fail to find. The document is printed before and
// after a run of reads of missing things, both those that throw and those that return something
// empty.
TEST(UConfig, ReadingNeverChangesTheDocument) {
    ConfigReset reset;
    UUtils::SetConfigFromText(SampleXml);
    IXMLTolvaneType* c = UUtils::Config;
    // The second sub-level of the first pass has neither a TimeLimit nor a Field, so both reads
    // below go through the missing case.
    IXMLSubLevelType* bare = c->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0)->Get_SubLevel(1);
    std::string before = Serialized(*c);
    EXPECT_THROW(c->Get_TimeToSmoke(), EConvertError);
    EXPECT_EQ(c->Get_ButtonReleaseSound(), "");
    EXPECT_TRUE(c->ReadAttribute("Nope").IsNull());
    EXPECT_THROW(bare->Get_TimeLimit(), EConvertError);
    EXPECT_EQ(bare->Get_Field()->Text(), "");
    EXPECT_EQ(Serialized(*c), before);
    // Repeats the check through HasAttribute, which would also notice an attribute added by the
    // reads above.
    EXPECT_FALSE(c->HasAttribute("TimeToSmoke"));
    EXPECT_FALSE(c->HasAttribute("ButtonReleaseSound"));
    EXPECT_FALSE(bare->HasAttribute("TimeLimit"));
}

// The message carries the index that was asked for. The cases cover one past the end (2 of 2
// levels), an empty list, a negative index, and a pass used as a list.
TEST(UConfig, IndexOutsideAListFails) {
    ConfigReset reset;
    UUtils::SetConfigFromText(SampleXml);
    IXMLTolvaneType* c = UUtils::Config;
    EXPECT_EQ(ErrorText([&] { c->Get_Level()->Get_Item(2); }), "List index out of bounds (2)");
    EXPECT_EQ(ErrorText([&] { c->Get_HighScore()->Get_Item(0); }), "List index out of bounds (0)");
    EXPECT_EQ(ErrorText([&] { c->Get_Sound()->Get_Item(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorText([&] { c->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(1)->Get_SubLevel(1); }),
              "List index out of bounds (1)");
}

TEST(UConfig, IntegerAttributeConversion) {
    ConfigReset reset;
    // For rows with ok set to false, value is only a filler and is not compared.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"3", true, 3},
                 {"-12", true, -12},
                 {"+4", true, 4},
                 {" 7", true, 7},
                 {"2147483647", true, INT32_MAX},
                 {"-2147483648", true, INT32_MIN},
                 {"3,5", false, 0},
                 {"3.5", false, 0},
                 {"", false, 0},
                 {"abc", false, 0},
                 {"7 ", false, 0},
                 {"1e3", false, 0},
                 {"-", false, 0},
                 {"2147483648", false, 0},
                 {"-2147483649", false, 0}};
    // Each round replaces the whole configuration, and the same text is read through the typed
    // accessor and through the variant, which must agree. Leading blanks and a plus sign are
    // accepted, trailing blanks are not. The range ends exactly at 32 bits: 2147483647 passes and
    // 2147483648 fails.
    for (const Case& k : cases) {
        UUtils::SetConfigFromText(std::string("<Tolvane InitialLevel=\"") + k.text + "\"/>");
        if (k.ok) {
            EXPECT_EQ(UUtils::Config->Get_InitialLevel(), k.value) << k.text;
            EXPECT_EQ(UUtils::Config->ReadAttribute("InitialLevel").AsInteger(), k.value) << k.text;
        } else {
            // The message quotes the attribute text unchanged, so the empty attribute gives a
            // message that starts with two adjacent quotes. An attribute that is present but empty
            // thus fails as bad text, not as null.
            EXPECT_EQ(ErrorText([] { UUtils::Config->Get_InitialLevel(); }),
                      std::string("'") + k.text + "' is not a valid integer value");
            EXPECT_THROW(UUtils::Config->ReadAttribute("InitialLevel").AsInteger(), EConvertError) << k.text;
        }
    }
}

// Works on variants directly, without a document. A default-constructed variant is the null one.
TEST(UConfig, VariantConversions) {
    TXMLVariant null;
    // Pairs each conversion with the type name its error must mention. The lambdas capture
    // nothing, which lets them convert to the plain function pointers of the pair.
    for (auto [f, type] : std::initializer_list<std::pair<void (*)(const TXMLVariant&), const char*>>{
             {[](const TXMLVariant& v) { v.AsInteger(); }, "Integer"},
             {[](const TXMLVariant& v) { v.AsFloat(); }, "Double"},
             {[](const TXMLVariant& v) { v.AsString(); }, "String"},
             {[](const TXMLVariant& v) { v.AsBoolean(); }, "Boolean"}})
        EXPECT_EQ(ErrorText([&] { f(null); }),
                  std::string("Could not convert variant of type (Null) into type (") + type + ")");
    // Null is equal neither to empty text nor to zero, although the text accessors turn a missing
    // attribute into "".
    EXPECT_FALSE(null == "");
    EXPECT_FALSE(null == 0);

    EXPECT_DOUBLE_EQ(TXMLVariant("0,5").AsFloat(), 0.5);
    EXPECT_DOUBLE_EQ(TXMLVariant("-1,25").AsFloat(), -1.25);
    EXPECT_DOUBLE_EQ(TXMLVariant("3").AsFloat(), 3.0);
    // A point is not accepted as the separator, and empty text is an error instead of 0.
    EXPECT_THROW(TXMLVariant("0.5").AsFloat(), EConvertError);
    EXPECT_THROW(TXMLVariant("").AsFloat(), EConvertError);

    // The words true and false match in either case. Other text is read as a number and is true
    // unless it is zero, so "2" and "-1" are true and "0,0" is false. "1.5" fails because of its
    // point. The -1 in the value column marks a failure and has nothing to do with the text "-1".
    struct Flag {
        const char* text;
        int value; // -1: fails
    } flags[] = {{"1", 1},  {"0", 0},  {"true", 1}, {"TRUE", 1}, {"False", 0}, {"2", 1},
                 {" 1", 1}, {"-1", 1}, {"0,0", 0},  {"yes", -1}, {"", -1},     {"1.5", -1}};
    for (const Flag& f : flags) {
        if (f.value < 0) {
            EXPECT_THROW(TXMLVariant(f.text).AsBoolean(), EConvertError) << f.text;
        } else {
            EXPECT_EQ(TXMLVariant(f.text).AsBoolean(), f.value == 1) << f.text;
        }
    }

    // Comparison with text is exact and case-sensitive, unlike the reading of the words true and
    // false.
    EXPECT_TRUE(TXMLVariant("abc") == "abc");
    EXPECT_TRUE(TXMLVariant("") == std::string());
    EXPECT_FALSE(TXMLVariant("abc") == "ABC");
    EXPECT_EQ(TXMLVariant("x y").AsString(), "x y");
}

// A rejected text must leave the earlier configuration usable, so a new tree may replace the old
// one only after it has passed the checks.
TEST(UConfig, MalformedDocumentsFailAndKeepTheConfiguration) {
    ConfigReset reset;
    UUtils::SetConfigFromText("<Tolvane InitialLevel=\"5\"/>");
    // Kept to compare addresses: the very same object must survive, not an equal copy. The value
    // read after the loop shows that its content survived too.
    IXMLTolvaneType* before = UUtils::Config;
    const char* bad[] = {"",
                         "<Tolvane",
                         "<Tolvane></Tolvan>",
                         "<!-- only a comment -->",
                         "<Tolvane/><Tolvane/>",
                         "<Config InitialLevel=\"1\"/>",
                         "<x:Tolvane xmlns:x=\"urn:x\"/>"};
    // The list holds texts that do not parse, a document without a root, one with two roots, and
    // well-formed documents whose root has the wrong name. A namespace prefix on the root counts
    // as a wrong name.
    for (const char* text : bad) {
        EXPECT_THROW(UUtils::SetConfigFromText(text), EError) << text;
        EXPECT_EQ(UUtils::Config, before) << text;
    }
    EXPECT_EQ(UUtils::Config->Get_InitialLevel(), 5);
    // For a wrong root the message names the element that was found, in double quotes.
    EXPECT_NE(ErrorText([] { UUtils::SetConfigFromText("<Config/>"); }).find("\"Config\""),
              std::string::npos);
}

// Nothing valid is loaded before the failing cases, so the pointer has to stay null through the
// whole loop.
TEST(UConfig, DocumentsThatAreNotWellFormedFailWithTheParsersReason) {
    ConfigReset reset;
    // The reason is only a fragment of the message, searched for anywhere after the fixed opening
    // words.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"<Tolvane InitialLevel=\"1\" InitialLevel=\"2\"/>", "duplicate attribute"},
        {"<Tolvane CheatCode=\"&nothing;\"/>", "undefined entity"},
        {"<Tolvane/>trailing text", "junk after document element"},
        {"text before<Tolvane/>", "syntax error"},
        {"<Tolvane CheatCode=\"a<b\"/>", "not well-formed"},
        {"<Tolvane CheatCode=\"a&b\"/>", "not well-formed"},
        {"<Tolvane CheatCode=\"\xFF\xFE\"/>", "not well-formed"},
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><Tolvane/>", "unknown encoding"},
        // Declared entities and attribute defaults would read differently
        // through the tree, and nothing outside the text is ever fetched.
        {"<!DOCTYPE Tolvane [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><Tolvane CheatCode=\"&ext;\"/>",
         "a document type declaration is not supported"},
        {"<!DOCTYPE Tolvane><Tolvane/>", "a document type declaration is not supported"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorText([&] { UUtils::SetConfigFromText(c.text); });
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the prefix.
        EXPECT_EQ(message.rfind("The configuration document is not well-formed: ", 0), 0u) << c.text;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << "\n" << message;
        EXPECT_EQ(UUtils::Config, nullptr) << c.text;
    }
    // Lines and columns count from 1. The second line has two blanks, "<Level" in columns 3 to 8
    // and the first attribute in columns 10 to 14, so the repeated attribute starts in column 16.
    EXPECT_NE(ErrorText([] { UUtils::SetConfigFromText("<Tolvane>\n  <Level a=\"1\" a=\"1\"/></Tolvane>"); })
                  .find("(line 2, column 16)"),
              std::string::npos);
    // What stays well-formed: references that need no declaration.
    UUtils::SetConfigFromText("<Tolvane Ranks=\"&lt;&#65;&amp;&quot;\"><!-- c --></Tolvane><!-- after -->");
    // The four references decode to <, A, & and a double quote. The comment after the root element
    // is accepted as well.
    EXPECT_EQ(UUtils::Config->ReadAttribute("Ranks").AsString(), "<A&\"");
}

// Text inside nested elements belongs to the field's text too. The letters are placed before,
// inside and after the children, so a walk in the wrong order would not give "abcdefg".
TEST(UConfig, FieldTextOfAnyDepthInDocumentOrder) {
    ConfigReset reset;
    UUtils::SetConfigFromText("<Tolvane><Level><Pass><SubLevel><Field>a<x>b<y>c</y>d<z/>e</x>f<![CDATA[g]]>"
                              "</Field></SubLevel></Pass></Level></Tolvane>");
    EXPECT_EQ(UUtils::Config->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0)->Get_SubLevel(0)->Get_Field()->Text(),
              "abcdefg");

    // Far deeper than any stack would take one call per element.
    constexpr int Depth = 200000;
    // Builds elements nested 200000 deep, each holding one letter of a repeating alphabet before
    // its child. Loading, reading and freeing this tree all have to manage without recursion per
    // level.
    std::string xml = "<Tolvane><Level><Pass><SubLevel><Field>";
    for (int i = 0; i < Depth; ++i)
        xml += "<e>" + std::string(1, static_cast<char>('a' + i % 26));
    for (int i = 0; i < Depth; ++i)
        xml += "</e>";
    // The mark comes after the last closing tag, so it is found at the end only if the walk climbs
    // back out to the field itself.
    xml += "!</Field></SubLevel></Pass></Level></Tolvane>";
    UUtils::SetConfigFromText(xml);
    const std::string text =
        UUtils::Config->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0)->Get_SubLevel(0)->Get_Field()->Text();
    // One letter per level and the final mark give 200001 characters.
    ASSERT_EQ(text.size(), size_t{Depth} + 1);
    EXPECT_EQ(text.substr(0, 3), "abc");
    EXPECT_EQ(text.back(), '!');
}

// --- scrambling ---------------------------------------------------------------------

TEST(UConfigScramble, IsItsOwnInverseAndDependsOnlyOnPosition) {
    // Recovers the key from any input: combining the scrambled bytes with the original ones by
    // exclusive or cancels the text and leaves the key. If the key depended on the content, the
    // results for different texts would differ.
    auto keystream = [](std::string s) {
        std::string plain = s;
        UUtils::ScrambleString(s);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>(s[i] ^ plain[i]);
        return s;
    };
    // 600 bytes span two full key periods of 256 and part of a third.
    std::string zeros(600, '\0');
    std::string key = keystream(zeros);
    // The key repeats every 256 bytes and starts at table byte 1: byte 0 and
    // byte 256 use the same table byte, byte 255 uses table byte 0.
    EXPECT_EQ(key.substr(0, 256), key.substr(256, 256));
    EXPECT_EQ(key[0], key[256]);
    std::set<unsigned char> distinct(key.begin(), key.begin() + 256);
    EXPECT_GT(distinct.size(), 100u);
    // No key byte may be zero, since a zero would leave the text byte at that position unchanged.
    // The later check that scrambled text differs from its source relies on this.
    EXPECT_EQ(distinct.count(0), 0u);

    // 37 is odd, so the low byte runs through all 256 values before it repeats: 11, 48, 85 and so
    // on. The text thus includes zero bytes and bytes above 127.
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += static_cast<char>((i * 37 + 11) & 0xFF);
    EXPECT_EQ(keystream(text), key);
    // The lengths surround one key period, where an index that wraps a step early or late would
    // show. Length 0 must work and stay empty.
    for (size_t len : {0, 1, 255, 256, 257, 600}) {
        std::string s = text.substr(0, len);
        UUtils::ScrambleString(s);
        ASSERT_EQ(s.size(), len);
        if (len > 0) {
            EXPECT_NE(s, text.substr(0, len));
        }
        EXPECT_EQ(keystream(text.substr(0, len)), key.substr(0, len));
        // A second pass restores the text, which is why one function serves both for writing and
        // for reading.
        UUtils::ScrambleString(s);
        EXPECT_EQ(s, text.substr(0, len));
    }
    // 257 bytes: the first and the last byte use the same table byte.
    std::string s257(257, 'a');
    UUtils::ScrambleString(s257);
    EXPECT_EQ(s257.front(), s257.back());
}

TEST(UConfigScramble, TheKeyTableIsFixed) {
    // Files scrambled by an earlier build must still read: these are the key
    // bytes of text bytes 0 to 7 and 254 to 256, and the checksum of all 256.
    std::string key(257, '\0');
    // Scrambling zero bytes leaves the key itself in the string. The 257th byte is there to show
    // the key starting again with its first value.
    UUtils::ScrambleString(key);
    EXPECT_EQ(key.substr(0, 8), std::string("\x31\x70\x5D\x13\xBC\x61\x98\x64", 8));
    EXPECT_EQ(key.substr(254), std::string("\x2B\xC7\x31", 3));
    // The checksum stops at 256 bytes, one full period, and catches a change in the key bytes that
    // are not listed above.
    EXPECT_EQ(::crc32(0, reinterpret_cast<const Bytef*>(key.data()), 256), 0x65DF7A4Eu);
}

// --- loading from the working folder ----------------------------------------------------

namespace {

// LoadConfig works with file names relative to the working folder, so each test gets an empty
// folder of its own. The working folder belongs to the whole process, which means these tests must
// not run in parallel threads.
class LoadConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tolvane-config-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        OldDir = fs::current_path();
        fs::current_path(Dir);
    }
    void TearDown() override {
        // The configuration is freed first, then the old folder becomes current again before the
        // temporary one is deleted, so the process is not left in a removed folder.
        UUtils::FreeConfig();
        fs::current_path(OldDir);
        fs::remove_all(Dir);
    }
    // Takes its argument by value because ScrambleString changes the string in place; the caller's
    // text stays plain.
    static std::string Scrambled(std::string s) {
        UUtils::ScrambleString(s);
        return s;
    }
    // Listing the whole folder lets a test notice stray files, such as a temporary one left behind
    // by a write.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir))
            names.insert(e.path().filename().string());
        return names;
    }
    // The inode tells whether a file was replaced by a new one even when its bytes are the same.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    static ino_t Inode(const char* path) {
        struct stat st {};
        EXPECT_EQ(::stat(path, &st), 0);
        return st.st_ino;
    }
    fs::path Dir, OldDir;
};

const std::string Plain = "<Tolvane InitialLevel=\"4\"><Level Title=\"A\"/></Tolvane>";

} // namespace

TEST_F(LoadConfigTest, OnlyConfigXmlWritesTheScrambledFile) {
    FileIO::WriteFileAtomic("Config.xml", Plain);
    UUtils::LoadConfig();
    ASSERT_NE(UUtils::Config, nullptr);
    EXPECT_EQ(UUtils::Config->Get_InitialLevel(), 4);
    std::string cfg = FileIO::ReadWholeFile("Tolvane.cfg");
    // Scrambling changes bytes one for one, so the length stays the same.
    EXPECT_EQ(cfg.size(), Plain.size());
    EXPECT_NE(cfg, Plain);
    EXPECT_EQ(cfg, Scrambled(Plain));
    EXPECT_EQ(Files(), (std::set<std::string>{"Config.xml", "Tolvane.cfg"}));
}

TEST_F(LoadConfigTest, ConfigXmlAlwaysRemakesTolvaneCfg) {
    FileIO::WriteFileAtomic("Config.xml", Plain);
    // The two files hold different levels, 4 and 9, so the value read below shows which of them
    // was used.
    FileIO::WriteFileAtomic("Tolvane.cfg", Scrambled("<Tolvane InitialLevel=\"9\"/>"));
    UUtils::LoadConfig();
    EXPECT_EQ(UUtils::Config->Get_InitialLevel(), 4);
    EXPECT_EQ(FileIO::ReadWholeFile("Tolvane.cfg"), Scrambled(Plain));

    // Rewritten even when it already holds the same bytes.
    ino_t before = Inode("Tolvane.cfg");
    UUtils::LoadConfig();
    EXPECT_NE(Inode("Tolvane.cfg"), before);
    EXPECT_EQ(FileIO::ReadWholeFile("Tolvane.cfg"), Scrambled(Plain));
    EXPECT_EQ(Files(), (std::set<std::string>{"Config.xml", "Tolvane.cfg"}));
}

TEST_F(LoadConfigTest, OnlyTolvaneCfgIsReadAndNothingWritten) {
    FileIO::WriteFileAtomic("Tolvane.cfg", Scrambled(Plain));
    // Inode and content are both compared after loading, since a rewrite with equal bytes would
    // show only in the inode.
    ino_t before = Inode("Tolvane.cfg");
    UUtils::LoadConfig();
    EXPECT_EQ(UUtils::Config->Get_InitialLevel(), 4);
    EXPECT_EQ(UUtils::Config->Get_Level()->Get_Item(0)->Get_Title(), "A");
    EXPECT_EQ(Inode("Tolvane.cfg"), before);
    EXPECT_EQ(FileIO::ReadWholeFile("Tolvane.cfg"), Scrambled(Plain));
    EXPECT_EQ(Files(), std::set<std::string>{"Tolvane.cfg"});
}

// The steps build on each other in one folder: first no file at all, then only a bad Tolvane.cfg,
// then a bad Config.xml, which takes precedence. No load here succeeds, so the pointer stays null
// to the end.
TEST_F(LoadConfigTest, FailuresLeaveNoConfiguration) {
    EXPECT_THROW(UUtils::LoadConfig(), EInOutError);
    EXPECT_EQ(UUtils::Config, nullptr);

    // A plain (unscrambled) file is not XML once unscrambled.
    FileIO::WriteFileAtomic("Tolvane.cfg", Plain);
    EXPECT_THROW(UUtils::LoadConfig(), EError);
    EXPECT_EQ(UUtils::Config, nullptr);

    // An empty file can be read, but it yields an empty document, which is refused like any other
    // text without a root.
    FileIO::WriteFileAtomic("Tolvane.cfg", "");
    EXPECT_THROW(UUtils::LoadConfig(), EError);

    FileIO::WriteFileAtomic("Config.xml", "<Tolvane><Level></Tolvane>");
    EXPECT_THROW(UUtils::LoadConfig(), EError);
    // The scrambled copy is written before the text is parsed, so a broken Config.xml still
    // replaces Tolvane.cfg even though loading fails.
    EXPECT_EQ(FileIO::ReadWholeFile("Tolvane.cfg"), Scrambled("<Tolvane><Level></Tolvane>"));

    FileIO::WriteFileAtomic("Config.xml", "<Settings InitialLevel=\"1\"/>");
    EXPECT_THROW(UUtils::LoadConfig(), EError);
    EXPECT_EQ(UUtils::Config, nullptr);
}

TEST_F(LoadConfigTest, ByteOrderMarkSurvivesAndSetsTheEncoding) {
    // UTF-8 with its signature.
    const std::string utf8 = "\xEF\xBB\xBF<Tolvane><Level Title=\"\xC3\x89t\xC3\xA9\"/></Tolvane>";
    FileIO::WriteFileAtomic("Config.xml", utf8);
    UUtils::LoadConfig();
    std::string cfg = FileIO::ReadWholeFile("Tolvane.cfg");
    // Undoes the scrambling to show that the three signature bytes were copied along with the rest
    // and not stripped on the way.
    UUtils::ScrambleString(cfg);
    EXPECT_EQ(cfg.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(UUtils::Config->Get_Level()->Get_Item(0)->Get_Title(), "\xC3\x89t\xC3\xA9");

    // UTF-16 little-endian with its signature: read as UTF-16, handed out as UTF-8.
    const std::u16string text = u"<Tolvane><Level Title=\"\u00C9t\u00E9\"/></Tolvane>";
    // Starts with the little-endian signature, then appends each unit with its low byte first:
    // 0x00C9 becomes C9 followed by 00. The zero bytes are why the text is built up in a string
    // and not written as a literal.
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : text) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>(ch >> 8);
    }
    FileIO::WriteFileAtomic("Config.xml", utf16);
    UUtils::LoadConfig();
    // The same UTF-8 bytes are expected as in the first half, so callers do not see which encoding
    // the file had.
    EXPECT_EQ(UUtils::Config->Get_Level()->Get_Item(0)->Get_Title(), "\xC3\x89t\xC3\xA9");
}

// Follows one list through insert, add, remove, delete and clear, and checks that the document
// changes along with it.
TEST(UConfig, ListOperationsEditTheDocumentInOrder) {
    ConfigReset reset;
    UUtils::SetConfigFromText(
        "<Tolvane><HighScore Player=\"a\"/><!-- x --><HighScore Player=\"c\"/></Tolvane>");
    IXMLHighScoreTypeList* list = UUtils::Config->Get_HighScore();
    // Index 1 counts elements only, so the comment between the two scores is ignored and the new
    // one lands between "a" and "c".
    IXMLHighScoreType* b = list->Insert(1);
    EXPECT_EQ(b->Get_Player(), "");
    b->Set_Player("b");
    list->Add()->Set_Player("d");
    ASSERT_EQ(list->Count(), 4);
    std::string players;
    for (int i = 0; i < list->Count(); ++i)
        players += list->Get_Item(i)->Get_Player();
    EXPECT_EQ(players, "abcd");
    // The document holds them in the same order as the list.
    std::string doc = Serialized(*UUtils::Config);
    // Searches for the quoted values, so a letter inside a tag or attribute name cannot match by
    // accident.
    EXPECT_LT(doc.find("\"a\""), doc.find("\"b\""));
    EXPECT_LT(doc.find("\"b\""), doc.find("\"c\""));
    EXPECT_LT(doc.find("\"c\""), doc.find("\"d\""));
    // Remove returns the index the item had. Deleting index 0 then takes out "a", which leaves "c"
    // and "d".
    EXPECT_EQ(list->Remove(b), 1);
    list->Delete(0);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Get_Item(0)->Get_Player(), "c");
    EXPECT_EQ(ErrorText([&] { list->Insert(3); }), "List index out of bounds (3)");
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    // Clearing also takes the elements out of the document, so their tag no longer appears in the
    // printed text.
    EXPECT_EQ(Serialized(*UUtils::Config).find("HighScore"), std::string::npos);

    // A pass is the list of its sub-levels; a new sub-level has its own lists.
    UUtils::SetConfigFromText("<Tolvane><Level><Pass/></Level></Tolvane>");
    IXMLPassType* pass = UUtils::Config->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0);
    IXMLSubLevelType* s = pass->Add();
    EXPECT_EQ(pass->Count(), 1);
    EXPECT_EQ(s->Get_Element()->Count(), 0);
    // The number goes in through the setter and is read back along the full path from the pass,
    // which shows that the new sub-level is attached to the tree.
    s->Get_Element()->Add()->Set_SpriteIndex(12);
    EXPECT_EQ(pass->Get_SubLevel(0)->Get_Element()->Get_Item(0)->Get_SpriteIndex(), 12);
}
