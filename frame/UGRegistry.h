#pragma once
// The game's access to its key in the per-user key store: the key named by
// the configuration's "RegKey", opened (and created when missing) for one
// access and released at once.

#include "platform/KeyStore.h"

#include <cstdint>
#include <memory>
#include <string>

class TGRegistry {
public:
    // Opens the key of "RegKey"; "TGRegistry.Create failed" when it cannot be
    // opened or created.
    TGRegistry();
    // The same below another store folder (tests).
    explicit TGRegistry(const std::string& Root);

    // The value when it exists and is an integer, else Default.
    int32_t ReadInteger(const std::string& Name, int32_t Default) const;
    // S := the value's bytes when it exists and is a byte block; else S stays.
    void ReadBinary(const std::string& Name, std::string& S) const;
    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteBinary(const std::string& Name, const std::string& S);
    void DeleteValue(const std::string& Name);

    const std::string& Folder() const { return FKey->Folder(); }

    // Where the store lives; tests point it at a scratch folder ("" restores
    // the default).
    static void SetRootForTests(const std::string& Root);

private:
    std::unique_ptr<TKeyStore> FKey;
};
