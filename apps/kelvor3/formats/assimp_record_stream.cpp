#include "kelvor3/formats/assimp_record_stream.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvor3 {

namespace {

// Both ends are the same build on the same machine: values go as their bytes.
constexpr char magic[8] = {'K', 'V', 'R', 'E', 'C', 'S', '0', '1'};
constexpr std::uint32_t records_kind = 1, failure_kind = 2;

template <class T>
void put(std::string& out, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void put_list(std::string& out, const std::vector<T>& values)
{
    static_assert(std::is_trivially_copyable_v<T>);
    put(out, std::uint64_t(values.size()));
    if (!values.empty())
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

void put_text(std::string& out, std::string_view text)
{
    put(out, std::uint64_t(text.size()));
    out.append(text);
}

std::string start(std::uint32_t kind)
{
    std::string out(magic, sizeof magic);
    put(out, kind);
    return out;
}

struct reader
{
    std::string_view rest;

    template <class T>
    bool get(T& value)
    {
        if (rest.size() < sizeof value)
            return false;
        std::memcpy(&value, rest.data(), sizeof value);
        rest.remove_prefix(sizeof value);
        return true;
    }

    template <class T>
    bool get_list(std::vector<T>& values)
    {
        std::uint64_t count = 0;
        if (!get(count) || count > rest.size() / sizeof(T))
            return false;
        values.resize(std::size_t(count));
        if (count)
            std::memcpy(values.data(), rest.data(), values.size() * sizeof(T));
        rest.remove_prefix(values.size() * sizeof(T));
        return true;
    }

    bool get_text(std::string& text)
    {
        std::uint64_t size = 0;
        if (!get(size) || size > rest.size())
            return false;
        text.assign(rest.substr(0, std::size_t(size)));
        rest.remove_prefix(std::size_t(size));
        return true;
    }
};

} // namespace

std::string encode_fbx_records(const std::vector<fbx_mesh_record>& records, const std::vector<std::string>& side_files)
{
    std::string out = start(records_kind);
    put(out, std::uint64_t(side_files.size()));
    for (const std::string& file : side_files)
        put_text(out, file);
    put(out, std::uint64_t(records.size()));
    for (const fbx_mesh_record& r : records) {
        put_text(out, r.name);
        put_list(out, r.positions);
        put_list(out, r.position_indices);
        put_list(out, r.normals);
        put_list(out, r.normal_indices);
        put_list(out, r.uvs);
        put_list(out, r.uv_indices);
        put_list(out, r.polygons);
        put(out, r.transform);
    }
    return out;
}

std::string encode_fbx_failure(std::string_view reason)
{
    std::string out = start(failure_kind);
    put_text(out, reason);
    return out;
}

bool decode_fbx_result(std::string_view bytes, std::vector<fbx_mesh_record>& records,
                       std::vector<std::string>& side_files, std::string& reason)
{
    records.clear();
    side_files.clear();
    reason.clear();
    if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        return false;
    reader in{bytes.substr(sizeof magic)};
    std::uint32_t kind = 0;
    if (!in.get(kind))
        return false;
    if (kind == failure_kind)
        return in.get_text(reason) && in.rest.empty();
    std::uint64_t count = 0;
    if (kind != records_kind || !in.get(count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
        if (!in.get_text(side_files.emplace_back()))
            return false;
    if (!in.get(count))
        return false;
    // One record at a time: a count beyond the bytes fails where they run out, allocating nothing.
    for (std::uint64_t i = 0; i < count; ++i) {
        fbx_mesh_record& r = records.emplace_back();
        if (!in.get_text(r.name) || !in.get_list(r.positions) || !in.get_list(r.position_indices) ||
            !in.get_list(r.normals) || !in.get_list(r.normal_indices) || !in.get_list(r.uvs) ||
            !in.get_list(r.uv_indices) || !in.get_list(r.polygons) || !in.get(r.transform))
            return false;
    }
    return in.rest.empty();
}

} // namespace kelvor3
