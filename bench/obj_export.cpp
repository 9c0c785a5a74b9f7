// Times the OBJ export of the batch benchmark's million-triangle terrain through the OBJ writer
// module (open, write, close: the text formatted and the file written and flushed to disk), with
// its UVs and with per-vertex AO in the U and W texture coordinates. The whole export is timed,
// and apart the gathering of the objects (open and write) that precedes the text.
//
//   bench_obj_export [runs]    (default 5; the best run is reported, wall and process CPU time)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "bench_scene.hpp"
#include "kelvor3/formats/obj_writer.hpp"

namespace {

double clock_seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double load_average()
{
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("kelvor-obj-export-%%%%%%%%");
    fs::create_directories(folder);
    const std::string path = (folder / "terrain.obj").string();

    const bench_scene::mesh terrain = bench_scene::terrain(710, 100.0f);
    std::vector<float> ao(terrain.positions.size());
    for (std::size_t i = 0; i < ao.size(); ++i)
        ao[i] = float(i % 1000) / 999.0f;
    kelvor3::exchange_mesh record{};
    record.name = terrain.name.c_str();
    record.texture = "terrain.png";
    record.positions = terrain.positions.data();
    record.position_count = std::uint32_t(terrain.positions.size());
    record.position_indices = terrain.indices.data();
    record.normals = terrain.normals.data();
    record.normal_count = std::uint32_t(terrain.normals.size());
    record.normal_indices = terrain.indices.data();
    record.uvs = reinterpret_cast<const float(*)[2]>(terrain.uvs.data());
    record.uv_count = std::uint32_t(terrain.uvs.size());
    record.uv_indices = terrain.indices.data();
    record.corner_count = std::uint32_t(terrain.indices.size());
    record.polygons = terrain.polygons.data();
    record.polygon_count = std::uint32_t(terrain.polygons.size());
    record.transform = {{0, 0, 0, 1}, {0, 0, 0}};

    std::printf("OBJ export of the terrain (%u quads, %u vertices), best of %d runs, load %.1f\n",
                record.polygon_count, record.position_count, runs, load_average());
    const struct {
        const char* label;
        int format;
        bool with_ao;
    } cases[] = {
        {"UVs and AO texture", kelvor3::vertex_color, false},
        {"per-vertex AO in U", kelvor3::u_texcoord, true},
        {"per-vertex AO in W", kelvor3::w_texcoord, true},
    };
    bool ok = true;
    for (const auto& c : cases) {
        kelvor3::exchange_mesh m = record;
        if (c.with_ao) {
            m.texture = "";
            m.ao = ao.data();
            m.ao_count = std::uint32_t(ao.size());
            m.ao_indices = terrain.indices.data();
        }
        double wall = 1e30, cpu = 1e30, gather = 1e30;
        for (int run = 0; run < runs; ++run) {
            const double wall0 = clock_seconds(CLOCK_MONOTONIC), cpu0 = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
            kelvor3::obj_writer_open(path.c_str(), c.format);
            kelvor3::obj_writer_write(&m);
            const double gathered = clock_seconds(CLOCK_MONOTONIC);
            ok = kelvor3::obj_writer_close() && ok;
            wall = std::min(wall, clock_seconds(CLOCK_MONOTONIC) - wall0);
            cpu = std::min(cpu, clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
            gather = std::min(gather, gathered - wall0);
        }
        const double megabytes = double(fs::file_size(path)) / 1e6;
        std::printf("%-20s %7.1f MB   wall %6.3f s (objects gathered in %5.3f s)   cpu %6.3f s   %7.1f MB/s\n",
                    c.label, megabytes, wall, gather, cpu, megabytes / wall);
    }
    std::printf("load %.1f\n", load_average());
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
