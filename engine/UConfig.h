#pragma once
// The configuration document: its typed element classes, reading attributes by
// name, and the loading of "Config.xml" / "Tolvane.cfg" into the global Config.
//
// Every element class wraps one element of the parsed document. The whole tree
// of registered tags is bound when the root is made, so every list getter and
// item getter returns an object that lives as long as the document. Reading
// never changes the document: a missing attribute reads as empty text through
// a text accessor, fails through an integer accessor, and is a null value when
// read by name.

#include "platform/Error.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The value of an attribute read by name: its text, or null when the element
// has no such attribute. The reader converts it as it needs.
class TXMLVariant {
public:
    TXMLVariant() = default; // null
    explicit TXMLVariant(std::string text) : FNull(false), FText(std::move(text)) {}
    static TXMLVariant Null() { return TXMLVariant(); }

    bool IsNull() const { return FNull; }
    // Whole number (32-bit signed); null fails with EError, other text with
    // EConvertError naming the text.
    int32_t AsInteger() const;
    // Number with a decimal comma ("0,5"); a point fails.
    double AsFloat() const;
    std::string AsString() const;
    // "1", "0", "true", "false" in any case; other text fails.
    bool AsBoolean() const;

    // Null is unequal to everything; text compares as text.
    bool operator==(const std::string& text) const { return !FNull && FText == text; }
    bool operator==(const char* text) const { return !FNull && FText == text; }
    // Null is unequal to everything; text compares as a whole number (text that
    // is no whole number fails as AsInteger does).
    bool operator==(int32_t value) const { return !FNull && AsInteger() == value; }

private:
    bool FNull = true;
    std::string FText;
};

// One element of the configuration document. The object only reads through
// its node; the document is owned by whoever holds the root.
class TXMLNode {
public:
    explicit TXMLNode(pugi::xml_node node) : FNode(node) {}
    virtual ~TXMLNode() = default;
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    // The attribute's text, or a null value when the element lacks it.
    TXMLVariant ReadAttribute(const std::string& name) const;
    bool HasAttribute(const std::string& name) const;
    // The element's tag ("" for an element that is not in the document).
    std::string NodeName() const { return FNode.name(); }
    pugi::xml_node Node() const { return FNode; }

protected:
    // Typed accessors: a missing attribute reads as empty text.
    int32_t GetIntAttribute(const char* name) const;
    std::string GetTextAttribute(const char* name) const;
    void SetIntAttribute(const char* name, int32_t value);
    void SetTextAttribute(const char* name, const std::string& value);

    pugi::xml_node FNode;
};

// The child elements of one tag, in document order.
template <class Item> class TXMLNodeCollection {
public:
    virtual ~TXMLNodeCollection() = default;
    TXMLNodeCollection(const TXMLNodeCollection&) = delete;
    TXMLNodeCollection& operator=(const TXMLNodeCollection&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Item i (from 0); outside 0..Count()-1 fails with "List index out of bounds (%d)".
    Item* Get_Item(int i) const {
        CheckIndex(i);
        return FItems[static_cast<size_t>(i)].get();
    }
    // Appends a new empty item element and returns it.
    Item* Add() { return Insert(Count()); }
    // Inserts a new empty item element before item Index (at the end when
    // Index is Count()) and returns it.
    Item* Insert(int Index) {
        if (Index != Count())
            CheckIndex(Index);
        pugi::xml_node node = Index == Count()
                                  ? FParent.append_child(FTag.c_str())
                                  : FParent.insert_child_before(FTag.c_str(), FItems[Index]->Node());
        auto it = FItems.insert(FItems.begin() + Index, FMake(node));
        return it->get();
    }
    // Removes item Index from the document and the list.
    void Delete(int Index) {
        CheckIndex(Index);
        FParent.remove_child(FItems[Index]->Node());
        FItems.erase(FItems.begin() + Index);
    }
    // Removes the given item; returns its former index, or -1.
    int Remove(Item* item) {
        for (int i = 0; i < Count(); ++i)
            if (FItems[static_cast<size_t>(i)].get() == item) {
                Delete(i);
                return i;
            }
        return -1;
    }
    void Clear() {
        while (Count() > 0)
            Delete(Count() - 1);
    }

protected:
    TXMLNodeCollection() = default;
    void CheckIndex(int i) const;
    template <class Concrete> void Collect(pugi::xml_node parent, const char* tag) {
        FParent = parent;
        FTag = tag;
        FMake = [](pugi::xml_node node) -> std::unique_ptr<Item> { return std::make_unique<Concrete>(node); };
        for (pugi::xml_node child : parent.children(tag))
            FItems.push_back(FMake(child));
    }
    std::vector<std::unique_ptr<Item>> FItems;

private:
    pugi::xml_node FParent;
    std::string FTag;
    std::unique_ptr<Item> (*FMake)(pugi::xml_node) = nullptr;
};

namespace UConfig {
[[noreturn]] void RaiseIndexError(int i);
// Whole 32-bit number from text (leading blanks, optional sign, digits);
// anything else fails with EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& s);
} // namespace UConfig

template <class Item> void TXMLNodeCollection<Item>::CheckIndex(int i) const {
    if (i < 0 || i >= Count())
        UConfig::RaiseIndexError(i);
}

#define TOLVANE_XML_INT(Name)                                                                                \
    int32_t Get_##Name() const {                                                                             \
        return GetIntAttribute(#Name);                                                                       \
    }                                                                                                        \
    void Set_##Name(int32_t value) {                                                                         \
        SetIntAttribute(#Name, value);                                                                       \
    }
#define TOLVANE_XML_TEXT(Name)                                                                               \
    std::string Get_##Name() const {                                                                         \
        return GetTextAttribute(#Name);                                                                      \
    }                                                                                                        \
    void Set_##Name(const std::string& value) {                                                              \
        SetTextAttribute(#Name, value);                                                                      \
    }

// Declares an element interface class IXML<Kind>Type (whose body follows) and,
// after it, TOLVANE_XML_CONCRETE declares the concrete TXML<Kind>Type.
#define TOLVANE_XML_CONCRETE(Kind)                                                                           \
    class TXML##Kind##Type final : public IXML##Kind##Type {                                                 \
    public:                                                                                                  \
        explicit TXML##Kind##Type(pugi::xml_node node) : IXML##Kind##Type(node) {}                           \
    };
