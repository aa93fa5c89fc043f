/*
 * Packs sample bytes with DeflateBuf, unpacks them with InflateBuf and checks both the bytes and
 * the way failures are reported. DeflateAll packs into a string, WriteFile stores it in a
 * temporary folder, and InflateFile reads it back through an istream and returns the failure text
 * or a fixed "no failure" text. One test compares the round trip with zlib's own uncompress; the
 * other feeds in damaged streams.
 */
#include "platform/ZlibStream.h"

#include "platform/Error.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

namespace {

// Bytes that compress a little but not to nothing.
std::string Sample(size_t n) {
    std::string s(n, '\0');
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on every run.
        seed = seed * 1664525u + 1013904223u;
        // In each block of 64 bytes the first 32 keep just the top three bits, values 0 to 7, and
        // pack well; the other 32 take the top eight bits and hardly pack.
        s[i] = static_cast<char>(i % 64 < 32 ? seed >> 29 : seed >> 24);
    }
    return s;
}

std::string DeflateAll(const std::string& plain, int level) {
    std::string out = "kept"; // the stream is appended
    {
        ZlibStream::DeflateBuf buf(out, level, "deflate failed");
        std::ostream os(&buf);
        // One byte, then pieces of growing size, as the value writer hands them on.
        os.put(plain[0]);
        // The pieces are 1, 4, 13, 40 bytes and so on; min cuts the last one at the end of the
        // text.
        for (size_t at = 1, piece = 1; at < plain.size(); at += piece, piece = piece * 3 + 1)
            os.write(plain.data() + at, static_cast<std::streamsize>(std::min(piece, plain.size() - at)));
        buf.Finish();
    }
    EXPECT_EQ(out.substr(0, 4), "kept");
    return out.substr(4);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    ZlibStream::FilePtr f(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
}

// Inflates the file's content whole; the message of the failure, if any.
std::string InflateFile(const std::string& path, std::string& plain, bool& ended) {
    ZlibStream::FilePtr file(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(file);
    ZlibStream::InflateBuf buf(file.get(), "inflate failed");
    std::istream is(&buf);
    // Without badbit in the mask, istream would swallow an exception thrown by the buffer and the
    // catch below would never see it.
    is.exceptions(std::ios::badbit);
    plain.clear();
    try {
        char small[3];
        is.read(small, 3); // through the buffer
        plain.append(small, static_cast<size_t>(is.gcount()));
        std::string big(200000, '\0');
        // A short last read sets the fail state but still has bytes, hence the gcount test. After
        // the first 3 of 1048576 bytes come five full reads, one of 48573, then one of 0 that ends
        // the loop.
        while (is.read(big.data(), static_cast<std::streamsize>(big.size())) || is.gcount() > 0)
            plain.append(big.data(), static_cast<size_t>(is.gcount())); // straight into the caller's buffer
    } catch (const EError& e) {
        ended = buf.Ended();
        return e.what();
    }
    ended = buf.Ended();
    return "(no failure)";
}

TEST(ZlibStream, DeflatedBytesAreAZlibStreamThatInflatesBack) {
    TempDir dir;
    const std::string plain = Sample(1 << 20);
    const std::string packed = DeflateAll(plain, 1);
    // Two header bytes and four checksum bytes are the least around the packed data.
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x01); // the fastest level
    // zlib itself reads it back.
    std::string check(plain.size(), '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    uLongf size = static_cast<uLongf>(check.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(size, plain.size());
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of bytes.
    EXPECT_TRUE(check == plain);

    WriteFile(dir / "z", packed);
    std::string back;
    bool ended = false;
    EXPECT_EQ(InflateFile(dir / "z", back, ended), "(no failure)");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(back == plain);
}

TEST(ZlibStream, DamagedOrTruncatedStreamsAndTrailingBytesFail) {
    TempDir dir;
    const std::string plain = Sample(100000);
    const std::string good = DeflateAll(plain, 1);
    std::string badChecksum = good;
    // The last byte belongs to the checksum, so the data itself still inflates and just the final
    // comparison can fail.
    badChecksum.back() ^= 1;
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    const struct {
        const char* what;
        std::string bytes;
        bool ended; // the stream was read whole before the failure
    } cases[] = {
        {"empty", "", false},
        {"header only", good.substr(0, 2), false},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"checksum cut", good.substr(0, good.size() - 1), false},
        {"checksum wrong", badChecksum, false},
        {"altered", flipped, false},
        {"a byte after the stream", good + "x", true},
        {"not zlib", std::string(100, 'x'), false},
    };
    for (const auto& c : cases) {
        // Opening with "wb" empties the file, so nothing of a longer earlier case is left behind a
        // shorter one.
        WriteFile(dir / "z", c.bytes);
        std::string back;
        bool ended = false;
        EXPECT_EQ(InflateFile(dir / "z", back, ended), "inflate failed") << c.what;
        EXPECT_EQ(ended, c.ended) << c.what;
    }
}

} // namespace
