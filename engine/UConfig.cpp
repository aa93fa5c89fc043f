/*
 * Turns configuration text into a tree of typed elements and converts attributes when they are
 * read. LoadConfig unscrambles the file, InstallConfig has ParseDocument check and parse the text,
 * and GetTolvane starts a cascade of constructors that each collect the direct children they know
 * by tag. Attributes stay text in the tree: an integer accessor converts at each call, so a bad
 * number shows up at its first use and not at load. TheConfig owns the tree and its wrappers while
 * Config only points into it; InstallConfig and FreeConfig change the two together.
 */
#include "engine/UConfig.h"

#include "engine/UUtils.h"
#include "platform/FileIO.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>

// --- TXMLVariant -------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseNullConversion(const char* type) {
    UUtils::RaiseError(std::string("Could not convert variant of type (Null) into type (") + type + ")");
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (UUtils::LowerAscii(a[i]) != UUtils::LowerAscii(b[i]))
            return false;
    // Both texts must end at the same place, otherwise a prefix would match: "tru" stops at i = 3
    // with the "e" of "true" left over.
    return i == a.size() && b[i] == '\0';
}

} // namespace

int32_t TXMLVariant::AsInteger() const {
    if (FNull)
        RaiseNullConversion("Integer");
    return UConfig::StrToInt(FText);
}

double TXMLVariant::AsFloat() const {
    if (FNull)
        RaiseNullConversion("Double");
    return UUtils::StrToFloatComma(FText);
}

std::string TXMLVariant::AsString() const {
    if (FNull)
        RaiseNullConversion("String");
    return FText;
}

bool TXMLVariant::AsBoolean() const {
    if (FNull)
        RaiseNullConversion("Boolean");
    if (EqualsIgnoreCase(FText, "true"))
        return true;
    if (EqualsIgnoreCase(FText, "false"))
        return false;
    // A number is a flag too: any value but 0 is true.
    try {
        // Decimal commas are accepted here, so "0,5" is true and "0,0" is false. The conversion
        // error is swallowed so that the one thrown below speaks of a boolean instead of a float.
        return UUtils::StrToFloatComma(FText) != 0;
    } catch (const EConvertError&) {
    }
    throw EConvertError("'" + FText + "' is not a valid boolean value");
}

// --- TXMLNode --------------------------------------------------------------------------

TXMLVariant TXMLNode::ReadAttribute(const std::string& name) const {
    pugi::xml_attribute a = FNode.attribute(name.c_str());
    // An absent attribute gives an empty handle, which tests false. An attribute present with the
    // value "" tests true and becomes empty text, not null.
    return a ? TXMLVariant(a.value()) : TXMLVariant::Null();
}

bool TXMLNode::HasAttribute(const std::string& name) const {
    return static_cast<bool>(FNode.attribute(name.c_str()));
}

int32_t TXMLNode::GetIntAttribute(const char* name) const {
    // A missing attribute arrives as "" and StrToInt rejects that, so the failure reads "'' is not
    // a valid integer value" and does not name the attribute.
    return UConfig::StrToInt(GetTextAttribute(name));
}

std::string TXMLNode::GetTextAttribute(const char* name) const {
    return FNode.attribute(name).value();
}

void TXMLNode::SetIntAttribute(const char* name, int32_t value) {
    SetTextAttribute(name, std::to_string(value));
}

void TXMLNode::SetTextAttribute(const char* name, const std::string& value) {
    // An existing attribute is reused because appending unconditionally would give the element two
    // of the same name. On an element that is not in the document the append yields an empty
    // handle and set_value changes nothing. Only the tree in memory is altered.
    pugi::xml_attribute a = FNode.attribute(name);
    if (!a)
        a = FNode.append_attribute(name);
    a.set_value(value.c_str());
}

// --- conversions and lists ---------------------------------------------------------------

