#pragma once
// Large arrays filled once while loading a model. Fresh memory is slow to touch the first time
// (every page is zeroed and mapped on its first fault): where the system offers huge pages on
// request, asking for them makes that a few hundred faults instead of a hundred thousand.

#include <cstddef>
#include <vector>

namespace utils {

// Asks for huge pages behind the whole huge pages inside [data, data + bytes), for the parts not
// touched yet. Only advice: does nothing for small ranges or where the system declines.
void prefer_huge_pages(const void* data, std::size_t bytes);

// v.reserve(count), then prefer_huge_pages over the whole capacity.
template <class T, class A>
void reserve_large(std::vector<T, A>& v, std::size_t count)
{
    v.reserve(count);
    prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace utils
