/*
 * Orders animations by a Y read once per item, swapping each cached Y with its item. Draw does not
 * sort, so call Sort first.
 */
#include "engine/UAnimationSorter.h"

#include "engine/UAnimation.h"

#include <utility>

void TAnimationSorter::Sort() {
    const size_t n = Items.size();
    Ys.resize(n);
    for (size_t i = 0; i < n; ++i)
        Ys[i] = Items[i]->GetCurrent().Y;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
            if (Ys[i] > Ys[j]) {
                std::swap(Items[i], Items[j]);
                std::swap(Ys[i], Ys[j]);
            }
}

void TAnimationSorter::Draw() {
    for (TAnimation* a : Items)
        a->Draw();
}
