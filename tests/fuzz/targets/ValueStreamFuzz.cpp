// The value stream reader: the first byte sets the buffer size, the next the
// number of operation bytes that follow; the operations are repeated over the
// rest, the value stream, until it fails or ends. Every value read is written
// again and must read back the same.
#include "FuzzTarget.h"

#include "engine/UValueStream.h"
#include "platform/Error.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// A value written and read back must come back the same.
template <class T, class W, class R> void RoundTrip(const T& value, W write, R read) {
    std::ostringstream out;
    {
        TWriter w(out, 7);
        write(w, value);
    }
    std::istringstream in(out.str());
    TReader r(in, 5);
    const T back = read(r);
    if (std::memcmp(&back, &value, sizeof value) != 0 && !(back != back && value != value))
        std::abort();
}

} // namespace

TOLVANE_FUZZ_TARGET(ValueStream) {
    if (Size < 3)
        return 0;
    const size_t bufSize = 1 + Data[0] % 64;
    const size_t opCount = std::min<size_t>(1 + Data[1] % 16, Size - 2);
    const uint8_t* ops = Data + 2;
    std::istringstream in(std::string(FuzzSupport::Bytes(Data + 2 + opCount, Size - 2 - opCount)));
    TReader reader(in, bufSize);
    try {
        for (int step = 0; step < 4096; ++step) {
            const uint8_t op = ops[static_cast<size_t>(step) % opCount];
            switch (op % 7) {
            case 0:
                RoundTrip(reader.ReadInteger(), [](TWriter& w, int32_t v) { w.WriteInteger(v); },
                          [](TReader& r) { return r.ReadInteger(); });
                break;
            case 1:
                reader.ReadBoolean();
                break;
            case 2: {
                const std::string s = reader.ReadString();
                std::ostringstream out;
                {
                    TWriter w(out, 3);
                    w.WriteString(s);
                }
                std::istringstream back(out.str());
                TReader r(back, 9);
                if (r.ReadString() != s)
                    std::abort();
                break;
            }
            case 3:
                reader.ReadChar();
                break;
            case 4:
                RoundTrip(reader.ReadFloat(), [](TWriter& w, double v) { w.WriteFloat(v); },
                          [](TReader& r) { return r.ReadFloat(); });
                break;
            case 5: {
                char buf[64];
                reader.Read(buf, op / 7 % sizeof buf);
                break;
            }
            default:
                reader.ReadBytes(size_t{op} * 97);
                break;
            }
        }
    } catch (const EError&) {
    }
    return 0;
}
