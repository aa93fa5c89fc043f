/*
 * Builds a whole PCM wave file in memory and puts it on disk in one step. The constructor checks
 * the target and lays down the header with placeholder sizes, Write appends sample bytes behind
 * it, and Close fills in the sizes at the remembered offsets before saving. Nothing may be written
 * after Close.
 */
#include "engine/UWaveWriter.h"

#include "engine/UUtils.h"
#include "platform/FileIO.h"

#include <cstring>
#include <unistd.h>

namespace {

void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Patch32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

TWaveWriter::TWaveWriter(const std::string& FileName, const TWaveFormatEx& Format, size_t ExpectedBytes)
    : Format(Format), FileName(FileName) {
    const std::string dir = FileIO::DirectoryOf(FileName);
    // A bare file name has no directory part, so the current directory is checked instead.
    const std::string folder = dir.empty() ? std::string(1, '.') : dir;
    if (FileName.empty() || !FileIO::DirectoryExists(folder) || ::access(folder.c_str(), W_OK) != 0 ||
        FileIO::DirectoryExists(FileName))
        UUtils::RaiseError("TWaveWriter.Create: mmioOpen failed");
    // 56 bytes surround the samples' start: 12 for RIFF and WAVE, 24 for the format chunk, 12 for
    // "fact" and 8 for the "data" head.
    Image.reserve(56 + ExpectedBytes);
    WriteHeader();
    Image += "data";
    DataChunk = Image.size();
    Put32(Image, 0);
}

TWaveWriter::~TWaveWriter() = default;

void TWaveWriter::WriteHeader() {
    Image += "RIFF";
    RiffChunk = Image.size();
    Put32(Image, 0);
    Image += "WAVE";
    Image += "fmt ";
    Put32(Image, 16);
    TOLVANE_ASSERT(Format.FormatTag == 1);
    Put16(Image, Format.FormatTag);
    Put16(Image, Format.Channels);
    Put32(Image, Format.SamplesPerSec);
    Put32(Image, Format.AvgBytesPerSec);
    Put16(Image, Format.BlockAlign);
    Put16(Image, Format.BitsPerSample);
    Image += "fact";
    Put32(Image, 4);
    FactChunk = Image.size();
    Put32(Image, 0xFFFFFFFFu);
}

void TWaveWriter::Write(uint32_t Count, const void* Buffer, uint32_t& Written) {
    TOLVANE_ASSERT(Count >= 1 && !Closed);
    Image.append(static_cast<const char*>(Buffer), Count);
    Written = Count;
}

void TWaveWriter::Close() {
    if (Closed)
        return;
    // Set before the file is written, so a Close repeated after a failed write does nothing.
    Closed = true;
    // Taken before padding, so the data size leaves the pad byte out while the RIFF size counts
    // it: 5 sample bytes give 5 and 54.
    size_t n = Image.size() - (DataChunk + 4);
    if (n % 2 != 0)
        Image.push_back('\0'); // chunks are padded to an even length
    TOLVANE_ASSERT(Image.size() - 8 <= 0xFFFFFFFFu);
    Patch32(Image, DataChunk, static_cast<uint32_t>(n));
    Patch32(Image, RiffChunk, static_cast<uint32_t>(Image.size() - 8));
    Patch32(Image, FactChunk, 0);
    std::string image = std::move(Image);
    Image.clear();
    FileIO::WriteFileAtomic(FileName, image);
}
