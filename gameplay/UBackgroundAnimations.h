#pragma once
// The animations that enliven a level's background, one per
// "BackgroundAnimation" entry of the level: plain pictures that loop their
// frames for ever, and four engines that show their picture now and then,
// every MinPeriod to MaxPeriod seconds of unpaused play: lightning, a meteor,
// a seagull crossing the sky and a bug.
//
// An engine's next appearance waits until the last one has ended, so an
// appearance longer than the period never piles keys up.

#include "engine/UAnimation.h"

#include <string>

class IXMLBackgroundAnimationType;

// The common base of the level's background animations.
class TBgAnimation : public TAnimation {};

// The picture Folder + "Src" at ("X", "Y"), additive when "Mask" is 1, with
// opacity "Alpha", looping its frames from a random frame at "FPS" frames per
// second (a random 8..12 without "FPS"). Folder is the level folder,
// "levels/NN/".
class TSimpleBgAnimation : public TBgAnimation {
public:
    TSimpleBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node);
};

// The count-down shared by the four engines: hidden until the first
// appearance, then one appearance whenever Countdown runs out.
class TPeriodicBgAnimation : public TSimpleBgAnimation {
public:
    double MinPeriod = 0;
    double MaxPeriod = 0;
    double Countdown = 0;

    TPeriodicBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node);
    void BeforeDraw() override;

protected:
    // Appends the keys of one appearance behind the last key.
    virtual void Appear() = 0;
};

// One to three flashes of 0.1..0.2 s with dark pauses of 0.2..0.5 s.
class TLightningBgAnimation : public TPeriodicBgAnimation {
public:
    using TPeriodicBgAnimation::TPeriodicBgAnimation;

protected:
    void Appear() override;
};

// Its frames played once at a random place within (SpreadX, SpreadY) of its
// position.
class TMeteorBgAnimation : public TPeriodicBgAnimation {
public:
    double BaseX = 0;
    double BaseY = 0;
    double SpreadX = 0;
    double SpreadY = 0;

    TMeteorBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node);

protected:
    void Appear() override;
};

// Flies across the screen in 20 s, from x -100 to 900 or back, at a height
// within SpreadY of BaseY.
class TSeagullBgAnimation : public TPeriodicBgAnimation {
public:
    double BaseY = 0;
    double SpreadY = 0;

    TSeagullBgAnimation(const std::string& Folder, IXMLBackgroundAnimationType* Node);

protected:
    void Appear() override;
};

// Its frames played once where it stands.
class TBugBgAnimation : public TPeriodicBgAnimation {
public:
    using TPeriodicBgAnimation::TPeriodicBgAnimation;

protected:
    void Appear() override;
};