namespace UConfig {

void RaiseIndexError(int i) {
    UUtils::RaiseError("List index out of bounds (" + std::to_string(i) + ")");
}

int32_t StrToInt(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Catches empty text, blanks alone and a lone sign, which would otherwise pass through the
    // digit loop untouched and read as 0.
    if (i == n)
        throw EConvertError("'" + s + "' is not a valid integer value");
    int64_t value = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            throw EConvertError("'" + s + "' is not a valid integer value");
        value = value * 10 + (s[i] - '0');
        // Checked after each digit so the 64-bit value cannot overflow however long the text is.
        // One more than INT32_MAX is let through because the sign is applied later: "-2147483648"
        // reaches 2147483648 here and is then negated to INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1)
            throw EConvertError("'" + s + "' is not a valid integer value");
    }
    if (negative)
        value = -value;
    // Rejects the one value the loop let through for the negative case: "2147483648" without a
    // minus sign fails here.
    if (value > INT32_MAX)
        throw EConvertError("'" + s + "' is not a valid integer value");
    return static_cast<int32_t>(value);
}

} // namespace UConfig

// The element kind doubles as the tag: #Kind is the name Collect searches for, so renaming a kind
// changes which children are found. Collect also fixes the concrete class that a later Add or
// Insert creates.
#define TOLVANE_XML_LIST_CTOR(Kind)                                                                          \
    IXML##Kind##TypeList::IXML##Kind##TypeList(pugi::xml_node parent) {                                      \
        Collect<TXML##Kind##Type>(parent, #Kind);                                                            \
    }
TOLVANE_XML_LIST_CTOR(Sound)
TOLVANE_XML_LIST_CTOR(Blink)
TOLVANE_XML_LIST_CTOR(HighScore)
TOLVANE_XML_LIST_CTOR(BackgroundAnimation)
TOLVANE_XML_LIST_CTOR(SmallWorker)
TOLVANE_XML_LIST_CTOR(Element)
TOLVANE_XML_LIST_CTOR(Block)
TOLVANE_XML_LIST_CTOR(Worker)
TOLVANE_XML_LIST_CTOR(Pass)
TOLVANE_XML_LIST_CTOR(Level)
#undef TOLVANE_XML_LIST_CTOR

// --- elements with children ----------------------------------------------------------------

std::string IXMLFieldType::Text() const {
    // The text of every descendant in document order, walked without
    // recursion so that no depth of nesting can exhaust the stack.
    std::string text;
    pugi::xml_node node = FNode.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        // Only an element with children is entered. Stepping into an empty one would make node
        // null and end the walk early, losing the text that follows it.
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling. In "a<b>c</b>d" the walk goes from c up
        // to b and on to d. The test against FNode must follow each step up, or the walk would run
        // on into the siblings of this element.
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == FNode)
                return text;
        }
        node = node.next_sibling();
    }
    // Reached only when the element has no children, or is not in the document; otherwise the
    // return inside the climb ends the walk.
    return text;
}

// child("Field") takes the first such child. Without one it returns an empty handle, so FField is
// never null and callers need no check before using it.
IXMLSubLevelType::IXMLSubLevelType(pugi::xml_node node)
    : TXMLNode(node), FElement(std::make_unique<TXMLElementTypeList>(node)),
      FBlock(std::make_unique<TXMLBlockTypeList>(node)), FWorker(std::make_unique<TXMLWorkerTypeList>(node)),
      FField(std::make_unique<TXMLFieldType>(node.child("Field"))) {}

IXMLPassType::TSubLevels::TSubLevels(pugi::xml_node parent) {
    Collect<TXMLSubLevelType>(parent, "SubLevel");
}

IXMLPassType::IXMLPassType(pugi::xml_node node) : TXMLNode(node), FSubLevels(node) {}

