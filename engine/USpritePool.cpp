#include "engine/USpritePool.h"

#include "engine/UD3DDevice.h"
#include "engine/UGraphicsFile.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"
#include "platform/FileIO.h"
#include "platform/ZlibStream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>

using UUtils::LowerAscii;

namespace {

const char* const BundleFailed = "TSpritePool.LoadBundle failed!";

bool EndsWithNoCase(const std::string& s, const std::string& lowerTail) {
    return s.size() >= lowerTail.size() && LowerAscii(s.substr(s.size() - lowerTail.size())) == lowerTail;
}

bool Use32BitTextures() {
    TOLVANE_ASSERT_MSG(UD3DDevice::D3DDevice != nullptr, "TSpritePool: no device");
    return UD3DDevice::D3DDevice->Use32BitTextures;
}

// The names of the regular files in dir, sorted, so that the same folder
// always gives the same sequences in the same order. A missing folder has none.
std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mask file of name (32-bit pages): the file itself when its part before
// the first dot ends in "_a", else the first file named like that part + "_a."
// (any extension, any case), else none.
std::string MaskFileOf(const std::string& dir, const std::string& name,
                       const std::vector<std::string>& names) {
    const std::string base = name.substr(0, name.find('.'));
    if (EndsWithNoCase(base, "_a"))
        return dir + name;
    const std::string prefix = LowerAscii(base) + "_a.";
    for (const std::string& other : names)
        if (LowerAscii(other).starts_with(prefix))
            return dir + other;
    return {};
}

// Attaches each mask sequence of packId in list to the image sequence of the
// same pack id whose id lacks the mask's "_a".
void AttachMasks(std::vector<TSequenceEntry>& list, const std::string& packId, bool modulate) {
    for (TSequenceEntry& mask : list) {
        const std::string& id = mask.Sequence->Id;
        if (mask.PackId != packId || !EndsWithNoCase(id, "_a"))
            continue;
        const std::string imageId = LowerAscii(id.substr(0, id.size() - 2));
        for (TSequenceEntry& image : list)
            if (image.PackId == packId && image.Sequence->Id == imageId) {
                image.Sequence->ApplyMask(*mask.Sequence, modulate);
                break;
            }
    }
}

// After the last value: the data must end there.
void ExpectEnd(TReader& reader, const ZlibStream::InflateBuf& buf) {
    char extra;
    try {
        reader.Read(&extra, 1);
    } catch (const EError&) {
        if (buf.Ended())
            return; // the stream ended cleanly right after the last value
        throw;
    }
    UUtils::RaiseError(BundleFailed);
}

} // namespace

// --- TSpritePool --------------------------------------------------------------------

TSpritePool::~TSpritePool() {
    Clear();
}

TSequence* TSpritePool::FindSequenceLocked(const std::string& LowerId) const {
    for (const TSequenceEntry& e : Sequences)
        if (e.Sequence->Id == LowerId)
            return e.Sequence.get();
    return nullptr;
}

TSequence* TSpritePool::FindSequence(const std::string& Id) const {
    const std::string lower = LowerAscii(Id);
    UUtils::GlobalLockGuard guard;
    return FindSequenceLocked(lower);
}

TSequence* TSpritePool::GetSequence(const std::string& Id) const {
    TSequence* s = FindSequence(Id);
    if (!s)
        UUtils::RaiseError("Sequence '" + Id + "' not loaded");
    return s;
}

void TSpritePool::ProcessFolder(const std::string& Folder, const std::string& PackId, bool SystemMemory) {
    UUtils::ConsoleLog("processing folder: " + Folder);
    std::string folder = Folder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    const std::string dir = "graphics/" + folder;
    const std::vector<std::string> names = ListFiles(dir);
    const bool use32 = Use32BitTextures();
    for (const char* ext : {".png", ".gif", ".jpg"})
        for (const std::string& name : names) {
            if (!EndsWithNoCase(name, ext))
                continue;
            if (use32 && name.find("_a.") != std::string::npos)
                continue; // a mask file, used through its image
            const std::string mask = use32 ? MaskFileOf(dir, name, names) : std::string();
            LoadSequence(dir + name, mask, SystemMemory, PackId);
        }
}

