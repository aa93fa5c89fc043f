/*
 * Connects zlib to C++ stream buffers. Reading pulls compressed bytes from the file through In,
 * and Produce inflates them into Out for underflow or straight into the caller's memory for
 * xsgetn. Writing passes through Deflate, which grows the target string ahead of need and counts
 * in Used how much of it is filled. Finish has to come last: until then the string carries spare
 * bytes past Used and the stream has no end.
 */
#include "platform/ZlibStream.h"

#include "platform/Error.h"

#include <algorithm>
#include <utility>

namespace ZlibStream {

namespace {
// The most zlib is given at once (its counts are 32-bit).
constexpr size_t MaxChunk = size_t{1} << 30;
} // namespace

// --- InflateBuf -----------------------------------------------------------------------

InflateBuf::InflateBuf(FILE* File, std::string FailMessage)
    : File(File), FailMessage(std::move(FailMessage)), In(64 * 1024), Out(16 * 1024) {
    if (inflateInit(&Z) != Z_OK)
        Fail();
}

InflateBuf::~InflateBuf() {
    inflateEnd(&Z);
}

void InflateBuf::Fail() const {
    throw EError(FailMessage);
}

InflateBuf::int_type InflateBuf::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const size_t n = Produce(Out.data(), Out.size());
    if (n == 0)
        return traits_type::eof();
    setg(Out.data(), Out.data(), Out.data() + n);
    return traits_type::to_int_type(Out[0]);
}

std::streamsize InflateBuf::xsgetn(char* s, std::streamsize count) {
    std::streamsize done = 0;
    // What underflow left in Out goes first, to keep the bytes in order. With 100 bytes buffered
    // and 5000 asked for, 100 are copied and 4900 inflated in place.
    const std::streamsize buffered = std::min<std::streamsize>(count, egptr() - gptr());
    if (buffered > 0) {
        std::copy(gptr(), gptr() + buffered, s);
        gbump(static_cast<int>(buffered));
        done = buffered;
    }
    while (done < count) {
        const size_t n = Produce(s + done, static_cast<size_t>(count - done));
        if (n == 0)
            break;
        done += static_cast<std::streamsize>(n);
    }
    return done;
}

// When the last data exactly fills dst, the checksum may still be unread; StreamEnd then turns
// true only in a further call, which returns 0. Ended is therefore meaningful only after reading
// on to the end.
size_t InflateBuf::Produce(char* dst, size_t n) {
    if (StreamEnd)
        return 0;
    Z.next_out = reinterpret_cast<Bytef*>(dst);
    Z.avail_out = static_cast<uInt>(std::min(n, MaxChunk));
    const uInt want = Z.avail_out;
    while (Z.avail_out > 0 && !StreamEnd) {
        if (Z.avail_in == 0) {
            const size_t got = std::fread(In.data(), 1, In.size(), File);
            if (got == 0)
                Fail(); // the file ends inside the stream
            Z.next_in = reinterpret_cast<Bytef*>(In.data());
            Z.avail_in = static_cast<uInt>(got);
        }
        const int rc = inflate(&Z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            StreamEnd = true;
            char extra;
            // Surplus bytes can sit in In already or still be in the file, so both are checked.
            if (Z.avail_in > 0 || std::fread(&extra, 1, 1, File) > 0)
                Fail();
        } else if (rc != Z_OK) {
            Fail();
        }
    }
    return want - Z.avail_out;
}

// --- DeflateBuf -----------------------------------------------------------------------

DeflateBuf::DeflateBuf(std::string& Out, int Level, std::string FailMessage)
    : Out(Out), FailMessage(std::move(FailMessage)), Used(Out.size()) {
    if (deflateInit(&Z, Level) != Z_OK)
        Fail();
}

DeflateBuf::~DeflateBuf() {
    deflateEnd(&Z);
}

void DeflateBuf::Fail() const {
    throw EError(FailMessage);
}

void DeflateBuf::Finish() {
    Deflate(nullptr, 0, Z_FINISH);
}

DeflateBuf::int_type DeflateBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    // No put area is ever set, so single characters arrive here one by one.
    const char ch = traits_type::to_char_type(c);
    Deflate(&ch, 1, Z_NO_FLUSH);
    return c;
}

std::streamsize DeflateBuf::xsputn(const char* s, std::streamsize count) {
    // Given to zlib in pieces its counts can hold.
    for (std::streamsize done = 0; done < count;) {
        const size_t n = std::min(static_cast<size_t>(count - done), MaxChunk);
        Deflate(s + done, n, Z_NO_FLUSH);
        done += static_cast<std::streamsize>(n);
    }
    return count;
}

void DeflateBuf::Deflate(const char* s, size_t n, int flush) {
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s));
    Z.avail_in = static_cast<uInt>(n);
    for (;;) {
        // An empty string grows to 256 KiB, and once that is full, to 512 KiB.
        if (Used == Out.size())
            Out.resize(std::max<size_t>(Out.size() * 2, 256 * 1024));
        Z.next_out = reinterpret_cast<Bytef*>(Out.data() + Used);
        Z.avail_out = static_cast<uInt>(std::min(Out.size() - Used, MaxChunk));
        const uInt room = Z.avail_out;
        const int rc = deflate(&Z, flush);
        Used += room - Z.avail_out;
        if (rc == Z_STREAM_END) {
            Out.resize(Used);
            return;
        }
        // Z_BUF_ERROR only means that no progress was possible, as can happen on the extra pass
        // made after input and room ran out together.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            Fail();
        // Room left over shows that zlib has no more output waiting.
        if (flush == Z_NO_FLUSH && Z.avail_in == 0 && Z.avail_out > 0)
            return;
    }
}

} // namespace ZlibStream
