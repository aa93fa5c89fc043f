#pragma once
// The flat value encoding of the texture bundles and the saved profiles: each
// value is a one-byte tag followed by its little-endian bytes; raw blocks are
// bare bytes. There is no header, count or terminator: values are read back
// in exactly the order they were written.
//
// Text is UTF-8 std::string throughout. Pure 7-bit ASCII text is stored as a
// short (tag 6) or long (tag 12) string; text holding any byte of 128 or more
// is stored as a UTF-8 string (tag 20) with its bytes as they are.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace UValueStream {

enum : uint8_t {
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// The 80-bit extended format: 64-bit significand with explicit leading bit,
// 15-bit exponent biased by 16383, sign bit; 10 bytes little-endian.
// Every double converts exactly; the way back rounds to nearest, ties to even
// (overflow gives an infinity, tiny values a subnormal or zero).
void DoubleToExtended(double x, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);

// Raises "Invalid property value": a value, or a stored record read through
// the reader, that is not of the form its reader accepts.
[[noreturn]] void InvalidValue();

} // namespace UValueStream

// Appends values to an output stream through a buffer of BufSize bytes. The
// buffer is passed on whenever it is full, on FlushBuffer and when the writer
// is destroyed; a stream that refuses bytes raises "Stream write error" (from
// the destructor that failure cannot be reported, so call FlushBuffer first
// when it matters).
class TWriter {
public:
    TWriter(std::ostream& Stream, size_t BufSize);
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    // Smallest of tag 2, 3 or 4 that holds V.
    void WriteInteger(int32_t V);
    void WriteBoolean(bool B);
    void WriteString(const std::string& S);
    // The one-byte text Ch.
    void WriteChar(char Ch);
    // Tag 5 and X as 10-byte extended.
    void WriteFloat(double X);
    // Count bytes as they are, no tag.
    void Write(const void* Buffer, size_t Count);

    void FlushBuffer();

private:
    void WriteByte(uint8_t b);
    void WriteLE(uint64_t v, int bytes);

    std::ostream& Stream;
    std::vector<char> Buf;
    size_t Pos = 0;
};

// Takes values from an input stream, filling its buffer in chunks of BufSize
// bytes (so it may read up to BufSize bytes beyond the last value it returns).
// A tag the operation does not accept fails with "Invalid property value";
// running out of data fails with "Stream read error". A length read from the
// data never allocates more than the data actually delivered. After a failure
// the value sequence is to be abandoned.
class TReader {
public:
    TReader(std::istream& Stream, size_t BufSize);
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Tags 2, 3, 4.
    int32_t ReadInteger();
    // Any tag: true only for tag 9. Consumes only the tag byte.
    bool ReadBoolean();
    // Tags 6, 12, 18, 20.
    std::string ReadString();
    // A string value of exactly one byte.
    char ReadChar();
    // Tags 5, 21, 19, 2, 3, 4.
    double ReadFloat();
    // The next Count bytes, no tag.
    void Read(void* Buffer, size_t Count);
    // The next Count bytes, no tag, into a vector that grows only as the data
    // arrives (for a block whose length comes from the data itself).
    std::vector<uint8_t> ReadBytes(size_t Count);

private:
    uint8_t ReadByte();
    uint64_t ReadLE(int bytes);
    // Appends Count bytes to Out, chunk by chunk.
    void ReadInto(std::string& Out, uint64_t Count);
    bool Fill();

    std::istream& Stream;
    std::vector<char> Buf;
    size_t Pos = 0;
    size_t End = 0;
};
