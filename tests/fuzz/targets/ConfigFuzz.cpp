// The configuration document: parsed and bound as at start-up, then read the
// way the game reads it (every list, every sub-level's map text, typed and
// by-name attributes).
#include "FuzzTarget.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"

namespace {

// Runs one read and drops its EError, so a read that throws costs only itself and the ones after
// it still run. The sum keeps its old value, since the throw comes before the addition. Any other
// exception passes on to the caller.
template <class F> void Try(F&& f) {
    try {
        f();
    } catch (const EError&) {
    }
}

// Reads outside Try, such as the field's text and the list counts, are taken not to throw: an
// EError from one would leave the target.
void ReadSubLevel(const IXMLSubLevelType& sub, size_t& total) {
    Try([&] { total += static_cast<size_t>(sub.Get_TimeLimit()); });
    total += sub.Get_Field()->Text().size();
    Try([&] { total += static_cast<size_t>(sub.Get_Field()->Get_SolidCellsByDefault()); });
    // One Try per element, so a SpriteIndex that throws does not end the loop.
    for (int i = 0; i < sub.Get_Element()->Count(); ++i)
        Try([&] { total += static_cast<size_t>(sub.Get_Element()->Get_Item(i)->Get_SpriteIndex()); });
    total += static_cast<size_t>(sub.Get_Block()->Count() + sub.Get_Worker()->Count());
    Try([&] { total += sub.ReadAttribute("P0").AsString().size(); });
}

} // namespace

TOLVANE_FUZZ_TARGET(Config) {
    try {
        UUtils::SetConfigFromText(std::string(FuzzSupport::Bytes(Data, Size)));
    } catch (const EError&) {
        return 0;
    }
    // Refers to the global configuration, so reads through it have to come before FreeConfig.
    const IXMLTolvaneType& c = *UUtils::Config;
    size_t total = 0;
    Try([&] { total += static_cast<size_t>(c.Get_InitialLevel()); });
    Try([&] { total += static_cast<size_t>(c.ReadAttribute("CheatCode").AsString().size()); });
    Try([&] { total += static_cast<size_t>(c.ReadAttribute("TimeToBlink").AsFloat()); });
    Try([&] { total += c.ReadAttribute("AllocConsole").AsBoolean(); });
    total += UConfig::SwitchIsOn(c, "Dithering") + UConfig::SwitchIsOn(c, "Force16Bit");
    for (int i = 0; i < c.Get_Sound()->Count(); ++i)
        total += c.Get_Sound()->Get_Item(i)->Get_Src().size();
    for (int l = 0; l < c.Get_Level()->Count(); ++l) {
        const IXMLLevelType& level = *c.Get_Level()->Get_Item(l);
        total += level.Get_Title().size();
        for (int p = 0; p < level.Get_Pass()->Count(); ++p) {
            const IXMLPassType& pass = *level.Get_Pass()->Get_Item(p);
            for (int s = 0; s < pass.Count(); ++s)
                ReadSubLevel(*pass.Get_SubLevel(s), total);
        }
    }
    // Drops this input's document before the next is parsed; total is a plain number and outlives
    // it.
    UUtils::FreeConfig();
    return total == 1 ? 1 : 0; // keeps the reads; libFuzzer takes any value
}
