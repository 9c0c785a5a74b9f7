#include "kelvor3/batch/worker_messages.hpp"

#include <GL/glcorearb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "gl/gl_api.hpp"

namespace kelvor3 {

namespace {

struct message_header {
    std::uint32_t kind;
    std::uint32_t reserved;
    std::uint64_t size;
};

// Messages larger than this are taken as a broken stream (a texture of 4096 x 4096 floats is 64 MiB;
// a scene's set-up may be far larger).
constexpr std::uint64_t max_message = std::uint64_t(1) << 40;

bool write_all(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether a header's kind is one of message_kind's.
bool known_kind(const message_header& header)
{
    return header.kind >= static_cast<std::uint32_t>(message_kind::setup) &&
           header.kind <= static_cast<std::uint32_t>(message_kind::prepare);
}

// Appends plain values to a message.
struct writer {
    std::string bytes;

    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
};

// Arrays in a set-up start at multiples of this, so a reader may use them where they lie.
constexpr std::size_t array_alignment = 16;

std::size_t aligned(std::size_t at)
{
    return (at + array_alignment - 1) / array_alignment * array_alignment;
}

// Lays a set-up out: with no destination it only counts the bytes, then it writes them into a
// block of that size. Arrays are their byte count, then their bytes from the next aligned offset.
struct setup_writer {
    char* to = nullptr;  // null: count only
    std::size_t end = 0;
    std::size_t at = 0;

    // Where size more bytes go; throws when they would not fit (the scene changed between the passes).
    char* claim(std::size_t size)
    {
        char* where = to ? to + at : nullptr;
        if (to && end - at < size)
            throw std::runtime_error("the scene changed while its worker set-up was written");
        at += size;
        return where;
    }
    template <class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (char* where = claim(sizeof value))
            std::memcpy(where, &value, sizeof value);
    }
    void put_array(const void* data, std::size_t size)
    {
        put(std::uint64_t(size));
        claim(aligned(at) - at);
        if (char* where = claim(size); where && size)
            std::memcpy(where, data, size);
    }
    // The whole contents of buffer as an array, read back from the current context straight
    // into the set-up.
    void put_buffer(const gl::buffer& buffer, unsigned target)
    {
        gl::glBindBuffer(target, buffer.name);
        GLint64 size = 0;
        gl::glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
        put(std::uint64_t(size));
        claim(aligned(at) - at);
        if (char* where = claim(static_cast<std::size_t>(size)); where && size > 0)
            gl::glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(size), where);
        gl::glBindBuffer(target, 0);
    }
};

// Reads values back in the order they were put; any read past the end marks the bytes as broken.
struct reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool broken = false;

    template <class T>
    T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (bytes.size() - at < sizeof value) {
            broken = true;
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    // The next array of a set-up as elements of T, where they lie in bytes (which start aligned).
    template <class T>
    std::span<const T> get_array()
    {
        static_assert(alignof(T) <= array_alignment);
        const std::uint64_t size = get<std::uint64_t>();
        const std::size_t start = aligned(at);
        if (broken || size % sizeof(T) != 0 || start > bytes.size() || bytes.size() - start < size) {
            broken = true;
            return {};
        }
        at = start + static_cast<std::size_t>(size);
        return {reinterpret_cast<const T*>(bytes.data() + start), static_cast<std::size_t>(size / sizeof(T))};
    }
};

// The scene of a set-up, after its request and thread count. Throws std::runtime_error for a
// broken set-up.
scene_layout read_layout(reader& in)
{
    const auto file_count = in.get<std::uint32_t>();
    if (in.broken || file_count > in.bytes.size())
        throw std::runtime_error("broken worker set-up");
    scene_layout layout;
    layout.vertices.resize(file_count);
    layout.indices.resize(file_count);
    layout.parts.resize(file_count);
    for (std::uint32_t f = 0; f < file_count && !in.broken; ++f) {
        layout.vertices[f] = in.get_array<scene_file::vertex>();
        layout.indices[f] = in.get_array<std::uint32_t>();
    }
    const auto object_count = in.get<std::uint32_t>();
    for (std::uint32_t i = 0; i < object_count && !in.broken; ++i) {
        scene_part part;
        const auto file = in.get<std::int32_t>();
        part.max_index = in.get<std::uint32_t>();
        part.index_count = in.get<std::uint32_t>();
        part.base_vertex = in.get<std::uint32_t>();
        part.index_offset = in.get<std::uint32_t>();
        for (float& b : part.bounds)
            b = in.get<float>();
        part.sphere = in.get<vmath::bsphere>();
        part.bake_sphere = in.get<vmath::dsphere>();
        for (float& b : part.uv_bounds)
            b = in.get<float>();
        part.has_uvs = in.get<std::uint8_t>() != 0;
        part.vertex_count = in.get<std::uint32_t>();
        const std::span<const vmath::t_vec4> input = in.get_array<vmath::t_vec4>();
        if (!input.empty()) {
            part.generator_input = std::make_unique_for_overwrite<vmath::t_vec4[]>(input.size());
            std::memcpy(part.generator_input.get(), input.data(), input.size_bytes());
        }
        const bool in_file = file >= 0 && static_cast<std::uint32_t>(file) < file_count;
        (in_file ? layout.parts[static_cast<std::size_t>(file)] : layout.loose).push_back(std::move(part));
        layout.file_of.push_back(in_file ? file : -1);
    }
    if (in.broken)
        throw std::runtime_error("broken worker set-up");
    return layout;
}

// The set-up through out, in the order decode_setup reads it.
void put_setup(setup_writer& out, const scene& s, const bake_request& request, unsigned rasteriser_threads,
               const std::vector<bool>& per_vertex)
{
    out.put(request);
    out.put(std::uint32_t(rasteriser_threads));
    std::unordered_map<unsigned, std::int32_t> file_of_array;
    out.put(std::uint32_t(s.files.size()));
    for (std::size_t f = 0; f < s.files.size(); ++f) {
        const scene_file& file = s.files[f];
        if (file.vertex_array.name) {
            file_of_array[file.vertex_array.name] = static_cast<std::int32_t>(f);
            out.put_buffer(file.vertex_buffer, GL_ARRAY_BUFFER);
            out.put_buffer(file.index_buffer, GL_ELEMENT_ARRAY_BUFFER);
        } else {
            out.put_array(nullptr, 0);
            out.put_array(nullptr, 0);
        }
    }
    out.put(std::uint32_t(s.objects.size()));
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const scene_object& object = s.objects[i];
        const scene_part& part = object.second;
        const auto found = file_of_array.find(object.first);
        out.put(found == file_of_array.end() ? std::int32_t(-1) : found->second);
        out.put(part.max_index);
        out.put(part.index_count);
        out.put(part.base_vertex);
        out.put(part.index_offset);
        for (float b : part.bounds)
            out.put(b);
        out.put(part.sphere);
        out.put(part.bake_sphere);
        for (float b : part.uv_bounds)
            out.put(b);
        out.put(std::uint8_t(part.has_uvs));
        out.put(part.vertex_count);
        const bool input = part.generator_input && i < per_vertex.size() && per_vertex[i];
        out.put_array(part.generator_input.get(), input ? std::size_t(part.vertex_count) * sizeof(vmath::t_vec4) : 0);
    }
}

} // namespace

