#include "engine/UAnimationSorter.h"

#include "engine/UAnimation.h"

#include <utility>

void TAnimationSorter::Sort() {
    const size_t n = Items.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
            if (Items[i]->GetCurrent().Y > Items[j]->GetCurrent().Y)
                std::swap(Items[i], Items[j]);
}

void TAnimationSorter::Draw() {
    for (TAnimation* a : Items)
        a->Draw();
}
