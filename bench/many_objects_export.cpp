// Times the export of many small objects through the model writers that name something after
// each object (DXF layers, COLLADA ids, FBX nodes): 10,000 one-triangle objects whose names are
// all different, all share their first 31 bytes (a DXF layer name's length), or are all alike.
// Each run is open, one write per object and close, the file written to disk.
//
//   bench_many_objects_export [objects] [runs]    (default 10000 and 3; the best run is reported)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "kelvor3/formats/format_modules.hpp"

namespace {

double seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    const int objects = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("kelvor-many-objects-%%%%%%%%");
    fs::create_directories(folder);

    const vmath::t_vec3 positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::uint32_t indices[3] = {0, 1, 2};
    const kelvor3::exchange_polygon polygon{3, 1};
    const struct {
        const char* label;
        std::string (*name)(int);
    } patterns[] = {
        {"different names", [](int i) { return "Box" + std::to_string(i); }},
        {"31 bytes alike", [](int i) { return "a_long_object_name_from_a_cad_model_" + std::to_string(i); }},
        {"all alike", [](int) { return std::string("default"); }},
    };

    std::printf("%d one-triangle objects, best of %d runs\n", objects, runs);
    bool ok = true;
    for (const char* extension : {".dxf", ".dae", ".fbx"}) {
        const std::string path = (folder / (std::string("many") + extension)).string();
        const kelvor3::mesh_writer writer = kelvor3::pick_mesh_writer(path);
        for (const auto& pattern : patterns) {
            std::vector<std::string> names;
            for (int i = 0; i < objects; ++i)
                names.push_back(pattern.name(i));
            double best = 1e30;
            for (int run = 0; run < runs; ++run) {
                const double start = seconds();
                writer.open(path.c_str(), kelvor3::vertex_color);
                for (int i = 0; i < objects; ++i) {
                    kelvor3::exchange_mesh m{};
                    m.name = names[std::size_t(i)].c_str();
                    m.texture = "";
                    m.positions = positions;
                    m.position_count = 3;
                    m.position_indices = indices;
                    m.corner_count = 3;
                    m.polygons = &polygon;
                    m.polygon_count = 1;
                    m.transform = {{0, 0, 0, 1}, {float(i % 100), float(i / 100), 0}};
                    writer.write(&m);
                }
                ok = writer.close() && ok;
                best = std::min(best, seconds() - start);
            }
            std::printf("%s  %-16s %8.3f s\n", extension, pattern.label, best);
        }
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
