#pragma once
// The per-user key store that keeps the game's settings and saved data
// between runs: a key path such as "Software\7Tolvane" becomes one folder per
// key level below $XDG_CONFIG_HOME/7Tolvane/registry/, and each value is one
// file in the key's folder that records its type (a 32-bit integer or a block
// of bytes) before the value itself.
//
// Whatever the key path or a value name holds, nothing outside the store's
// folder can be reached: both are split at '\' and '/', empty parts are
// dropped, and every part is written as a file name that cannot climb ("."
// and ".." are escaped, like '%' itself). Every write goes through the
// crash-safe write, so a crash never leaves a torn value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TKeyStore {
public:
    // The store's folder: $XDG_CONFIG_HOME/7Tolvane/registry ("" when no
    // configuration folder can be found).
    static std::string DefaultRoot();

    // Opens the key KeyPath below Root, creating its folders (mode 0700) when
    // missing. Fails with EInOutError when a folder cannot be made.
    TKeyStore(const std::string& Root, const std::string& KeyPath);
    // The same below DefaultRoot(); fails when there is none.
    explicit TKeyStore(const std::string& KeyPath);

    // The key's folder.
    const std::string& Folder() const { return FFolder; }

    // The value when it exists with that type; a missing value, one of the
    // other type or a damaged file read as absent.
    std::optional<int32_t> ReadInteger(const std::string& Name) const;
    std::optional<std::string> ReadBinary(const std::string& Name) const;

    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteBinary(const std::string& Name, std::string_view Bytes);
    // Removes the value; a missing one is no fault.
    void DeleteValue(const std::string& Name);

    // The file name a key part or value name is stored under.
    static std::string EncodePart(std::string_view Part);

private:
    std::string ValuePath(const std::string& Name) const;
    std::optional<std::string> ReadFile(const std::string& Name) const;

    std::string FFolder;
};