void TSpritePool::LoadSequence(const std::string& FileName, const std::string& MaskFileName,
                               bool SystemMemory, const std::string& PackId) {
    const std::string id = USpritePool::MakeSequenceId(FileName);
    if (FindSequence(id))
        return;
    const std::unique_ptr<TGraphicsFile> images = UGraphicsFile::LoadGraphicsFile(FileName);
    std::unique_ptr<TGraphicsFile> masks;
    if (!MaskFileName.empty())
        masks = UGraphicsFile::LoadGraphicsFile(MaskFileName);
    TTexturePack* pack = GetPack(PackId, SystemMemory);
    auto sequence = std::make_unique<TSequence>(*images, masks.get(), *pack);
    sequence->SetBlend(DefaultBlend);
    sequence->Id = id;
    UUtils::GlobalLockGuard guard;
    Sequences.push_back(TSequenceEntry{PackId, std::move(sequence)});
}

void TSpritePool::ApplyMasks(const std::string& PackId, bool Modulate) {
    if (Use32BitTextures())
        return; // the masks are in the texels' alpha already
    UUtils::GlobalLockGuard guard;
    AttachMasks(Sequences, PackId, Modulate);
}

TTexturePack* TSpritePool::GetPack(const std::string& PackId, bool SystemMemory) {
    UUtils::GlobalLockGuard guard;
    for (const TPackEntry& e : Packs)
        if (e.PackId == PackId) {
            if (e.Pack->GetSystemMemory() != SystemMemory)
                UUtils::RaiseError("TSpritePool.GetPack");
            return e.Pack.get();
        }
    Packs.push_back(TPackEntry{PackId, std::make_unique<TTexturePack>(SystemMemory)});
    return Packs.back().Pack.get();
}

void TSpritePool::TakePack(const std::string& PackId, std::vector<TSequenceEntry>& TakenSequences,
                           std::vector<TPackEntry>& TakenPacks) {
    USpritePool::BumpGeneration();
    const auto takeFrom = [&](auto& list, auto& taken) {
        const auto tail = std::stable_partition(list.begin(), list.end(),
                                                [&](const auto& e) { return e.PackId != PackId; });
        std::move(tail, list.end(), std::back_inserter(taken));
        list.erase(tail, list.end());
    };
    takeFrom(Sequences, TakenSequences);
    takeFrom(Packs, TakenPacks);
}

void TSpritePool::UnloadPack(const std::string& PackId) {
    // Freed once the lock is left, the sequences first: their sprites give
    // their page space back to the pack.
    std::vector<TPackEntry> packs;
    std::vector<TSequenceEntry> sequences;
    UUtils::GlobalLockGuard guard;
    TakePack(PackId, sequences, packs);
}

