/*
 * Writes and reads typed binary values through a memory buffer over a standard stream. A value is
 * a tag byte followed by a little-endian payload; the writer picks the shortest integer form, and
 * the reader uses the tag to decide how many bytes follow. Floating-point values travel as
 * ten-byte extended numbers, converted by bit manipulation so that the host needs no such type.
 * Raw blocks carry no tag, so both sides must agree on their size and order. An unexpected tag
 * ends in InvalidValue and missing data in a read error; a writer should be flushed explicitly
 * when its errors matter.
 */
#include "engine/UValueStream.h"

#include "engine/UUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace UValueStream {

// Produces a 64-bit mantissa with an explicit leading bit, then sign and 15-bit exponent with bias
// 16383. Every finite double fits exactly. For 1.0, be is 1023, so e is 16383 and m is 2^63; the
// last three bytes are 80 FF 3F.
void DoubleToExtended(double x, uint8_t out[10]) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const unsigned sign = static_cast<unsigned>(bits >> 63);
    const int be = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t lead = uint64_t{1} << 63;
    // Zero keeps both at 0, and the sign is added separately, so -0.0 survives.
    uint64_t m = 0;
    int e = 0;
    if (be == 0x7FF) {
        e = 0x7FFF;
        m = lead | (frac << 11); // infinity when frac is 0, else a NaN keeping its payload
    } else if (be == 0) {
        if (frac != 0) { // subnormal double: a normal extended
            // Shifts the highest set bit up to bit 63 and lowers the exponent to match. The
            // smallest double has frac = 1: shift is 63 and e is 15309, which is 16383 - 1074.
            const int shift = std::countl_zero(frac);
            m = frac << shift;
            e = -1074 - shift + 63 + 16383;
        }
    } else {
        m = lead | (frac << 11);
        e = be - 1023 + 16383;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(m >> (8 * i));
    const unsigned se = (sign << 15) | static_cast<unsigned>(e);
    out[8] = static_cast<uint8_t>(se);
    out[9] = static_cast<uint8_t>(se >> 8);
}

// Rounds once, directly to the precision the result will have, to the nearest value with ties to
// even; rounding first to 53 bits and again for a subnormal could give a different answer.
double ExtendedToDouble(const uint8_t in[10]) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i)
        m |= uint64_t{in[i]} << (8 * i);
    const unsigned se = in[8] | (unsigned{in[9]} << 8);
    const bool negative = (se & 0x8000) != 0;
    const int e = static_cast<int>(se & 0x7FFF);
    double result;
    if (e == 0x7FFF) {
        // Infinity needs the leading bit set and all others clear; other mantissas with this
        // exponent become a NaN.
        if ((m << 1) == 0 && (m >> 63) != 0) {
            result = std::numeric_limits<double>::infinity();
        } else {
            // Bit 51 is forced on, so the fraction cannot become zero, which would turn the NaN
            // into infinity.
            const uint64_t bits = (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) | ((m << 1) >> 12);
            result = std::bit_cast<double>(bits);
        }
    } else if (m == 0) {
        result = 0.0;
    } else {
        // value = m * 2^exp2 exactly; normalise m to [2^63, 2^64).
        int exp2 = (e == 0 ? 1 : e) - 16383 - 63;
        // m is not zero here, so the shift is at most 63.
        const int shift = std::countl_zero(m);
        m <<= shift;
        exp2 -= shift;
        const int top = exp2 + 63; // value lies in [2^top, 2^(top + 1))
        // Bits to drop: 11 for a normal double, more below its range.
        int drop = 11;
        // A subnormal keeps fewer bits. For 2^-1074, top is -1074 and drop is 11 + 52 = 63, which
        // leaves q = 1.
        if (top < -1022)
            drop += -1022 - top;
        uint64_t q;
        // The value is then below half the smallest double and rounds to zero. The cases of 64 and
        // more are also kept apart because shifting a 64-bit number that far is undefined.
        if (drop >= 65) {
            q = 0;
        } else {
            const uint64_t kept = drop == 64 ? 0 : m >> drop;
            const uint64_t rest = drop == 64 ? m : m & ((uint64_t{1} << drop) - 1);
            const uint64_t half = uint64_t{1} << (drop - 1);
            q = kept;
            // An exact half rounds up only when kept is odd. A carry into one more bit does no
            // harm, since ldexp scales q whatever its size.
            if (rest > half || (rest == half && (kept & 1) != 0))
                ++q;
        }
        // q has at most 54 bits and the scaling is exact or overflows to infinity.
        result = std::ldexp(static_cast<double>(q), exp2 + drop);
    }
    return negative ? -result : result;
}

