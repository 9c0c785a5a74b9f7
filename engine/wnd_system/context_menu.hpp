#pragma once
// A popup menu at the mouse pointer, run modally: no frame of the main window runs while it is
// open, and the choice comes back after it has closed.

#include "wnd_system/app.hpp"

#include <cstddef>
#include <functional>

namespace wnd_system {

// One entry of a popup menu: greyed entries are shown but cannot be chosen.
struct menu_item {
    bool enabled;
    const char* text;
};

namespace detail {

// Shows `items` as a popup menu at the pointer over `owner` and waits until it closes; the
// zero-based index of the chosen item, or -1 when dismissed. Throws std::runtime_error
// "Failed to create context menu" when no menu can be made (no display).
int run_popup_menu(window_handle owner, const menu_item* items, std::size_t count);

// For tests: when set, called once the menu is on screen and holds the pointer and keyboard.
extern std::function<void()> popup_menu_shown_hook;

}  // namespace detail

namespace detail {

inline void fill_menu_items(menu_item*) {}

template <class... Rest>
void fill_menu_items(menu_item* out, bool enabled, const char* text, Rest... rest)
{
    *out = {enabled, text};
    fill_menu_items(out + 1, rest...);
}

}  // namespace detail

// context_menu(owner, enabled1, text1, enabled2, text2, ...): the menu of those items at the
// pointer; returns the index of the chosen item, or -1 when the menu was dismissed.
template <class... Pairs>
int context_menu(window_handle owner, Pairs... pairs)
{
    static_assert(sizeof...(Pairs) % 2 == 0 && sizeof...(Pairs) > 0, "pairs of (enabled, text)");
    menu_item items[sizeof...(Pairs) / 2];
    detail::fill_menu_items(items, pairs...);
    return detail::run_popup_menu(owner, items, sizeof...(Pairs) / 2);
}

}  // namespace wnd_system
