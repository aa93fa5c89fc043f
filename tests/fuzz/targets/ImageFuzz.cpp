// Picture files: PNG, GIF or JPEG (chosen by the data's signature, PNG when it
// has none of them), loaded into frames, masks and dithered as the pool does.
#include "FuzzTarget.h"

#include "engine/UGraphicsFile.h"
#include "platform/Error.h"

TOLVANE_FUZZ_TARGET(Image) {
    const std::string_view bytes = FuzzSupport::Bytes(Data, Size);
    const char* name = "fuzz.png";
    if (bytes.starts_with("GIF8"))
        name = "fuzz.gif";
    else if (bytes.starts_with("\xFF\xD8"))
        name = "fuzz.jpg";
    const std::string path = FuzzSupport::WriteScratch(name, bytes);
    try {
        const auto file = UGraphicsFile::LoadGraphicsFile(path, true);
        uint32_t sum = 0;
        for (int i = 0; i < file->GetFrameCount(); ++i) {
            for (uint32_t p : file->GetImage(i)->Pixels())
                sum += p;
            if (const TBitmap32* mask = file->GetMask(i))
                sum += static_cast<uint32_t>(mask->Width());
        }
        return sum == 1 ? 1 : 0;
    } catch (const EError&) {
        return 0;
    }
}