// Constructing the pass list builds each pass, its sub-levels and their lists in turn. The depth
// of this recursion is set by the element classes, not by how deeply the document is nested.
IXMLLevelType::IXMLLevelType(pugi::xml_node node)
    : TXMLNode(node), FBackgroundAnimation(std::make_unique<TXMLBackgroundAnimationTypeList>(node)),
      FSmallWorker(std::make_unique<TXMLSmallWorkerTypeList>(node)),
      FPass(std::make_unique<TXMLPassTypeList>(node)) {}

IXMLTolvaneType::IXMLTolvaneType(pugi::xml_node node)
    : TXMLNode(node), FSound(std::make_unique<TXMLSoundTypeList>(node)),
      FBlink(std::make_unique<TXMLBlinkTypeList>(node)),
      FHighScore(std::make_unique<TXMLHighScoreTypeList>(node)),
      FLevel(std::make_unique<TXMLLevelTypeList>(node)) {}

// --- document ------------------------------------------------------------------------------

namespace {

// An expat parser that takes the encoding from the document itself.
struct TExpatParser {
    XML_Parser Parser = XML_ParserCreate(nullptr);
    bool DoctypeRefused = false;
    TExpatParser() = default;
    ~TExpatParser() {
        if (Parser)
            XML_ParserFree(Parser);
    }
    // A copy would free the same expat parser a second time.
    TExpatParser(const TExpatParser&) = delete;
    TExpatParser& operator=(const TExpatParser&) = delete;
};

// Entities and attribute defaults declared in a DTD would read differently
// through the tree, which knows no DTD: a document with one is refused.
void XMLCALL RefuseDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* parser = static_cast<TExpatParser*>(userData);
    // Expat reports a stopped parse merely as aborted; the flag lets CheckWellFormed give the
    // actual reason.
    parser->DoctypeRefused = true;
    XML_StopParser(parser->Parser, XML_FALSE);
}

} // namespace

namespace UConfig {

bool SwitchIsOn(const TXMLNode& node, const std::string& name) {
    const TXMLVariant value = node.ReadAttribute(name);
    // Null has to be handled before the conversion, which fails for it with a different error from
    // the one caught below.
    if (value.IsNull())
        return true;
    try {
        return value.AsInteger() != 0;
    } catch (const EConvertError&) {
        return true;
    }
}

void CheckWellFormed(const std::string& bytes) {
    TExpatParser parser;
    if (!parser.Parser)
        UUtils::RaiseError("The configuration document cannot be checked: out of memory");
    XML_SetUserData(parser.Parser, &parser);
    XML_SetStartDoctypeDeclHandler(parser.Parser, RefuseDoctype);
    // XML_Parse takes an int length: hand the text over in pieces.
    constexpr size_t Piece = size_t{1} << 30;
    size_t done = 0;
    XML_Status status = XML_STATUS_OK;
    // The body runs at least once, so empty input is still handed to expat as a final piece of
    // length 0 and is refused for having no root element.
    do {
        const size_t n = std::min(Piece, bytes.size() - done);
        // The final flag makes expat report what is still open at the end. Text of exactly one
        // piece gets it on the first call.
        const bool last = done + n == bytes.size();
        status = XML_Parse(parser.Parser, bytes.data() + done, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        done += n;
    } while (status == XML_STATUS_OK && done < bytes.size());
    if (status == XML_STATUS_OK)
        return;
    const std::string reason = parser.DoctypeRefused
                                   ? "a document type declaration is not supported"
                                   : XML_ErrorString(XML_GetErrorCode(parser.Parser));
    // Expat counts lines from 1 but columns from 0, hence the 1 added to the column only.
    UUtils::RaiseError("The configuration document is not well-formed: " + reason + " (line " +
                       std::to_string(XML_GetCurrentLineNumber(parser.Parser)) + ", column " +
                       std::to_string(XML_GetCurrentColumnNumber(parser.Parser) + 1) + ")");
}

void ParseDocument(pugi::xml_document& doc, const std::string& bytes) {
    // pugixml builds the tree but lets through much that is not XML (a
    // duplicate attribute, an undefined entity, text after the root element, a
    // bare "<" in an attribute); expat, a conforming parser, checks first.
    CheckWellFormed(bytes);
    // parse_default: only the predefined and numeric references are expanded
    // (there is no DTD to declare others); nothing outside the text is fetched.
    pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result)
        UUtils::RaiseError(std::string("The configuration document is not well-formed: ") +
                           result.description() + " (offset " + std::to_string(result.offset) + ")");
    // Comments and other non-element nodes at the top level are not counted; exactly one element
    // must remain as the root.
    int elements = 0;
    for (pugi::xml_node child : doc.children())
        if (child.type() == pugi::node_element)
            ++elements;
    if (elements != 1)
        UUtils::RaiseError("The configuration document is not well-formed: " + std::to_string(elements) +
                           " top-level elements");
}

// An empty document has no document element; its name then reads as "" and it is refused like any
// other wrong root.
std::unique_ptr<TXMLTolvaneType> GetTolvane(const pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "Tolvane")
        UUtils::RaiseError("The configuration document's root element is \"" + std::string(root.name()) +
                           "\", not \"Tolvane\"");
    return std::make_unique<TXMLTolvaneType>(root);
}

} // namespace UConfig

