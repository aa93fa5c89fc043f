#pragma once
// zlib streams (RFC 1950: header, deflate data, checksum) as stream buffers:
// one that inflates a file while it is read, one that deflates everything
// written to it into a string. Every fault raises EError with the message
// given at construction.

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace ZlibStream {

// Closes a C file when it goes out of scope.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Inflates one zlib stream from File (not owned), read from where it stands.
// Damaged or truncated data, a wrong checksum and bytes after the end of the
// stream all raise; the end of the data is reported only once the whole
// stream and its checksum have been read and checked.
class InflateBuf : public std::streambuf {
public:
    InflateBuf(FILE* File, std::string FailMessage);
    ~InflateBuf() override;
    InflateBuf(const InflateBuf&) = delete;
    InflateBuf& operator=(const InflateBuf&) = delete;

    // The stream and its checksum have been read whole.
    bool Ended() const { return StreamEnd; }

protected:
    int_type underflow() override;
    // Large reads are inflated straight into the caller's buffer.
    std::streamsize xsgetn(char* s, std::streamsize count) override;

private:
    // Inflates up to n bytes into dst; 0 only at the end of the stream.
    size_t Produce(char* dst, size_t n);
    [[noreturn]] void Fail() const;

    FILE* File;
    std::string FailMessage;
    z_stream Z{};
    std::vector<char> In;
    std::vector<char> Out;
    bool StreamEnd = false;
};

// Deflates everything written at Level into one zlib stream appended to Out.
class DeflateBuf : public std::streambuf {
public:
    DeflateBuf(std::string& Out, int Level, std::string FailMessage);
    ~DeflateBuf() override;
    DeflateBuf(const DeflateBuf&) = delete;
    DeflateBuf& operator=(const DeflateBuf&) = delete;

    // Ends the zlib stream, its checksum included.
    void Finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize count) override;

private:
    void Deflate(const char* s, size_t n, int flush);
    [[noreturn]] void Fail() const;

    std::string& Out;
    std::string FailMessage;
    size_t Used;
    z_stream Z{};
};

} // namespace ZlibStream