bool send_message(int fd, message_kind kind, const void* data, std::size_t size)
{
    const message_header header{static_cast<std::uint32_t>(kind), 0, size};
    return write_all(fd, &header, sizeof header) && (size == 0 || write_all(fd, data, size));
}

bool receive_message(int fd, message_kind& kind, std::string& data)
{
    message_header header{};
    if (!read_all(fd, &header, sizeof header))
        return false;
    if (!known_kind(header) || header.size > max_message)
        return false;
    kind = static_cast<message_kind>(header.kind);
    data.resize(static_cast<std::size_t>(header.size));
    return header.size == 0 || read_all(fd, data.data(), data.size());
}

bool send_descriptor(int fd, message_kind kind, int passed)
{
    message_header header{static_cast<std::uint32_t>(kind), 0, 0};
    iovec part{&header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passed, sizeof(int));
    for (;;) {
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // The descriptor went with the first byte; the rest of the header follows plainly.
        return write_all(fd, reinterpret_cast<const char*>(&header) + n, sizeof header - static_cast<std::size_t>(n));
    }
}

bool receive_descriptor(int fd, message_kind& kind, int& passed)
{
    passed = -1;
    message_header header{};
    iovec part{&header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Every descriptor that came is kept or closed, whatever else is wrong with the message.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (passed < 0)
                passed = received;
            else
                ::close(received);
        }
    }
    const bool whole = n > 0 &&
                       read_all(fd, reinterpret_cast<char*>(&header) + n, sizeof header - static_cast<std::size_t>(n));
    if (!whole || !known_kind(header) || header.size != 0) {
        if (passed >= 0)
            ::close(passed);
        passed = -1;
        return false;
    }
    kind = static_cast<message_kind>(header.kind);
    return true;
}

std::string encode_task(const bake_task& task)
{
    writer out;
    out.put(std::uint32_t(task.object));
    out.put(std::uint8_t(task.vertex));
    out.put(std::uint32_t(task.share));
    out.put(std::uint32_t(task.shares));
    return std::move(out.bytes);
}

bool decode_task(const std::string& bytes, bake_task& task)
{
    reader in{bytes};
    task.object = in.get<std::uint32_t>();
    task.vertex = in.get<std::uint8_t>() != 0;
    task.share = in.get<std::uint32_t>();
    task.shares = in.get<std::uint32_t>();
    return !in.broken && in.at == bytes.size();
}

utils::shared_memory encode_setup(const scene& s, const bake_request& request, unsigned rasteriser_threads,
                                  const std::vector<bool>& per_vertex)
{
    setup_writer count;
    put_setup(count, s, request, rasteriser_threads, per_vertex);
    utils::shared_memory block = utils::shared_memory::create(count.at);
    setup_writer out{block.data(), block.size()};
    put_setup(out, s, request, rasteriser_threads, per_vertex);
    return block;
}

worker_setup decode_setup(std::string_view bytes)
{
    reader in{bytes};
    worker_setup setup;
    setup.request = in.get<bake_request>();
    setup.rasteriser_threads = in.get<std::uint32_t>();
    if (in.broken)
        throw std::runtime_error("broken worker set-up");
    setup.layout = read_layout(in);
    return setup;
}

bool send_answer(int fd, const std::vector<float>& values)
{
    return send_message(fd, message_kind::answer, values.data(), values.size() * sizeof(float));
}

std::vector<float> answer_values(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

} // namespace kelvor3
