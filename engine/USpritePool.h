#pragma once
// The registry of every loaded image. The pool keeps the sequences by id, each
// tagged with the id of the bundle it belongs to (its pack id), and one
// texture pack per pack id. It fills itself from image folders below
// "graphics/" (one sequence per file, mask files paired with their images) or
// from a texture bundle: a zlib-compressed cache file in the data folder that
// holds a whole pack, texels included, with its sequences.
//
// Threads: the loading thread may read a bundle while the main thread looks
// sequences up. Every change to the lists is made under the global lock, and
// so is every lookup; the main thread holds the lock around whole frames while
// the loading thread runs, so a sequence it holds stays valid for that frame.
// A bundle is read and its pages filled in a pack that no frame can see,
// without the lock; the lock is taken only to swap the loaded pack in, so the
// frames drawn meanwhile never wait for the reading.

#include "engine/USprite.h"
#include "engine/UTexturePack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TSequenceEntry {
    std::string PackId;
    std::unique_ptr<TSequence> Sequence; // owned by the pool
};

struct TPackEntry {
    std::string PackId;
    std::unique_ptr<TTexturePack> Pack; // owned by the pool
};

class TSpritePool {
public:
    // Every loaded sequence in loading order.
    std::vector<TSequenceEntry> Sequences;
    // Every texture pack in creation order; at most one per pack id (compared
    // exactly, case included).
    std::vector<TPackEntry> Packs;
    // The Blend given to every sprite of every sequence made from files.
    bool DefaultBlend = true;

    TSpritePool() = default;
    // Clear.
    ~TSpritePool();
    TSpritePool(const TSpritePool&) = delete;
    TSpritePool& operator=(const TSpritePool&) = delete;

    // The sequence with that id (any case), else "Sequence '<Id>' not loaded".
    TSequence* GetSequence(const std::string& Id) const;
    // The first sequence in list order whose id equals Id lower-cased, or null.
    TSequence* FindSequence(const std::string& Id) const;

    // Loads every *.png, then *.gif, then *.jpg file (extensions in any case,
    // files sorted by name) of "graphics/" + Folder into sequences of PackId.
    // With 32-bit pages mask files ("_a." in the name) are not loaded as
    // sequences of their own but give their image's alpha.
    void ProcessFolder(const std::string& Folder, const std::string& PackId, bool SystemMemory);
    // Makes one sequence of FileName (with the alpha of MaskFileName unless
    // that is empty), unless a sequence of its id is loaded already.
    void LoadSequence(const std::string& FileName, const std::string& MaskFileName, bool SystemMemory,
                      const std::string& PackId);
    // With 16-bit pages only: attaches each mask sequence (id ending in "_a")
    // of PackId to the image sequence of the same pack whose id lacks the
    // "_a"; with Modulate the image texels are multiplied by the mask first.
    void ApplyMasks(const std::string& PackId, bool Modulate);
    // The pack of that id, created on first use. Asking with the other memory
    // choice than it was made with fails with "TSpritePool.GetPack".
    TTexturePack* GetPack(const std::string& PackId, bool SystemMemory);
    // Frees the sequences of that pack id, then its pack.
    void UnloadPack(const std::string& PackId);

    // Reads the bundle of PackId (see BundleFileName). The bundle is read and
    // checked whole before it replaces what the pool held of that pack id, so
    // a failure ("TSpritePool.LoadBundle failed (PackId: <id>)" for a missing
    // file, "TSpritePool.LoadBundle failed!" for another pack id, a damaged or
    // truncated file, or the value reader's own failure) leaves the pool as it
    // was. Returns true.
    bool LoadBundle(const std::string& PackId, bool SystemMemory);
    // Writes the bundle of PackId: a temporary file renamed over the bundle
    // once it is complete.
    void SavePack(const std::string& PackId);

    // Frees every sequence, then every pack.
    void Clear();

private:
    TSequence* FindSequenceLocked(const std::string& LowerId) const;
    // Moves the entries of PackId out of both lists (the others keep their
    // order) and raises the generation. The caller holds the global lock and
    // frees what it took, the sequences before their pack.
    void TakePack(const std::string& PackId, std::vector<TSequenceEntry>& TakenSequences,
                  std::vector<TPackEntry>& TakenPacks);
};

namespace USpritePool {

// The one pool of the program; null before CreateSpritePool and after FreeSpritePool.
extern TSpritePool* SpritePool;

void CreateSpritePool();
void FreeSpritePool();

// Raised (under the global lock) whenever any pool frees sequences, so that
// a holder of a sequence pointer can tell cheaply whether it may still be alive.
uint64_t Generation();
void BumpGeneration();

// The id of an image file: its path below "graphics/" (UUtils::PathBelowFolder)
// lower-cased (ASCII letters), cut before its first "."
// (graphics/ui/MapScreen/Arrow.4.png gives ui/mapscreen/arrow, and so does
// /home/me/my.games/graphics/ui/MapScreen/Arrow.4.png).
std::string MakeSequenceId(const std::string& Path);

// GetDataFolder() + PackId + "." + depth + ".pak", depth 32 with 32-bit texture
// pages, else 16.
std::string BundleFileName(const std::string& PackId);

// The compression level of the bundles (the fastest).
inline constexpr int BundleCompressionLevel = 1;
// The value buffers of the bundle reader and writer.
inline constexpr size_t BundleBufferSize = 10240;

} // namespace USpritePool