namespace UUtils {

namespace {

// The scrambling key of "Tolvane.cfg". Changing it makes every existing
// "Tolvane.cfg" unreadable (it is remade from "Config.xml" where that exists).
constexpr unsigned char ScrambleKey[256] = {
    0xC7, 0x31, 0x70, 0x5D, 0x13, 0xBC, 0x61, 0x98, 0x64, 0x77, 0x32, 0xC9, 0xD8, 0xBE, 0xD0, 0x1E,
    0x26, 0xB9, 0x59, 0xBD, 0xEB, 0x5B, 0xA1, 0xE4, 0xCE, 0x3D, 0x1C, 0x92, 0x46, 0xDE, 0x47, 0xC0,
    0xCF, 0xD9, 0x91, 0xC7, 0xF7, 0xD3, 0x66, 0x8E, 0x85, 0xDE, 0xE0, 0xCF, 0x35, 0x9C, 0x75, 0xBA,
    0x64, 0x57, 0xC1, 0x86, 0x94, 0xEF, 0x49, 0x6A, 0xFE, 0x92, 0xDD, 0x23, 0xC1, 0x44, 0x1F, 0x1E,
    0xAB, 0xD4, 0x3B, 0xC0, 0x37, 0x22, 0x40, 0xB1, 0x35, 0x12, 0x08, 0x57, 0x1F, 0x4F, 0x35, 0xFB,
    0x64, 0x0F, 0xB6, 0x9C, 0xDD, 0x53, 0x75, 0x82, 0x9C, 0x50, 0xC7, 0xA2, 0xEE, 0x76, 0xDF, 0x0B,
    0xC5, 0x7A, 0xCF, 0x99, 0xCA, 0x6D, 0x87, 0xED, 0xB1, 0xD2, 0xA2, 0x7E, 0x5F, 0x7D, 0xD4, 0xA0,
    0x37, 0xE4, 0x27, 0xB2, 0x89, 0xED, 0x55, 0xFD, 0xFC, 0xBB, 0x91, 0xB1, 0x6F, 0x21, 0x1B, 0x33,
    0xF8, 0x7F, 0xDB, 0x50, 0xAB, 0x67, 0xA0, 0xD5, 0x83, 0xA5, 0x48, 0xC7, 0x39, 0xB1, 0x88, 0xC2,
    0xA2, 0x2B, 0x31, 0x65, 0x39, 0x7E, 0x9D, 0x7D, 0x3B, 0xAD, 0x2D, 0x7A, 0xE4, 0x0F, 0xB5, 0x9C,
    0x87, 0x8F, 0x45, 0x1F, 0x4F, 0x6E, 0x75, 0x50, 0x32, 0xA5, 0x4E, 0xB5, 0x17, 0x0A, 0x4A, 0xB7,
    0xB7, 0xEE, 0x2A, 0xA1, 0x9A, 0xE2, 0x3D, 0xDD, 0x8C, 0x8C, 0x48, 0x0F, 0x51, 0x98, 0x88, 0x69,
    0xCE, 0xCC, 0x49, 0xCA, 0x78, 0x09, 0x56, 0xBA, 0x78, 0xB2, 0x03, 0x2D, 0x5E, 0xDC, 0x78, 0xCB,
    0xCF, 0x2E, 0x3D, 0xE8, 0x5D, 0x26, 0xF6, 0x2A, 0x83, 0x1F, 0x9E, 0x76, 0x56, 0xAE, 0xF1, 0xEA,
    0xAC, 0xBF, 0x74, 0xDB, 0xCB, 0x41, 0x3C, 0x8F, 0x60, 0x36, 0x33, 0xAF, 0xCA, 0x7D, 0xFE, 0x18,
    0x5F, 0x3C, 0x5E, 0xCB, 0x5C, 0x4D, 0x48, 0xD6, 0x5B, 0x9C, 0x71, 0xA4, 0x16, 0xE5, 0xAD, 0x2B};

// The parsed document and the root bound to it, freed together.
struct TConfigDocument {
    // Keep this order: members are destroyed in reverse, so the wrappers in Root go before the
    // tree their handles point into.
    pugi::xml_document Doc;
    std::unique_ptr<TXMLTolvaneType> Root;
};
std::unique_ptr<TConfigDocument> TheConfig;

void InstallConfig(const std::string& xml) {
    // Everything is built in a new holder first, so an exception from parsing or binding leaves
    // the previous configuration in place.
    auto holder = std::make_unique<TConfigDocument>();
    UConfig::ParseDocument(holder->Doc, xml);
    holder->Root = UConfig::GetTolvane(holder->Doc);
    // The move below does not relocate the root, so this pointer stays valid. The move frees the
    // old document, and with it every element pointer obtained from the old configuration.
    Config = holder->Root.get();
    TheConfig = std::move(holder);
}

std::string ReadConfigFile(const std::string& path) {
    struct stat st {};
    // The limit is 2 GiB: 2147483647 bytes pass and 2147483648 do not. When stat itself fails, the
    // outcome is left to the read.
    if (::stat(path.c_str(), &st) == 0 && st.st_size >= (off_t(1) << 31))
        throw EInOutError("File \"" + path + "\" is too large");
    return FileIO::ReadWholeFile(path);
}

} // namespace

IXMLTolvaneType* Config = nullptr;

// The key index runs one ahead of the position and wraps: byte 0 uses entry 1, byte 255 uses entry
// 0 and byte 256 uses entry 1 again. The length never changes.
void ScrambleString(std::string& s) {
    for (size_t p = 0; p < s.size(); ++p)
        s[p] = static_cast<char>(static_cast<unsigned char>(s[p]) ^ ScrambleKey[(p + 1) & 0xFF]);
}

void LoadConfig() {
    if (FileIO::FileExists("Config.xml")) {
        std::string data = ReadConfigFile("Config.xml");
        ScrambleString(data);
        FileIO::WriteFileAtomic("Tolvane.cfg", data);
    }
    // The file is read back even when it was just written, so both cases take the same path from
    // here on. The second pass of ScrambleString undoes the first.
    std::string data = ReadConfigFile("Tolvane.cfg");
    ScrambleString(data);
    InstallConfig(data);
}

void SetConfigFromText(const std::string& xml) {
    // The text is taken as it is, without unscrambling, and no file is read or written.
    InstallConfig(xml);
}

void FreeConfig() {
    // Cleared before the document goes, so Config never points at freed memory. A repeated call
    // does nothing more.
    Config = nullptr;
    TheConfig.reset();
}

} // namespace UUtils
