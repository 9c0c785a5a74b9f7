// libFuzzer target: arbitrary bytes as an OBJ file through the OBJ reader module, and the same
// bytes parsed whole and in pieces, which must give the same model.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.hpp"
#include "kelvor3/formats/obj_reader.hpp"

namespace {

template <class List>
bool same_list(const List& a, const List& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

bool same_model(const kelvor3::obj_model& a, const kelvor3::obj_model& b)
{
    if (!same_list(a.positions, b.positions) || !same_list(a.texcoords, b.texcoords) ||
        !same_list(a.normals, b.normals) || a.parts.size() != b.parts.size())
        return false;
    for (auto i = a.parts.begin(), j = b.parts.begin(); i != a.parts.end(); ++i, ++j)
        if (i->group != j->group || i->material != j->material || !same_list(i->polygons, j->polygons) ||
            !same_list(i->position_indices, j->position_indices) ||
            !same_list(i->texcoord_indices, j->texcoord_indices) || !same_list(i->normal_indices, j->normal_indices))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzz::input_path(".obj");
    fuzz::write_input(path, data, size);
    fuzz::read_all(path, kelvor3::obj_reader_open, kelvor3::obj_reader_next, kelvor3::obj_reader_close);

    const char* text = reinterpret_cast<const char*>(data);
    if (!same_model(kelvor3::parse_obj(text, size, 1), kelvor3::parse_obj(text, size, 3))) {
        std::fprintf(stderr, "the text read in pieces differs from the text read whole\n");
        std::abort();
    }
    return 0;
}