bool TSpritePool::LoadBundle(const std::string& PackId, bool SystemMemory) {
    const std::string fileName = USpritePool::BundleFileName(PackId);
    ZlibStream::FilePtr file(FileIO::FileExists(fileName) ? std::fopen(fileName.c_str(), "rb") : nullptr);
    if (!file)
        UUtils::RaiseError("TSpritePool.LoadBundle failed (PackId: " + PackId + ")");

    // Read into a pack and a list of our own that no frame can see, without
    // the global lock: the pool changes only once the whole bundle has been
    // read and checked. (Declared in this order so that on failure the
    // sequences go before their pack.)
    auto pack = std::make_unique<TTexturePack>(SystemMemory);
    std::vector<TSequenceEntry> loaded;
    {
        ZlibStream::InflateBuf buf(file.get(), BundleFailed);
        std::istream in(&buf);
        in.exceptions(std::ios::badbit); // failures of the decompression propagate as they are
        TReader reader(in, USpritePool::BundleBufferSize);
        if (reader.ReadString() != PackId)
            UUtils::RaiseError(BundleFailed);
        if (!reader.ReadBoolean()) {
            ExpectEnd(reader, buf);
            return true;
        }
        pack->LoadFromReader(reader);
        const int32_t n = reader.ReadInteger();
        if (n < 0)
            UUtils::RaiseError(BundleFailed);
        for (int32_t i = 0; i < n; ++i) {
            std::string entryPackId = reader.ReadString();
            if (entryPackId != PackId)
                UUtils::RaiseError(BundleFailed);
            std::unique_ptr<TSequence> sequence = TSequence::CreateFromReader(reader, *pack);
            loaded.push_back(TSequenceEntry{std::move(entryPackId), std::move(sequence)});
        }
        ExpectEnd(reader, buf);
    }
    // The stored texels are multiplied by their masks already; the masks only
    // need attaching again.
    if (!Use32BitTextures())
        AttachMasks(loaded, PackId, false);

    // Only the swap is made under the lock, so the frames drawn meanwhile
    // wait for nothing longer. What it replaces is freed once the lock is
    // left (declared before the guard): no frame can reach it any more.
    std::vector<TPackEntry> replacedPacks;
    std::vector<TSequenceEntry> replacedSequences; // freed before their pack
    UUtils::GlobalLockGuard guard;
    TakePack(PackId, replacedSequences, replacedPacks);
    Packs.push_back(TPackEntry{PackId, std::move(pack)});
    Sequences.reserve(Sequences.size() + loaded.size());
    for (TSequenceEntry& e : loaded)
        Sequences.push_back(std::move(e));
    return true;
}

void TSpritePool::SavePack(const std::string& PackId) {
    UUtils::ConsoleLog("saving pack: " + PackId);
    std::string data;
    {
        ZlibStream::DeflateBuf buf(data, USpritePool::BundleCompressionLevel, "TSpritePool.SavePack failed!");
        std::ostream out(&buf);
        out.exceptions(std::ios::badbit);
        {
            TWriter writer(out, USpritePool::BundleBufferSize);
            writer.WriteString(PackId);
            const auto pe = std::find_if(Packs.begin(), Packs.end(),
                                         [&](const TPackEntry& e) { return e.PackId == PackId; });
            writer.WriteBoolean(pe != Packs.end());
            if (pe != Packs.end()) {
                pe->Pack->SaveToWriter(writer);
                const auto count = std::count_if(Sequences.begin(), Sequences.end(),
                                                 [&](const TSequenceEntry& e) { return e.PackId == PackId; });
                writer.WriteInteger(static_cast<int32_t>(count));
                for (const TSequenceEntry& e : Sequences)
                    if (e.PackId == PackId) {
                        writer.WriteString(e.PackId);
                        e.Sequence->SaveToWriter(writer);
                    }
            }
            writer.FlushBuffer();
        }
        buf.Finish();
    }
    // A temporary file renamed over the bundle: a failed or killed build never
    // leaves a bundle that looks whole.
    FileIO::WriteFileAtomic(USpritePool::BundleFileName(PackId), data);
}

void TSpritePool::Clear() {
    UUtils::GlobalLockGuard guard;
    USpritePool::BumpGeneration();
    // The sequences first: their sprites give their page space back to the packs.
    Sequences.clear();
    Packs.clear();
}

// --- module functions -------------------------------------------------------------------

namespace USpritePool {

TSpritePool* SpritePool = nullptr;

namespace {
std::atomic<uint64_t> TheGeneration{1};
}

uint64_t Generation() {
    return TheGeneration.load();
}
void BumpGeneration() {
    TheGeneration.fetch_add(1);
}

void CreateSpritePool() {
    FreeSpritePool();
    SpritePool = new TSpritePool();
}

void FreeSpritePool() {
    delete SpritePool;
    SpritePool = nullptr;
}

std::string MakeSequenceId(const std::string& Path) {
    std::string id = LowerAscii(UUtils::PathBelowFolder(Path, "graphics"));
    const size_t dot = id.find('.');
    if (dot != std::string::npos)
        id.erase(dot);
    return id;
}

std::string BundleFileName(const std::string& PackId) {
    return UUtils::GetDataFolder() + PackId + "." + (Use32BitTextures() ? "32" : "16") + ".pak";
}

} // namespace USpritePool
