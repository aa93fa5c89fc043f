/*
 * Wraps a TKeyStore key as a small typed store: the constructor opens the key that the
 * configuration names, and each read or write goes straight to it. A read that finds no fitting
 * value leaves the caller with its own default or its unchanged string.
 */
#include "frame/UGRegistry.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"

namespace {

std::string& RootOverride() {
    static std::string root;
    return root;
}

std::string RegKeyText() {
    if (!UUtils::Config || !UUtils::Config->HasAttribute("RegKey"))
        return std::string();
    return UUtils::Config->ReadAttribute("RegKey").AsString();
}

} // namespace

void TGRegistry::SetRootForTests(const std::string& Root) {
    RootOverride() = Root;
}

// The override is consulted at each construction, so SetRootForTests affects just the objects made
// after it.
TGRegistry::TGRegistry() : TGRegistry(RootOverride().empty() ? TKeyStore::DefaultRoot() : RootOverride()) {}

TGRegistry::TGRegistry(const std::string& Root) {
    try {
        FKey = std::make_unique<TKeyStore>(Root, RegKeyText());
    } catch (const EError&) {
        // Callers see one message, whichever EError the store raised.
        UUtils::RaiseError("TGRegistry.Create failed");
    }
}

int32_t TGRegistry::ReadInteger(const std::string& Name, int32_t Default) const {
    return FKey->ReadInteger(Name).value_or(Default);
}

void TGRegistry::ReadBinary(const std::string& Name, std::string& S) const {
    if (auto bytes = FKey->ReadBinary(Name))
        S = std::move(*bytes);
}

void TGRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    FKey->WriteInteger(Name, Value);
}

void TGRegistry::WriteBinary(const std::string& Name, const std::string& S) {
    FKey->WriteBinary(Name, S);
}

void TGRegistry::DeleteValue(const std::string& Name) {
    FKey->DeleteValue(Name);
}
