#pragma once
// Writes a 16-bit PCM RIFF WAVE file with a "fact" chunk, block by block. The
// file is built in memory and reaches the disk only on Close, through the
// crash-safe write: a writer that is destroyed without Close (a conversion
// that failed) leaves no file behind.

#include <cstdint>
#include <string>

// The PCM format description, in the order the "fmt " chunk stores it.
struct TWaveFormatEx {
    uint16_t FormatTag = 1;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t Size = 0; // extra bytes; not written
};

class TWaveWriter {
public:
    // Starts the file (header up to the "data" chunk); raises
    // "TWaveWriter.Create: mmioOpen failed" when it cannot be created.
    // ExpectedBytes reserves room for that many sample bytes.
    TWaveWriter(const std::string& FileName, const TWaveFormatEx& Format, size_t ExpectedBytes = 0);
    ~TWaveWriter();
    TWaveWriter(const TWaveWriter&) = delete;
    TWaveWriter& operator=(const TWaveWriter&) = delete;

    // Appends Count bytes (at least one); Written returns how many.
    void Write(uint32_t Count, const void* Buffer, uint32_t& Written);
    // Completes the sizes and the "fact" value and writes the file. Later
    // calls do nothing.
    void Close();

    TWaveFormatEx Format;

private:
    void WriteHeader();

    std::string FileName;
    std::string Image;    // the file's bytes
    size_t RiffChunk = 0; // offset of the RIFF chunk's size field
    size_t FactChunk = 0; // offset of the "fact" value
    size_t DataChunk = 0; // offset of the "data" chunk's size field
    bool Closed = false;
};
