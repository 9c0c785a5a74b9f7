#include "utils/blocks_in_order.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace utils {

namespace {

struct block_queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<char> made;
    std::size_t next = 0;    // the next block a worker takes
    std::size_t written = 0; // blocks handed to the sink so far
    std::size_t ahead = 0;   // blocks a worker may run ahead of the sink
    bool stop = false;
    std::exception_ptr error;
};

void work(block_queue& q, const std::function<void(std::size_t, std::string&)>& make)
{
    std::unique_lock lock(q.mutex);
    for (;;) {
        q.changed.wait(lock, [&] { return q.stop || q.next >= q.texts.size() || q.next < q.written + q.ahead; });
        if (q.stop || q.next >= q.texts.size())
            return;
        const std::size_t index = q.next++;
        lock.unlock();
        std::string text;
        std::exception_ptr error;
        try {
            make(index, text);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            q.error = error;
            q.stop = true;
        } else {
            q.texts[index] = std::move(text);
            q.made[index] = 1;
        }
        q.changed.notify_all();
    }
}

} // namespace

bool write_blocks_in_order(std::size_t count, unsigned threads,
                           const std::function<void(std::size_t index, std::string& text)>& make,
                           const std::function<bool(std::string_view text)>& sink)
{
    block_queue q;
    q.texts.resize(count);
    q.made.assign(count, 0);
    q.ahead = 2 * std::size_t(threads) + 2;

    std::vector<std::thread> workers;
    const std::size_t wanted = threads > 1 ? std::min<std::size_t>(threads, count) : 0;
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            workers.emplace_back(work, std::ref(q), std::cref(make));
        } catch (const std::system_error&) {
            break; // the threads already started do the work
        }
    }

    bool ok = true;
    if (workers.empty()) {
        for (std::size_t i = 0; i < count && ok; ++i) {
            std::string text;
            make(i, text);
            ok = sink(text);
        }
        return ok;
    }

    std::size_t i = 0;
    for (; i < count && ok; ++i) {
        std::unique_lock lock(q.mutex);
        q.changed.wait(lock, [&] { return q.stop || q.made[i]; });
        if (!q.made[i])
            break;
        const std::string text = std::move(q.texts[i]);
        lock.unlock();
        ok = sink(text);
        lock.lock();
        q.written = i + 1;
        q.changed.notify_all();
    }
    {
        std::lock_guard lock(q.mutex);
        q.stop = true;
        q.changed.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    if (q.error)
        std::rethrow_exception(q.error);
    return ok && i == count;
}

} // namespace utils
