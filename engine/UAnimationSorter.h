#pragma once
// Draws a set of animations in the order of their current Y, so that figures
// lower on the screen cover those above them.

#include <vector>

class TAnimation;

class TAnimationSorter {
public:
    // Not owned.
    std::vector<TAnimation*> Items;

    void Add(TAnimation* A) { Items.push_back(A); }
    // For every i and every j from i on: items i and j change places when the
    // current Y of i is greater than that of j. Not a stable sort: items of
    // equal Y can change order through exchanges with a third item. Each
    // item's current state is computed once.
    void Sort();
    // Draws every item in array order.
    void Draw();

private:
    // The current Y of each item while sorting; kept between sorts.
    std::vector<double> Ys;
};
