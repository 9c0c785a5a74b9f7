// Select all, clear and invert over the scene's selection words.

#include "kelvor3/app/logic.hpp"

#include "kelvor3/app/selection_bits.hpp"

namespace kelvor3 {

namespace {

// Clears the bits of the last word at and above the object count.
void clear_tail(std::vector<std::uint32_t>& words, std::uint32_t object_count)
{
    const std::uint32_t used = object_count % 32u;
    if (used != 0 && !words.empty())
        words.back() &= (1u << used) - 1u;
}

}  // namespace

void logic::select_all()
{
    for (std::uint32_t& word : scene.selection)
        word = ~0u;
    clear_tail(scene.selection, scene.object_count);
    scene.update_selection();
}

void logic::clear_selection()
{
    selection_bits::reset(scene.selection);
    scene.update_selection();
}

void logic::invert_selection()
{
    for (std::uint32_t& word : scene.selection)
        word = ~word;
    clear_tail(scene.selection, scene.object_count);
    scene.update_selection();
}

}  // namespace kelvor3