#define TOLVANE_XML_LIST(Kind)                                                                               \
    class IXML##Kind##TypeList : public TXMLNodeCollection<IXML##Kind##Type> {                               \
    protected:                                                                                               \
        IXML##Kind##TypeList(pugi::xml_node parent);                                                         \
    };                                                                                                       \
    class TXML##Kind##TypeList final : public IXML##Kind##TypeList {                                         \
    public:                                                                                                  \
        explicit TXML##Kind##TypeList(pugi::xml_node parent) : IXML##Kind##TypeList(parent) {}               \
    };

// --- leaf elements ---------------------------------------------------------------

class IXMLSoundType : public TXMLNode {
public:
    TOLVANE_XML_TEXT(Src)
    TOLVANE_XML_TEXT(Vol)
    TOLVANE_XML_TEXT(Ka)
    TOLVANE_XML_TEXT(Kb)
    TOLVANE_XML_INT(IsMusic)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Sound)
TOLVANE_XML_LIST(Sound)

class IXMLBlinkType : public TXMLNode {
public:
    TOLVANE_XML_TEXT(Place)
    TOLVANE_XML_INT(X)
    TOLVANE_XML_INT(Y)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Blink)
TOLVANE_XML_LIST(Blink)

class IXMLHighScoreType : public TXMLNode {
public:
    TOLVANE_XML_TEXT(Player)
    TOLVANE_XML_INT(Score)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(HighScore)
TOLVANE_XML_LIST(HighScore)

class IXMLBackgroundAnimationType : public TXMLNode {
public:
    TOLVANE_XML_TEXT(Engine)
    TOLVANE_XML_INT(X)
    TOLVANE_XML_INT(Y)
    TOLVANE_XML_TEXT(Src)
    TOLVANE_XML_INT(Mask)
    TOLVANE_XML_INT(Alpha)
    TOLVANE_XML_INT(FPS)
    TOLVANE_XML_INT(MinPeriod)
    TOLVANE_XML_INT(MaxPeriod)
    TOLVANE_XML_INT(DX)
    TOLVANE_XML_INT(DY)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(BackgroundAnimation)
TOLVANE_XML_LIST(BackgroundAnimation)

class IXMLSmallWorkerType : public TXMLNode {
public:
    TOLVANE_XML_INT(Phase)
    TOLVANE_XML_INT(X)
    TOLVANE_XML_INT(Y)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(SmallWorker)
TOLVANE_XML_LIST(SmallWorker)

class IXMLElementType : public TXMLNode {
public:
    TOLVANE_XML_INT(SpriteIndex)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Element)
TOLVANE_XML_LIST(Element)

class IXMLBlockType : public TXMLNode {
public:
    TOLVANE_XML_INT(SpriteIndex)
    TOLVANE_XML_INT(LowerBound)
    TOLVANE_XML_INT(UpperBound)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Block)
TOLVANE_XML_LIST(Block)

class IXMLWorkerType : public TXMLNode {
public:
    TOLVANE_XML_INT(Bricks)
    TOLVANE_XML_INT(LeavingTime)
protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Worker)
TOLVANE_XML_LIST(Worker)

// The level map of a sub-level. A sub-level without a "Field" child gives an
// empty one (no attributes, empty text) that is not part of the document.
class IXMLFieldType : public TXMLNode {
public:
    TOLVANE_XML_INT(SolidCellsByDefault)
    // The text of every text and CDATA node below the element, in document order.
    std::string Text() const;

protected:
    using TXMLNode::TXMLNode;
};
TOLVANE_XML_CONCRETE(Field)

// --- sub-levels, passes, levels --------------------------------------------------

class IXMLSubLevelType : public TXMLNode {
public:
    TOLVANE_XML_INT(ConstructionPhaseBricks)
    TOLVANE_XML_INT(TimeLimit)
    IXMLElementTypeList* Get_Element() const { return FElement.get(); }
    IXMLBlockTypeList* Get_Block() const { return FBlock.get(); }
    IXMLWorkerTypeList* Get_Worker() const { return FWorker.get(); }
    IXMLFieldType* Get_Field() const { return FField.get(); }

protected:
    explicit IXMLSubLevelType(pugi::xml_node node);

private:
    std::unique_ptr<TXMLElementTypeList> FElement;
    std::unique_ptr<TXMLBlockTypeList> FBlock;
    std::unique_ptr<TXMLWorkerTypeList> FWorker;
    std::unique_ptr<TXMLFieldType> FField;
};
TOLVANE_XML_CONCRETE(SubLevel)

// A "Pass" element is itself the list of its "SubLevel" children.
class IXMLPassType : public TXMLNode {
public:
    int Count() const { return FSubLevels.Count(); }
    IXMLSubLevelType* Get_SubLevel(int i) const { return FSubLevels.Get_Item(i); }
    IXMLSubLevelType* Get_Item(int i) const { return FSubLevels.Get_Item(i); }
    IXMLSubLevelType* Add() { return FSubLevels.Add(); }
    IXMLSubLevelType* Insert(int Index) { return FSubLevels.Insert(Index); }

protected:
    explicit IXMLPassType(pugi::xml_node node);

private:
    struct TSubLevels : TXMLNodeCollection<IXMLSubLevelType> {
        explicit TSubLevels(pugi::xml_node parent);
    };
    TSubLevels FSubLevels;
};
TOLVANE_XML_CONCRETE(Pass)
TOLVANE_XML_LIST(Pass)

class IXMLLevelType : public TXMLNode {
public:
    TOLVANE_XML_TEXT(Title)
    TOLVANE_XML_TEXT(Track)
    TOLVANE_XML_INT(ConstructionX)
    TOLVANE_XML_INT(ConstructionY)
    IXMLBackgroundAnimationTypeList* Get_BackgroundAnimation() const { return FBackgroundAnimation.get(); }
    IXMLSmallWorkerTypeList* Get_SmallWorker() const { return FSmallWorker.get(); }
    IXMLPassTypeList* Get_Pass() const { return FPass.get(); }

protected:
    explicit IXMLLevelType(pugi::xml_node node);

private:
    std::unique_ptr<TXMLBackgroundAnimationTypeList> FBackgroundAnimation;
    std::unique_ptr<TXMLSmallWorkerTypeList> FSmallWorker;
    std::unique_ptr<TXMLPassTypeList> FPass;
};
TOLVANE_XML_CONCRETE(Level)
TOLVANE_XML_LIST(Level)

// --- the root "Tolvane" ----------------------------------------------------------

class IXMLTolvaneType : public TXMLNode {
public:
    TOLVANE_XML_INT(InitialLevel)
    TOLVANE_XML_INT(InitialSubLevel)
    TOLVANE_XML_INT(InitialLifeCount)
    TOLVANE_XML_INT(MaxLevelCount)
    TOLVANE_XML_INT(PointsForLife)
    TOLVANE_XML_INT(MaxLifeCount)
    TOLVANE_XML_INT(SoundsEnabled)
    TOLVANE_XML_TEXT(CheatCode)
    TOLVANE_XML_INT(ParticleMinVel)
    TOLVANE_XML_INT(ParticleMaxVel)
    TOLVANE_XML_INT(ParticleMinAcc)
    TOLVANE_XML_INT(ParticleMaxAcc)
    TOLVANE_XML_INT(ParticleGravityAcc)
    TOLVANE_XML_TEXT(ParticleMinTime)
    TOLVANE_XML_TEXT(ParticleMaxTime)
    TOLVANE_XML_INT(SuperBonusAppearance)
    TOLVANE_XML_INT(SuperBonusEraseElements)
    TOLVANE_XML_INT(PointsForCombinationOfThree)
    TOLVANE_XML_INT(PointsForCombinationOfFour)
    TOLVANE_XML_INT(PointsForCombinationOfFive)
    TOLVANE_XML_INT(PointsForCombinationOfSix)
    TOLVANE_XML_INT(PointsForCombinationOfSeven)
    TOLVANE_XML_INT(PointsForSpecial1)
    TOLVANE_XML_INT(PointsForSpecial2)
    TOLVANE_XML_INT(PointsForSpecial3)
    TOLVANE_XML_INT(TimeToSmoke)
    TOLVANE_XML_INT(PointsForTime)
    TOLVANE_XML_INT(PointsForWorker)
    TOLVANE_XML_TEXT(BrickRate)
    TOLVANE_XML_INT(MinBricks)
    TOLVANE_XML_INT(BrickMinLifeTime)
    TOLVANE_XML_INT(BrickMaxLifeTime)
    TOLVANE_XML_INT(MinTireTime)
    TOLVANE_XML_INT(MaxTireTime)
    TOLVANE_XML_INT(HawkerTime)
    TOLVANE_XML_INT(GirlTime)
    TOLVANE_XML_INT(MinScaryTime)
    TOLVANE_XML_INT(AdditionalScaryTime)
    TOLVANE_XML_TEXT(TimebarScaryRest)
    TOLVANE_XML_INT(Jingle1Duration)
    TOLVANE_XML_INT(Jingle2Duration)
    TOLVANE_XML_INT(BlinkMinTime)
    TOLVANE_XML_INT(BlinkMaxTime)
    TOLVANE_XML_INT(TimeToHint)
    TOLVANE_XML_TEXT(ButtonPressSound)
    TOLVANE_XML_TEXT(ButtonReleaseSound)
    TOLVANE_XML_INT(Dithering)
    TOLVANE_XML_TEXT(CollapseProb)
    IXMLSoundTypeList* Get_Sound() const { return FSound.get(); }
    IXMLBlinkTypeList* Get_Blink() const { return FBlink.get(); }
    IXMLHighScoreTypeList* Get_HighScore() const { return FHighScore.get(); }
    IXMLLevelTypeList* Get_Level() const { return FLevel.get(); }

protected:
    explicit IXMLTolvaneType(pugi::xml_node node);

private:
    std::unique_ptr<TXMLSoundTypeList> FSound;
    std::unique_ptr<TXMLBlinkTypeList> FBlink;
    std::unique_ptr<TXMLHighScoreTypeList> FHighScore;
    std::unique_ptr<TXMLLevelTypeList> FLevel;
};
TOLVANE_XML_CONCRETE(Tolvane)

#undef TOLVANE_XML_INT
#undef TOLVANE_XML_TEXT
#undef TOLVANE_XML_CONCRETE
#undef TOLVANE_XML_LIST

namespace UConfig {

// The document element of doc bound as the configuration root; fails when it
// is not "Tolvane". The result reads through doc, which must outlive it.
std::unique_ptr<TXMLTolvaneType> GetTolvane(const pugi::xml_document& doc);

// A switch read by name ("Dithering", "Force16Bit"): off only when node has
// the attribute and it reads as the whole number 0; absent, any other number
// and text that is no number all count as on.
bool SwitchIsOn(const TXMLNode& node, const std::string& name);

// Fails unless bytes are a well-formed XML document (checked by expat;
// encoding taken from a byte-order mark or the declaration) without a
// document type declaration. The message names the reason, line and column.
void CheckWellFormed(const std::string& bytes);

// Checks bytes as above and parses them into doc; fails with the parser's
// message.
void ParseDocument(pugi::xml_document& doc, const std::string& bytes);

} // namespace UConfig

namespace UUtils {

// The loaded configuration; null until LoadConfig (or SetConfigFromText).
// The document behind it is owned by this module.
extern IXMLTolvaneType* Config;

// Makes "Tolvane.cfg" anew from "Config.xml" when that exists, then reads,
// unscrambles, parses and binds "Tolvane.cfg" from the working folder.
// On failure Config keeps its previous value.
void LoadConfig();

// Combines byte p with byte (p + 1) mod 256 of the key table by exclusive or;
// its own inverse.
void ScrambleString(std::string& s);

// Parses and binds a plain XML text as the configuration (tests and tools).
void SetConfigFromText(const std::string& xml);

// Frees the configuration document; Config becomes null.
void FreeConfig();

} // namespace UUtils