std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    out.reserve(units.size());
    // Encodes one code point in one to four bytes: the first byte carries the top bits and each
    // following byte six more.
    auto put = [&out](uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i then skips the second half.
            put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner becomes the replacement character, so the output
            // stays valid UTF-8.
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

void InvalidValue() {
    UUtils::RaiseError("Invalid property value");
}

} // namespace UValueStream

using namespace UValueStream;

namespace {
[[noreturn]] void ReadError() {
    UUtils::RaiseError("Stream read error");
}
} // namespace

// --- TWriter ---------------------------------------------------------------------

TWriter::TWriter(std::ostream& Stream, size_t BufSize) : Stream(Stream), Buf(std::max<size_t>(BufSize, 1)) {}

TWriter::~TWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // A destructor cannot report it, whatever the stream raised (its own
        // failure when its exceptions are on); FlushBuffer beforehand does.
    }
}

void TWriter::FlushBuffer() {
    if (Pos == 0)
        return;
    const size_t n = Pos;
    // Cleared before the write, so bytes that failed are dropped and the destructor does not send
    // them again.
    Pos = 0;
    Stream.write(Buf.data(), static_cast<std::streamsize>(n));
    if (!Stream)
        UUtils::RaiseError("Stream write error");
}

// The constructor gives Buf at least one byte, so each pass makes progress. A full buffer is
// written out only when more data arrives; a block larger than the buffer passes through in
// pieces.
void TWriter::Write(const void* Buffer, size_t Count) {
    auto p = static_cast<const char*>(Buffer);
    while (Count > 0) {
        if (Pos == Buf.size())
            FlushBuffer();
        const size_t n = std::min(Count, Buf.size() - Pos);
        std::memcpy(Buf.data() + Pos, p, n);
        Pos += n;
        p += n;
        Count -= n;
    }
}

void TWriter::WriteByte(uint8_t b) {
    Write(&b, 1);
}

// Shifts instead of copying memory, so the byte order is the same on every host; bytes may be at
// most 8.
void TWriter::WriteLE(uint64_t v, int bytes) {
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    Write(b, static_cast<size_t>(bytes));
}

void TWriter::WriteInteger(int32_t V) {
    // Goes through the unsigned type so that the low bytes hold the two's complement form: -1 is
    // written as a single FF after its tag.
    const auto u = static_cast<uint64_t>(static_cast<uint32_t>(V));
    // With the tag, 127 takes two bytes, 128 takes three and 32768 takes five.
    if (V >= -128 && V <= 127) {
        WriteByte(vaInt8);
        WriteLE(u, 1);
    } else if (V >= -32768 && V <= 32767) {
        WriteByte(vaInt16);
        WriteLE(u, 2);
    } else {
        WriteByte(vaInt32);
        WriteLE(u, 4);
    }
}

void TWriter::WriteBoolean(bool B) {
    WriteByte(B ? vaTrue : vaFalse);
}

void TWriter::WriteString(const std::string& S) {
    TOLVANE_ASSERT(S.size() <= std::numeric_limits<uint32_t>::max());
    // Text with a byte of 0x80 or more gets the UTF-8 tag even when short. Lengths count bytes,
    // not characters.
    const bool ascii = std::all_of(S.begin(), S.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!ascii) {
        WriteByte(vaUTF8String);
        WriteLE(S.size(), 4);
    } else if (S.size() <= 255) {
        WriteByte(vaString);
        WriteLE(S.size(), 1);
    } else {
        WriteByte(vaLString);
        WriteLE(S.size(), 4);
    }
    Write(S.data(), S.size());
}

