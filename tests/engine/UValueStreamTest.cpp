/*
 * Pins down the tagged binary format of TWriter and TReader byte by byte: a tag, then
 * little-endian data whose form depends on the tag. The helpers turn a series of writes into bytes
 * and a failing read into its message, so most cases are tables of values, bytes and errors.
 * Writing picks the smallest fitting form, while reading accepts further tags that the writer
 * tests do not produce. Small buffer sizes are used on purpose, so that values straddle refills
 * and flushes.
 */
#include "engine/UValueStream.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

using Bytes = std::vector<uint8_t>;

namespace {

// Returns what fill writes through a buffer of bufSize bytes. The inner scope destroys the writer
// first, because its last bytes reach the stream only when it is flushed.
Bytes Written(const std::function<void(TWriter&)>& fill, size_t bufSize = 10240) {
    std::ostringstream out;
    {
        TWriter w(out, bufSize);
        fill(w);
    }
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

// Built from iterators rather than a C string, so zero bytes in the data are kept.
std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Runs read on a reader over data and returns the message it fails with.
std::string FailureOf(const Bytes& data, const std::function<void(TReader&)>& read) {
    std::istringstream in(AsString(data));
    TReader r(in, 10240);
    // Catches EError alone. An exception of another type passes through and fails the calling
    // test.
    try {
        read(r);
    } catch (const EError& e) {
        return e.what();
    }
    return "(no failure)";
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds a ten-byte extended number: the 64-bit mantissa m, whose top bit is the explicit integer
// bit, then 16 bits holding the sign in the top bit and the exponent with a bias of 16383.
Bytes Ext(uint64_t m, unsigned se) {
    Bytes b(10);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(m >> (8 * i));
    b[8] = static_cast<uint8_t>(se);
    b[9] = static_cast<uint8_t>(se >> 8);
    return b;
}

} // namespace

TEST(UValueStream, WritesTheDocumentedExampleBytes) {
    Bytes b = Written([](TWriter& w) {
        w.WriteInteger(5);
        w.WriteInteger(-200);
        w.WriteInteger(70000);
        w.WriteBoolean(true);
        w.WriteString("abc");
    });
    // In order: tag 2 with one byte, tag 3 with two (0xFF38 is -200), tag 4 with four (0x00011170
    // is 70000), tag 9 for true with no data, then tag 6 with a length byte and the text.
    EXPECT_EQ(b, (Bytes{0x02, 0x05, 0x03, 0x38, 0xFF, 0x04, 0x70, 0x11, 0x01, 0x00, 0x09, 0x06, 0x03, 0x61,
                        0x62, 0x63}));
}

TEST(UValueStream, IntegersTakeTheSmallestFormAndReadBack) {
    // The values sit on both sides of each size limit. For example, 127 fits one signed byte, but
    // 128 needs two, since 0x80 alone would read back as -128.
    struct Case {
        int32_t v;
        Bytes bytes;
    } cases[] = {
        {0, {2, 0}},
        {127, {2, 0x7F}},
        {128, {3, 0x80, 0}},
        {-128, {2, 0x80}},
        {-129, {3, 0x7F, 0xFF}},
        {32767, {3, 0xFF, 0x7F}},
        {32768, {4, 0x00, 0x80, 0, 0}},
        {-32768, {3, 0x00, 0x80}},
        {-32769, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
        {std::numeric_limits<int32_t>::max(), {4, 0xFF, 0xFF, 0xFF, 0x7F}},
        {std::numeric_limits<int32_t>::min(), {4, 0, 0, 0, 0x80}},
    };
    for (const auto& c : cases) {
        Bytes b = Written([&](TWriter& w) { w.WriteInteger(c.v); });
        EXPECT_EQ(b, c.bytes) << c.v;
        // The bytes are doubled so that the same value can be read twice, once as an integer and
        // once as a float, which accepts integer tags too.
        std::istringstream in(AsString(b) + AsString(b));
        TReader r(in, 10240);
        EXPECT_EQ(r.ReadInteger(), c.v);
        EXPECT_EQ(r.ReadFloat(), static_cast<double>(c.v)) << "as float";
    }
}

TEST(UValueStream, StringsChooseShortLongOrUtf8) {
    const std::string s255(255, 'a'), s256(256, 'b');
    const std::string umlaut = "\xC3\xA4"; // ä
    // Plain ASCII takes tag 6 with a one-byte length up to 255 and tag 12 with a four-byte length
    // beyond that. Text with other characters takes tag 20 whatever its size, and its length
    // counts bytes, not characters: K, ä, s and e make 5, and 300 + 2 = 302 is 0x012E.
    struct Case {
        std::string text;
        Bytes head;
    } cases[] = {
        {"", {6, 0}},
        {"abc", {6, 3}},
        {s255, {6, 0xFF}},
        {s256, {12, 0x00, 0x01, 0, 0}},
        {umlaut, {20, 2, 0, 0, 0}},
        {"K" + umlaut + "se", {20, 5, 0, 0, 0}},
        {"\xE2\x82\xAC", {20, 3, 0, 0, 0}}, // €
        {std::string(300, 'x') + umlaut, {20, 0x2E, 0x01, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes b = Written([&](TWriter& w) { w.WriteString(c.text); });
        Bytes expected = c.head;
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        EXPECT_EQ(b, expected) << c.text.size();
        std::istringstream in(AsString(b));
        TReader r(in, 16); // strings longer than the buffer cross refills
        EXPECT_EQ(r.ReadString(), c.text);
    }
}

TEST(UValueStream, CharsAreOneCharacterStrings) {
    // A char is taken as Latin-1, so 0xE4 is above ASCII and goes out as the two UTF-8 bytes C3 A4
    // under tag 20.
    EXPECT_EQ(Written([](TWriter& w) {
                  w.WriteChar('\0');
                  w.WriteChar('\x01');
                  w.WriteChar('x');
                  w.WriteChar('\xE4');
              }),
              (Bytes{6, 1, 0, 6, 1, 1, 6, 1, 'x', 20, 2, 0, 0, 0, 0xC3, 0xA4}));
    std::istringstream in(AsString({6, 1, 0, 6, 1, 'x', 20, 2, 0, 0, 0, 0xC3, 0xA4, 20, 1, 0, 0, 0, 0xE4, 18, 1,
                                    0, 0, 0, 'y', 0, 20, 2, 0, 0, 0, 0xE2, 0x82}));
    TReader r(in, 10240);
    EXPECT_EQ(r.ReadChar(), '\0');
    EXPECT_EQ(r.ReadChar(), 'x');
    EXPECT_EQ(r.ReadChar(), '\xE4');
    // This one was stored under tag 20 as the single byte E4. That is not valid UTF-8, yet a lone
    // byte is accepted as the character itself.
    EXPECT_EQ(r.ReadChar(), '\xE4');
    EXPECT_EQ(r.ReadChar(), 'y');
    // Two bytes that are no single Latin-1 character.
    EXPECT_THROW(r.ReadChar(), EError);
}

TEST(UValueStream, FloatsAreTenByteExtended) {
    // As a worked case, 1234 is 0x4D2 and lies between 2^10 and 2^11, so the exponent is 16383 +
    // 10 = 0x4009 and the mantissa is 0x4D2 shifted up until its top bit is set. The smallest
    // subnormal double is stored as a normalised number, because the extended exponent reaches far
    // lower.
    struct Case {
        double x;
        Bytes bytes;
    } cases[] = {
        {0.5, Cat({{5}, Ext(0x8000000000000000, 0x3FFE)})},
        {1.0, Cat({{5}, Ext(0x8000000000000000, 0x3FFF)})},
        {1234.0, Cat({{5}, Ext(0x9A40000000000000, 0x4009)})},
        {-2.0, Cat({{5}, Ext(0x8000000000000000, 0xC000)})},
        {0.0, Cat({{5}, Ext(0, 0)})},
        {-0.0, Cat({{5}, Ext(0, 0x8000)})},
        {0.1, Cat({{5}, Ext(0xCCCCCCCCCCCCD000, 0x3FFB)})},
        {std::numeric_limits<double>::infinity(), Cat({{5}, Ext(0x8000000000000000, 0x7FFF)})},
        {std::numeric_limits<double>::denorm_min(), Cat({{5}, Ext(0x8000000000000000, 16383 - 1074)})},
    };
    for (const auto& c : cases) {
        Bytes b = Written([&](TWriter& w) { w.WriteFloat(c.x); });
        EXPECT_EQ(b, c.bytes) << c.x;
        std::istringstream in(AsString(b));
        TReader r(in, 10240);
        const double back = r.ReadFloat();
        EXPECT_EQ(back, c.x);
        // Needed for -0.0, which compares equal to 0.0.
        EXPECT_EQ(std::signbit(back), std::signbit(c.x));
    }
    // Covers the largest double, the smallest normal one and a subnormal. Each must come back
    // exactly, as 64 mantissa bits hold all 53 of a double.
    for (double x : {3.141592653589793, -1e300, 2.2250738585072014e-308, 4.9e-320, 1.7976931348623157e308,
                     -123456.789}) {
        uint8_t e[10];
        UValueStream::DoubleToExtended(x, e);
        EXPECT_EQ(UValueStream::ExtendedToDouble(e), x);
    }
    uint8_t e[10];
    UValueStream::DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), e);
    // The low seven bits of the last byte are the top of the exponent, which is all ones for NaN.
    EXPECT_EQ(e[9] & 0x7F, 0x7F);
    EXPECT_TRUE(std::isnan(UValueStream::ExtendedToDouble(e)));
}

TEST(UValueStream, ExtendedToDoubleRoundsToNearestEven) {
    const uint64_t one = 0x8000000000000000;
    // Going from 64 to 53 mantissa bits drops the lowest 11, so 0x400 is exactly half a unit and
    // 0x800 is the last bit kept. In 0xC00 that bit is set and half a unit follows, so it rounds
    // up to two units. Subnormal results keep fewer bits: 0xC000000000000000 at exponent -1074 is
    // 1.5 times the smallest subnormal, a tie that goes to the even 2.
    struct Case {
        Bytes ext;
        double expected;
    } cases[] = {
        {Ext(one | 0x400, 0x3FFF), 1.0},                                    // exactly half: to even
        {Ext(one | 0x401, 0x3FFF), std::nextafter(1.0, 2.0)},               // above half
        {Ext(one | 0xC00, 0x3FFF), 1.0 + 2 * std::ldexp(1.0, -52)},         // half, odd: up
        {Ext(0xFFFFFFFFFFFFFFFF, 0x3FFF), 2.0},                             // carries into the exponent
        {Ext(one, 0x3FFF + 1024), std::numeric_limits<double>::infinity()}, // beyond double range
        {Ext(0xFFFFFFFFFFFFFFFF, 0x3FFF + 1023), std::numeric_limits<double>::infinity()},
        {Ext(one, 16383 - 1075), 0.0}, // half the smallest subnormal
        {Ext(one | 1, 16383 - 1075), std::numeric_limits<double>::denorm_min()},
        {Ext(0xC000000000000000, 16383 - 1074), 2 * std::numeric_limits<double>::denorm_min()},
        {Ext(one, 1), 0.0},   // far below
        {Ext(12345, 0), 0.0}, // extended denormal
        {Ext(one, 0x8000 | 0x3FFF), -1.0},
        {Ext(0x4000000000000000, 0x4000), 1.0}, // unnormal: 0.5 x 2^1
    };
    for (const auto& c : cases)
        EXPECT_EQ(UValueStream::ExtendedToDouble(c.ext.data()), c.expected) << c.expected;
}

TEST(UValueStream, ReaderAcceptsTheReadOnlyTags) {
    double d = -2.75;
    uint64_t bits;
    // Copies the double's bit pattern into an integer, so the shifts below give little-endian
    // bytes on any host.
    std::memcpy(&bits, &d, 8);
    Bytes doubleBytes{21};
    for (int i = 0; i < 8; ++i)
        doubleBytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    Bytes int64Bytes{19, 0, 0, 0, 0, 1, 0, 0, 0}; // 2^32
    Bytes minus1{19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // UTF-16: a, ä, €, U+1F600 as a pair, then an unpaired low surrogate.
    Bytes wide{18, 6, 0, 0, 0, 'a', 0, 0xE4, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC};
    // The length in the wide string counts 16-bit units, so the surrogate pair takes two of its
    // six. The unpaired surrogate must come out as the replacement character, EF BF BD in UTF-8.
    std::istringstream in(AsString(Cat({doubleBytes, int64Bytes, minus1, wide})));
    // Five bytes are fewer than any of these values takes, so each one crosses a refill.
    TReader r(in, 5);
    EXPECT_EQ(r.ReadFloat(), -2.75);
    EXPECT_EQ(r.ReadFloat(), 4294967296.0);
    EXPECT_EQ(r.ReadFloat(), -1.0);
    EXPECT_EQ(r.ReadString(), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(UValueStream, ReadBooleanTakesAnyTagAndOnlyTheTag) {
    // Five bytes make five booleans, because no data follows the tag. Tag 9 is true, and the other
    // tags here read as false instead of failing.
    std::istringstream in(AsString({2, 9, 8, 9, 6}));
    TReader r(in, 10240);
    EXPECT_FALSE(r.ReadBoolean()); // tag 2
    EXPECT_TRUE(r.ReadBoolean());  // its "value" byte was a 9
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_THROW(r.ReadBoolean(), EError);
}

TEST(UValueStream, WrongTagsAreInvalidPropertyValues) {
    const std::string invalid = "Invalid property value";
    const Bytes str = {6, 2, 'a', 'b'};
    EXPECT_EQ(FailureOf(str, [](TReader& r) { r.ReadInteger(); }), invalid);
    EXPECT_EQ(FailureOf(str, [](TReader& r) { r.ReadFloat(); }), invalid);
    EXPECT_EQ(FailureOf(str, [](TReader& r) { r.ReadChar(); }), invalid);
    // An empty string holds no character, just as the two-character one above holds too many.
    EXPECT_EQ(FailureOf({6, 0}, [](TReader& r) { r.ReadChar(); }), invalid);
    EXPECT_EQ(FailureOf({20, 2, 0, 0, 0, 0xE2, 0x82}, [](TReader& r) { r.ReadChar(); }), invalid);
    EXPECT_EQ(FailureOf({2, 1}, [](TReader& r) { r.ReadString(); }), invalid);
    // The data is exactly 1.0, yet a float tag is refused for an integer even when the value is
    // whole.
    EXPECT_EQ(FailureOf({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, [](TReader& r) { r.ReadInteger(); }),
              invalid);
    EXPECT_EQ(FailureOf({9}, [](TReader& r) { r.ReadFloat(); }), invalid);
    // Ten zero bytes follow the tag, so the failure comes from the tag and not from the data
    // running out.
    for (uint8_t tag : {0, 1, 7, 10, 11, 13, 17, 22, 255}) {
        EXPECT_EQ(FailureOf({tag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](TReader& r) { r.ReadInteger(); }),
                  invalid);
        EXPECT_EQ(FailureOf({tag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](TReader& r) { r.ReadString(); }),
                  invalid);
        EXPECT_EQ(FailureOf({tag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](TReader& r) { r.ReadFloat(); }), invalid);
    }
}

TEST(UValueStream, RunningOutOfDataIsAStreamReadError) {
    const std::string readError = "Stream read error";
    // The data stops at different points: before the tag, before the length, or inside the value.
    // Raw reads carry no tag and must fail in the same way when they ask for more than is left.
    struct Case {
        const char* what;
        Bytes data;
        std::function<void(TReader&)> read;
    } cases[] = {
        {"empty", {}, [](TReader& r) { r.ReadInteger(); }},
        {"half an int16", {3, 0x38}, [](TReader& r) { r.ReadInteger(); }},
        {"short int32", {4, 1, 2, 3}, [](TReader& r) { r.ReadInteger(); }},
        {"short extended", {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF}, [](TReader& r) { r.ReadFloat(); }},
        {"short double", {21, 0, 0, 0}, [](TReader& r) { r.ReadFloat(); }},
        {"short string", {6, 5, 'a', 'b'}, [](TReader& r) { r.ReadString(); }},
        {"no string length", {6}, [](TReader& r) { r.ReadString(); }},
        // Lengths that claim far more than the data holds: no allocation of the claimed size.
        {"huge long string", {12, 0xF0, 0xFF, 0xFF, 0xFF, 'a'}, [](TReader& r) { r.ReadString(); }},
        {"huge utf-8 string", {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3}, [](TReader& r) { r.ReadString(); }},
        {"huge wide string", {18, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, [](TReader& r) { r.ReadString(); }},
        {"raw block", {1, 2, 3}, [](TReader& r) { r.ReadBytes(0x7FFFFFFF); }},
        {"raw read",
         {1, 2, 3},
         [](TReader& r) {
             uint8_t b[4];
             r.Read(b, 4);
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.data, c.read), readError) << c.what;
}

TEST(UValueStream, BufferingKeepsTheByteSequence) {
    auto fill = [](TWriter& w) {
        // The string lengths run from 0 to 595, so the text alone exceeds 25000 bytes and even the
        // largest buffer is passed on several times. Dividing by 8 is exact in binary, which
        // allows the floats to be compared for equality.
        for (int i = -300; i < 300; i += 7) {
            w.WriteInteger(i * 1000);
            w.WriteString(std::string(static_cast<size_t>(i + 300), 'q'));
            w.WriteFloat(i / 8.0);
            w.WriteBoolean(i % 2 == 0);
            const uint8_t raw[3] = {static_cast<uint8_t>(i), 0xAB, 0xCD};
            // Written without a tag or length, so the reader has to know that three bytes come
            // next.
            w.Write(raw, 3);
        }
    };
    const Bytes reference = Written(fill, 10240);
    // With one or three bytes, nearly every value is split over several flushes, and the output
    // must not show it.
    for (size_t size : {1, 3, 64, 10240})
        EXPECT_EQ(Written(fill, size), reference) << size;
    for (size_t size : {1, 7, 10240}) {
        std::istringstream in(AsString(reference));
        TReader r(in, size);
        for (int i = -300; i < 300; i += 7) {
            ASSERT_EQ(r.ReadInteger(), i * 1000);
            ASSERT_EQ(r.ReadString(), std::string(static_cast<size_t>(i + 300), 'q'));
            ASSERT_EQ(r.ReadFloat(), i / 8.0);
            ASSERT_EQ(r.ReadBoolean(), i % 2 == 0);
            EXPECT_EQ(r.ReadBytes(3), (Bytes{static_cast<uint8_t>(i), 0xAB, 0xCD}));
        }
        // Also proves that the reads consumed exactly what was written.
        EXPECT_THROW(r.ReadBoolean(), EError) << "nothing after the last value";
    }
}

TEST(UValueStream, WriterHoldsBytesUntilFullOrFlushed) {
    std::ostringstream out;
    TWriter w(out, 8);
    w.WriteInteger(70000); // 5 bytes
    EXPECT_EQ(out.str().size(), 0u);
    // The first 8 of the 10 bytes go out, which cuts this value in two. Its last 2 bytes wait for
    // the flush.
    w.WriteInteger(70000); // 10: one full buffer passed on
    EXPECT_EQ(out.str().size(), 8u);
    w.FlushBuffer();
    EXPECT_EQ(out.str().size(), 10u);
}

TEST(UValueStream, StreamThatRefusesBytesFails) {
    // A stream without a buffer starts out in a bad state, so it takes no bytes.
    std::ostream refusing(nullptr);
    TWriter w(refusing, 4);
    w.WriteInteger(1);
    try {
        w.WriteString("abcdef");
        // The text overflows the 4-byte buffer and may already fail in WriteString. The flush
        // makes sure the stream is tried in any case.
        w.FlushBuffer();
        FAIL() << "no failure";
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

TEST(UValueStream, WriterFreedOverAThrowingStreamDoesNotEndTheProgram) {
    // A stream with its exceptions on raises its own failure; the writer's
    // final flush in its destructor must swallow that too.
    struct : std::streambuf {
    } full; // takes no byte
    std::ostream refusing(&full);
    // From here on the stream throws std::ios_base::failure itself when a write fails, and the
    // explicit flush below lets that type through unchanged.
    refusing.exceptions(std::ios::badbit | std::ios::failbit);
    // The writer is destroyed while the runtime_error is on its way out. If its destructor threw
    // as well, std::terminate would end the whole test program, so catching the runtime_error here
    // shows that it did not.
    EXPECT_THROW(
        {
            TWriter w(refusing, 64);
            w.WriteString("held in the buffer");
            EXPECT_THROW(w.FlushBuffer(), std::ios_base::failure);
            w.WriteString("held again, flushed by the destructor");
            throw std::runtime_error("leaving the scope");
        },
        std::runtime_error);
}
