// Reads a generated OBJ of about a million triangles and reports the reading speed of the own OBJ
// reader next to Debian's tinyobjloader on the same file, then the time to a loaded scene
// (read, build and upload on a headless GL context).
//
//   bench_obj_load [grid_side]    (default 709: 708 x 708 quads as 1,002,528 triangles)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "kelvor3/formats/obj_reader.hpp"
#include "kelvor3/scene/scene.hpp"
#include "wnd_system/gl_context.hpp"

#ifdef KELVOR_BENCH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A height-field grid of side x side vertices in 8 groups of rows, each vertex with a position,
// texture coordinate and normal, each quad as two "f v/vt/vn" triangles.
std::string generate_obj(int side)
{
    std::string text;
    text.reserve(std::size_t(side) * side * 120);
    text += "# generated grid\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            text += fmt::format("v {:.6f} {:.6f} {:.6f}\n", x * 0.01, y * 0.01, 0.05 * ((x * 7 + y * 13) % 17) / 17.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            text += fmt::format("vt {:.6f} {:.6f}\n", double(x) / (side - 1), double(y) / (side - 1));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            text += fmt::format("vn {:.4f} {:.4f} {:.4f}\n", 0.1 * ((x % 5) - 2), 0.1 * ((y % 5) - 2), 0.95);
    const int rows_per_group = (side - 1 + 7) / 8;
    for (int y = 0; y + 1 < side; ++y) {
        if (y % rows_per_group == 0)
            text += fmt::format("g rows_{}\ns {}\n", y / rows_per_group, y / rows_per_group + 1);
        for (int x = 0; x + 1 < side; ++x) {
            int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            text += fmt::format("f {0}/{0}/{0} {1}/{1}/{1} {3}/{3}/{3}\nf {0}/{0}/{0} {3}/{3}/{3} {2}/{2}/{2}\n", a, b, c, d);
        }
    }
    return text;
}

struct result
{
    double seconds = 1e30;
    std::uint64_t triangles = 0;
};

result time_own_reader(const std::string& path)
{
    result r;
    auto start = clock_type::now();
    kelvor3::obj_reader_open(path.c_str());
    while (const kelvor3::exchange_mesh* mesh = kelvor3::obj_reader_next())
        for (std::uint32_t i = 0; i < mesh->polygon_count; ++i)
            r.triangles += mesh->polygons[i].vertex_count - 2;
    kelvor3::obj_reader_close();
    r.seconds = seconds_since(start);
    return r;
}

#ifdef KELVOR_BENCH_TINYOBJLOADER
result time_tinyobjloader(const std::string& path)
{
    result r;
    auto start = clock_type::now();
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false);
    r.seconds = seconds_since(start);
    if (!ok)
        std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
    for (const auto& shape : shapes)
        for (unsigned char n : shape.mesh.num_face_vertices)
            r.triangles += n - 2;
    return r;
}
#endif

void report(const char* name, const result& r, double megabytes)
{
    std::printf("%-22s %8.3f s  %8.1f MB/s  %10llu triangles\n", name, r.seconds, megabytes / r.seconds,
                static_cast<unsigned long long>(r.triangles));
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::max(2, std::atoi(argv[1])) : 709;
    char folder_template[] = "/tmp/kelvor-bench-XXXXXX";
    if (!mkdtemp(folder_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folder_template;
    const std::string path = folder + "/grid.obj";

    const std::string text = generate_obj(side);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        std::perror(path.c_str());
        return 1;
    }
    const double megabytes = text.size() / 1e6;
    std::printf("file: %s, %.1f MB, %d x %d grid\n", path.c_str(), megabytes, side, side);

    // The two readers take turns, so that a busy machine slows both alike; best of the runs.
    const int runs = 5;
    result own, tiny;
    for (int i = 0; i < runs; ++i) {
        result r = time_own_reader(path);
        if (r.seconds < own.seconds)
            own = r;
#ifdef KELVOR_BENCH_TINYOBJLOADER
        r = time_tinyobjloader(path);
        if (r.seconds < tiny.seconds)
            tiny = r;
#endif
    }
    report("own OBJ reader", own, megabytes);
#ifdef KELVOR_BENCH_TINYOBJLOADER
    report("tinyobjloader", tiny, megabytes);
    std::printf("%-22s %8.2f x\n", "speed-up", tiny.seconds / own.seconds);
#else
    std::printf("tinyobjloader: not found at configure time\n");
#endif

    // Reading plus welding, triangulation and normals, without GL.
    {
        double best = 1e30;
        std::size_t triangles = 0;
        for (int i = 0; i < runs; ++i) {
            auto start = clock_type::now();
            kelvor3::built_model model;
            kelvor3::read_model(path, false, model);
            best = std::min(best, seconds_since(start));
            triangles = model.indices.size() / 3;
        }
        std::printf("%-22s %8.3f s  %8.1f MB/s  %10zu triangles\n", "read and build", best, megabytes / best, triangles);
    }

    // The whole load into a scene, buffers uploaded on a headless context.
    try {
        wnd_system::headless_gl_context context;
        double best = 1e30;
        std::size_t objects = 0;
        for (int i = 0; i < runs; ++i) {
            kelvor3::scene scene((folder + "/").c_str());
            auto start = clock_type::now();
            scene.load_file(path, false);
            best = std::min(best, seconds_since(start));
            objects = scene.objects.size();
            scene.clear();
        }
        std::printf("%-22s %8.3f s  %8.1f MB/s  %10zu objects\n", "time to loaded scene", best, megabytes / best, objects);
    } catch (const std::exception& e) {
        std::printf("time to loaded scene: no GL context (%s)\n", e.what());
    }

    std::remove(path.c_str());
    std::remove((folder + "/grid.obj.kelvor").c_str());
    rmdir(folder.c_str());
    return 0;
}