void TWriter::WriteChar(char Ch) {
    // A character is one byte of the single-byte character set (Latin-1); one
    // above 127 is written in its two-byte UTF-8 form.
    const auto c = static_cast<unsigned char>(Ch);
    // The byte E9, for example, is written as C3 A9, which ReadChar turns back into E9.
    if (c < 0x80)
        WriteString(std::string(1, Ch));
    else
        WriteString(std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
}

void TWriter::WriteFloat(double X) {
    uint8_t b[10];
    DoubleToExtended(X, b);
    WriteByte(vaExtended);
    Write(b, sizeof b);
}

// --- TReader ---------------------------------------------------------------------

TReader::TReader(std::istream& Stream, size_t BufSize) : Stream(Stream), Buf(std::max<size_t>(BufSize, 1)) {}

// Discards what the buffer holds, so it may be called only once Pos has reached End.
bool TReader::Fill() {
    Pos = End = 0;
    if (!Stream)
        return false;
    Stream.read(Buf.data(), static_cast<std::streamsize>(Buf.size()));
    // A short last read puts the stream in a failed state, yet its bytes are still delivered; the
    // next call then returns false.
    End = static_cast<size_t>(Stream.gcount());
    return End > 0;
}

// When the data runs out, the front of Buffer may already have been overwritten.
void TReader::Read(void* Buffer, size_t Count) {
    auto p = static_cast<char*>(Buffer);
    while (Count > 0) {
        if (Pos == End && !Fill())
            ReadError();
        const size_t n = std::min(Count, End - Pos);
        std::memcpy(p, Buf.data() + Pos, n);
        Pos += n;
        p += n;
        Count -= n;
    }
}

// Grows Out only by bytes that have arrived, so a huge length in damaged data ends in a read error
// instead of a huge allocation.
void TReader::ReadInto(std::string& Out, uint64_t Count) {
    while (Count > 0) {
        if (Pos == End && !Fill())
            ReadError();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(Count, End - Pos));
        Out.append(Buf.data() + Pos, n);
        Pos += n;
        Count -= n;
    }
}

std::vector<uint8_t> TReader::ReadBytes(size_t Count) {
    std::string s;
    ReadInto(s, Count);
    return std::vector<uint8_t>(s.begin(), s.end());
}

uint8_t TReader::ReadByte() {
    uint8_t b;
    Read(&b, 1);
    return b;
}

uint64_t TReader::ReadLE(int bytes) {
    uint8_t b[8];
    Read(b, static_cast<size_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t{b[i]} << (8 * i);
    return v;
}

int32_t TReader::ReadInteger() {
    switch (ReadByte()) {
    case vaInt8:
        // The cast to the narrow signed type restores the sign: a stored FF becomes -1, not 255.
        return static_cast<int8_t>(ReadLE(1));
    case vaInt16:
        return static_cast<int16_t>(ReadLE(2));
    case vaInt32:
        return static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4)));
    default:
        InvalidValue();
    }
}

bool TReader::ReadBoolean() {
    // Consumes one byte; a tag other than vaTrue counts as false and raises nothing.
    return ReadByte() == vaTrue;
}

std::string TReader::ReadString() {
    std::string s;
    switch (ReadByte()) {
    case vaString:
        ReadInto(s, ReadLE(1));
        return s;
    case vaLString:
    // Both forms have a four-byte length, and the bytes are returned unchanged without a check of
    // the encoding.
    case vaUTF8String:
        ReadInto(s, ReadLE(4));
        return s;
    case vaWString: {
        // This length counts 16-bit units, hence the doubling, which cannot overflow in 64 bits.
        ReadInto(s, 2 * ReadLE(4));
        std::vector<uint16_t> units(s.size() / 2);
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<uint16_t>(static_cast<uint8_t>(s[2 * i]) |
                                             (static_cast<uint8_t>(s[2 * i + 1]) << 8));
        return Utf16ToUtf8(units);
    }
    default:
        InvalidValue();
    }
}

char TReader::ReadChar() {
    const std::string s = ReadString();
    // A single byte is returned as it is, also one above 127.
    if (s.size() == 1)
        return s[0];
    // One Latin-1 character in its two-byte UTF-8 form.
    const auto b0 = static_cast<unsigned char>(s.size() == 2 ? s[0] : 0);
    const auto b1 = static_cast<unsigned char>(s.size() == 2 ? s[1] : 0);
    // C2 and C3 are the lead bytes for codes 80 to FF, the only two-byte forms that fit one char.
    // C3 A9 gives (3 << 6) | 0x29 = E9.
    if ((b0 == 0xC2 || b0 == 0xC3) && (b1 & 0xC0) == 0x80)
        return static_cast<char>(((b0 & 0x03) << 6) | (b1 & 0x3F));
    InvalidValue();
}

// Accepts integer tags as well, so a number stored by WriteInteger can be read as a float.
double TReader::ReadFloat() {
    switch (ReadByte()) {
    case vaExtended: {
        uint8_t b[10];
        Read(b, sizeof b);
        return ExtendedToDouble(b);
    }
    case vaDouble:
        return std::bit_cast<double>(ReadLE(8));
    case vaInt64:
        // Integers beyond 2^53 may be rounded, since a double has 53 bits of precision.
        return static_cast<double>(static_cast<int64_t>(ReadLE(8)));
    case vaInt8:
        return static_cast<int8_t>(ReadLE(1));
    case vaInt16:
        return static_cast<int16_t>(ReadLE(2));
    case vaInt32:
        return static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4)));
    default:
        InvalidValue();
    }
}
