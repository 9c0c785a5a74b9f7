#include "utils/replace_file.hpp"

#include "utils/path_parts.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace utils {

namespace {

// Names of temporary files that exist only while a replacement is under way. SIGINT and SIGTERM
// remove them before the default action ends the process, so an interrupted write leaves nothing
// behind. A slot is free (0), being filled (1) or armed (2); the handler reads armed ones only.
constexpr int slot_count = 64;
struct armed_name {
    std::atomic<int> state{0};
    char name[PATH_MAX];
};
armed_name temp_slots[slot_count];

// Every temporary name of this process is new: pid and a count, never reused while it runs.
std::atomic<unsigned long> temp_serial{0};

extern "C" void remove_temp_files(int signal_number)
{
    for (armed_name& slot : temp_slots)
        if (slot.state.load(std::memory_order_acquire) == 2)
            ::unlink(slot.name);
    // The handler was installed with SA_RESETHAND: the signal now takes its default action.
    ::raise(signal_number);
}

// The handler is in place only while a name is armed, and only for a signal that has its
// default action then: a program that handles SIGINT and SIGTERM itself (and ends its writes on
// its own terms) keeps its handler, and one that installs its handler later finds the default.
std::mutex handler_mutex;
int armed_names = 0;
bool handler_installed[2] = {false, false};
constexpr int handled_signals[2] = {SIGINT, SIGTERM};

void count_armed_name(int change)
{
    const std::lock_guard<std::mutex> lock(handler_mutex);
    const bool install = armed_names == 0 && change > 0;
    armed_names += change;
    const bool remove = armed_names == 0 && change < 0;
    for (int i = 0; i < 2; ++i) {
        struct sigaction current{};
        if (::sigaction(handled_signals[i], nullptr, &current) != 0)
            continue;
        const bool ours = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == remove_temp_files;
        if (install && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            struct sigaction action{};
            action.sa_handler = remove_temp_files;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            handler_installed[i] = ::sigaction(handled_signals[i], &action, nullptr) == 0;
        } else if (remove && handler_installed[i]) {
            if (ours) {
                struct sigaction action{};
                action.sa_handler = SIG_DFL;
                sigemptyset(&action.sa_mask);
                ::sigaction(handled_signals[i], &action, nullptr);
            }
            handler_installed[i] = false;
        }
    }
}

// Arms a slot with `name`; -1 when every slot is taken or the name is too long (the file then
// goes without the signal-time removal).
int arm_temp_name(const std::string& name)
{
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = 0;
        if (!temp_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            continue;
        std::memcpy(temp_slots[i].name, name.c_str(), name.size() + 1);
        temp_slots[i].state.store(2, std::memory_order_release);
        count_armed_name(+1);
        return i;
    }
    return -1;
}

void disarm_temp_name(int slot)
{
    if (slot < 0)
        return;
    temp_slots[slot].state.store(0, std::memory_order_release);
    count_armed_name(-1);
}

// path's file name followed by ".tmp", the pid and a count; the file name is cut so that the
// temporary one fits the longest file name there may be, as the file name itself does.
std::string next_temp_name(const std::string& path)
{
    const std::string suffix = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(temp_serial++);
    const std::size_t name_start = file_name_start(path);
    const std::size_t name_size = path.size() - name_start;
    if (name_size + suffix.size() <= NAME_MAX)
        return path + suffix;
    return path.substr(0, name_start + (NAME_MAX - suffix.size())) + suffix;
}

} // namespace

