/*
 * Counts down to the next firework burst, starts it with its bang at a random place, then draws
 * the bursts in the air and drops the finished ones. The widget runs this update from its
 * BeforeDraw.
 */
#include "menus/UFireWork.h"

#include "engine/UParticleExplosion.h"
#include "engine/USoundEngine.h"
#include "engine/UUtils.h"

TFireWork::TFireWork() = default;

TFireWork::~TFireWork() = default;

void TFireWork::Update() {
    if (Enabled) {
        // A count-down of exactly 0 does not burst yet; it first goes through the else branch.
        if (Countdown < 0) {
            // Without a sound engine (sounds never set up) the bursts are silent.
            if (USoundEngine::SoundEngine)
                USoundEngine::SoundEngine->GetSound("fx/firework")->Play();
            Countdown = UUtils::RandomFloat(0.2, 1.0);
            const double x = UUtils::RandomFloat(200, 600);
            const double y = UUtils::RandomFloat(100, 200);
            const uint32_t colour = FireworkColours[static_cast<size_t>(UUtils::Random(4))];
            Explosions.push_back(std::make_unique<TParticleExplosion>());
            Explosions.back()->Firework(colour, x, y);
        } else {
            UUtils::SubFrameTime(Countdown);
        }
    }
    // Outside the Enabled test, so bursts already flying play to their end after the firework is
    // switched off.
    for (const auto& e : Explosions)
        if (!e->Finished)
            e->Draw();
    // Done after the loop, since erasing inside it would invalidate the iteration.
    std::erase_if(Explosions, [](const auto& e) { return e->Finished; });
}

TGFireWork::TGFireWork() : FireWork(std::make_unique<TFireWork>()) {}

TGFireWork::~TGFireWork() {
    FireWork.reset();
}

void TGFireWork::BeforeDraw() {
    FireWork->Update();
}
