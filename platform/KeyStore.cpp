/*
 * Stores each value as a file in a folder that mirrors the key path, with a first line that tells
 * integers from raw bytes. The constructor settles FFolder and creates it, so the reads, writes
 * and deletions after it only add a file name through ValuePath. Reads answer a missing or
 * mistyped value with nullopt, while writes replace the whole file in one step.
 */
#include "platform/KeyStore.h"

#include "platform/Error.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The first line of a value's file names its type.
constexpr std::string_view IntegerHeader = "integer\n";
constexpr std::string_view BinaryHeader = "binary\n";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

// An empty result means that no configuration folder was found; the constructor turns it into an
// error.
std::string TKeyStore::DefaultRoot() {
    std::string config = Paths::ConfigHome();
    return config.empty() ? std::string() : config + "/7Tolvane/registry";
}

std::string TKeyStore::EncodePart(std::string_view Part) {
    // '%', separators, control bytes and the dots of "." and ".." become %XX,
    // so that every part is one plain file name inside its folder and two
    // different parts never share a name.
    bool allDots = Part.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    for (char c : Part) {
        // Without the cast, a UTF-8 byte above 0x7F would be negative where char is signed and
        // would pass for a control byte below 0x20.
        auto u = static_cast<unsigned char>(c);
        if (c == '%' || IsSeparator(c) || u < 0x20 || u == 0x7F || (allDots && c == '.')) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

TKeyStore::TKeyStore(const std::string& KeyPath) : TKeyStore(DefaultRoot(), KeyPath) {}

TKeyStore::TKeyStore(const std::string& Root, const std::string& KeyPath) {
    if (Root.empty())
        throw EInOutError("No folder for the key store (HOME and XDG_CONFIG_HOME are unset)");
    FFolder = Root;
    size_t i = 0;
    while (i < KeyPath.size()) {
        size_t end = i;
        while (end < KeyPath.size() && !IsSeparator(KeyPath[end]))
            ++end;
        // Runs of separators yield no part, so "a//b" and "a\b" open the same folder.
        if (end > i)
            FFolder += "/" + EncodePart(std::string_view(KeyPath).substr(i, end - i));
        i = end + 1;
    }
    FileIO::MakeDirectories(FFolder, 0700);
}

std::string TKeyStore::ValuePath(const std::string& Name) const {
    // An empty name is the key's default value.
    return FFolder + "/" + (Name.empty() ? std::string("%00default") : EncodePart(Name));
}

std::optional<std::string> TKeyStore::ReadFile(const std::string& Name) const {
    std::string path = ValuePath(Name);
    if (!FileIO::FileExists(path))
        return std::nullopt;
    return FileIO::ReadWholeFile(path);
}

std::optional<int32_t> TKeyStore::ReadInteger(const std::string& Name) const {
    auto text = ReadFile(Name);
    // compare cuts its range to the text's length, so a file shorter than the header is simply
    // unequal.
    if (!text || text->compare(0, IntegerHeader.size(), IntegerHeader) != 0)
        return std::nullopt;
    const char* first = text->data() + IntegerHeader.size();
    const char* last = text->data() + text->size();
    if (last > first && last[-1] == '\n')
        --last;
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole rest must be one number: "42" gives 42, while "42x", an empty text or 3000000000,
    // which overflows int32_t, read as absent.
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return value;
}

std::optional<std::string> TKeyStore::ReadBinary(const std::string& Name) const {
    auto text = ReadFile(Name);
    if (!text || text->compare(0, BinaryHeader.size(), BinaryHeader) != 0)
        return std::nullopt;
    // Nothing is trimmed here, since a final newline may belong to the stored bytes.
    return text->substr(BinaryHeader.size());
}

void TKeyStore::WriteInteger(const std::string& Name, int32_t Value) {
    FileIO::WriteFileAtomic(ValuePath(Name), std::string(IntegerHeader) + std::to_string(Value) + "\n");
}

void TKeyStore::WriteBinary(const std::string& Name, std::string_view Bytes) {
    std::string data(BinaryHeader);
    data.append(Bytes);
    FileIO::WriteFileAtomic(ValuePath(Name), data);
}

void TKeyStore::DeleteValue(const std::string& Name) {
    std::string path = ValuePath(Name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Cannot delete \"" + path + "\": " + std::strerror(errno));
}