file_replacement::file_replacement(const std::string& target) : path(target)
{
    if (path.empty())
        return;
    // Unnamed in the target's folder: nothing can be left behind, whatever ends the process.
    fd = ::open(containing_folder(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return;
    // A file system without unnamed files: a name of our own beside the target, removed on
    // SIGINT and SIGTERM. O_EXCL makes sure we never write into someone else's file, and the mode
    // follows the umask like any newly created file.
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = next_temp_name(path);
        temp_slot = arm_temp_name(temp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            break;
        const int error = errno;
        disarm_temp_name(std::exchange(temp_slot, -1));
        temp.clear();
        errno = error;
        if (error != EEXIST)
            return;
    }
}

file_replacement::~file_replacement()
{
    discard();
}

void file_replacement::discard()
{
    if (fd < 0 && !flushed)
        return;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    flushed = false;
    if (!temp.empty())
        ::unlink(temp.c_str());
    temp.clear();
    disarm_temp_name(std::exchange(temp_slot, -1));
}

bool file_replacement::append(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (fd >= 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Kept for the caller's report (EFBIG past the file-size limit, ENOSPC, ...).
            const int error = n < 0 ? errno : EIO;
            discard();
            errno = error;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return fd >= 0;
}

bool file_replacement::link_unnamed()
{
    // The complete file gets a fresh name beside the target (armed for the signals), which is
    // then renamed over the target, so the target changes in one step.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = next_temp_name(path);
        temp_slot = arm_temp_name(temp);
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)  // no /proc: the descriptor itself, where permitted
            linked = ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
        if (linked == 0)
            return true;
        const int error = errno;
        disarm_temp_name(std::exchange(temp_slot, -1));
        temp.clear();
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool file_replacement::flush_named()
{
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    if (ok && temp.empty())
        ok = link_unnamed();
    ok = (::close(fd) == 0) && ok;
    fd = -1;
    flushed = true;
    if (!ok) {
        const int error = errno;
        discard();
        errno = error;
    }
    return ok;
}

bool file_replacement::commit()
{
    if (!flush_named())
        return false;
    const bool ok = std::rename(temp.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (ok)
        temp.clear();  // the name is the target's now
    discard();
    errno = error;
    return ok;
}

std::string replacement_refusal(const std::string& path)
{
    if (path.empty())
        return std::strerror(ENOENT);
    const file_replacement trial(path);
    return trial.ok() ? std::string() : std::strerror(errno);
}

bool replace_file(const std::string& path, std::string_view bytes)
{
    file_replacement file(path);
    return file.append(bytes) && file.commit();
}

bool commit_together(const std::vector<file_replacement*>& files)
{
    for (file_replacement* file : files)
        if (!file->flush_named()) {
            const int error = errno;
            for (file_replacement* other : files)
                other->discard();
            errno = error;
            return false;
        }

    // Each new file takes its target's place. An existing target is swapped with its new file, so
    // that its old content, now under the temporary name, can be put back; a new target is simply
    // named. How each one went, for the way back:
    enum class placed { swapped, created, replaced };
    std::vector<placed> done;
    int error = 0;
    for (file_replacement* file : files) {
        struct stat target{};
        const bool exists = ::lstat(file->path.c_str(), &target) == 0;
        if (exists && S_ISDIR(target.st_mode)) {
            error = EISDIR;  // a swap would put the folder under the temporary name
            break;
        }
        if (exists &&
            ::renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, file->path.c_str(), RENAME_EXCHANGE) == 0) {
            done.push_back(placed::swapped);
            continue;
        }
        if (exists && errno != EINVAL && errno != ENOSYS && errno != ENOENT) {
            error = errno;
            break;
        }
        if (std::rename(file->temp.c_str(), file->path.c_str()) != 0) {
            error = errno;
            break;
        }
        file->temp.clear();  // the name is the target's now
        done.push_back(exists ? placed::replaced : placed::created);
    }

    if (error != 0) {
        for (std::size_t i = done.size(); i-- > 0;) {
            file_replacement& file = *files[i];
            if (done[i] == placed::swapped)
                ::renameat2(AT_FDCWD, file.temp.c_str(), AT_FDCWD, file.path.c_str(), RENAME_EXCHANGE);
            else if (done[i] == placed::created)
                ::unlink(file.path.c_str());
        }
    }
    // Every temporary name left holds an old file (once swapped) or a new one not used: both go.
    for (file_replacement* file : files)
        file->discard();
    errno = error;
    return error == 0;
}

bool replace_files(const std::vector<std::pair<std::string, std::string_view>>& files)
{
    std::vector<std::unique_ptr<file_replacement>> replacements;
    std::vector<file_replacement*> pointers;
    for (const auto& [path, bytes] : files) {
        replacements.push_back(std::make_unique<file_replacement>(path));
        pointers.push_back(replacements.back().get());
        if (!replacements.back()->append(bytes)) {
            const int error = errno;
            replacements.clear();  // every replacement made so far removes its file
            errno = error;
            return false;
        }
    }
    return commit_together(pointers);
}

} // namespace utils
