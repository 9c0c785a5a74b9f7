#pragma once
// Making a long text in blocks on several threads while it is written out in order.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace utils {

// Makes blocks 0 .. count-1 with make(index, text) (text starts empty) on up to `threads` worker
// threads and hands each to sink in index order, as soon as it and every block before it are
// made; only a few blocks per thread wait in memory at a time. With threads <= 1, or when no
// thread can be started, the blocks are made one after another on the calling thread. make must
// be safe to call from several threads at once; sink is called on the calling thread only.
// Returns true when every block reached sink; false from sink stops the work (no later block is
// handed over). An exception from make is thrown again here once the workers have stopped.
bool write_blocks_in_order(std::size_t count, unsigned threads,
                           const std::function<void(std::size_t index, std::string& text)>& make,
                           const std::function<bool(std::string_view text)>& sink);

} // namespace utils
