// Reads a generated OBJ of about a million triangles and reports the reading speed of the own OBJ
// reader next to Debian's tinyobjloader on the same file, then the time to a loaded scene
// (read, build and upload on a headless GL context).
//
// A second file holds a grid of quads that share no vertex, four "v", "vt" and "vn" lines each
// (as models exported with unshared vertices are): reading it is all parsing and no welding.
//
//   bench_obj_load [grid_side]    (default 709: 708 x 708 quads as 1,002,528 triangles)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include "kelvor3/formats/obj_reader.hpp"
#include "kelvor3/scene/scene.hpp"
#include "wnd_system/gl_context.hpp"

#ifdef KELVOR_BENCH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

// Every figure is the best of several runs, in wall time and in process CPU time (GL driver
// threads included); on a shared, busy machine the CPU time is the steadier of the two.
double wall_now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double cpu_now()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct stopwatch
{
    double wall = wall_now();
    double cpu = cpu_now();
};

struct timing
{
    double wall = 1e30;
    double cpu = 1e30;
    std::uint64_t count = 0; // triangles or objects

    void keep_best(const stopwatch& start, std::uint64_t n)
    {
        wall = std::min(wall, wall_now() - start.wall);
        cpu = std::min(cpu, cpu_now() - start.cpu);
        count = n;
    }
};

void report(const char* name, const timing& t, double megabytes, const char* unit)
{
    std::printf("%-22s wall %7.3f s %7.1f MB/s   cpu %7.3f s %7.1f MB/s   %9llu %s\n", name, t.wall,
                megabytes / t.wall, t.cpu, megabytes / t.cpu, static_cast<unsigned long long>(t.count), unit);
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

// A grid of (side - 1) x (side - 1) quads, each with four vertices of its own, as one group of
// "f a/a/a b/b/b c/c/c d/d/d" faces.
std::string generate_unshared_obj(int side)
{
    std::string text;
    const std::size_t quads = std::size_t(side - 1) * (side - 1);
    text.reserve(quads * 4 * 110);
    text += "# generated grid of unshared quads\ng quads\n";
    auto corners = [](int x, int y, auto emit) {
        const int xs[4] = {x, x + 1, x + 1, x}, ys[4] = {y, y, y + 1, y + 1};
        for (int k = 0; k < 4; ++k)
            emit(xs[k], ys[k]);
    };
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
            corners(x, y, [&](int cx, int cy) {
                text += fmt::format("v {:.6f} {:.6f} {:.6f}\n", cx * 0.01, cy * 0.01, 0.05 * ((cx * 7 + cy * 13) % 17) / 17.0);
            });
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
            corners(x, y, [&](int cx, int cy) {
                text += fmt::format("vt {:.6f} {:.6f}\n", double(cx) / (side - 1), double(cy) / (side - 1));
            });
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
            corners(x, y, [&](int cx, int cy) {
                text += fmt::format("vn {:.4f} {:.4f} {:.4f}\n", 0.1 * ((cx % 5) - 2), 0.1 * ((cy % 5) - 2), 0.95);
            });
    for (std::size_t q = 0; q < quads; ++q) {
        const std::size_t a = 4 * q + 1;
        text += fmt::format("f {0}/{0}/{0} {1}/{1}/{1} {2}/{2}/{2} {3}/{3}/{3}\n", a, a + 1, a + 2, a + 3);
    }
    return text;
}

std::uint64_t read_own(const std::string& path)
{
    std::uint64_t triangles = 0;
    kelvor3::obj_reader_open(path.c_str());
    while (const kelvor3::exchange_mesh* mesh = kelvor3::obj_reader_next())
        for (std::uint32_t i = 0; i < mesh->polygon_count; ++i)
            triangles += mesh->polygons[i].vertex_count - 2;
    kelvor3::obj_reader_close();
    return triangles;
}

#ifdef KELVOR_BENCH_TINYOBJLOADER
std::uint64_t read_tinyobjloader(const std::string& path)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false))
        std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
    std::uint64_t triangles = 0;
    for (const auto& shape : shapes)
        for (unsigned char n : shape.mesh.num_face_vertices)
            triangles += n - 2;
    return triangles;
}
#endif

// Writes text to folder/name and reports the readers, the read and build, and the whole load on it.
bool bench_file(const std::string& folder, const std::string& name, const std::string& text, const char* what)
{
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        std::perror(path.c_str());
        return false;
    }
    const double megabytes = text.size() / 1e6;
    std::printf("\nfile: %s, %.1f MB, %s\n", path.c_str(), megabytes, what);

    // The two readers take turns, so that a busy machine slows both alike.
    const int runs = 5;
    timing own, tiny;
    for (int i = 0; i < runs; ++i) {
        stopwatch start;
        std::uint64_t triangles = read_own(path);
        own.keep_best(start, triangles);
#ifdef KELVOR_BENCH_TINYOBJLOADER
        start = stopwatch{};
        triangles = read_tinyobjloader(path);
        tiny.keep_best(start, triangles);
#endif
    }
    report("own OBJ reader", own, megabytes, "triangles");
#ifdef KELVOR_BENCH_TINYOBJLOADER
    report("tinyobjloader", tiny, megabytes, "triangles");
    std::printf("%-22s wall %7.2f x           cpu %7.2f x\n", "own reader speed-up", tiny.wall / own.wall,
                tiny.cpu / own.cpu);
#else
    std::printf("tinyobjloader: not found at configure time\n");
#endif

    // Reading plus welding, triangulation and normals, without GL.
    timing build;
    for (int i = 0; i < runs; ++i) {
        kelvor3::built_model model;
        stopwatch start;
        kelvor3::read_model(path, false, model);
        build.keep_best(start, model.indices.size() / 3);
    }
    report("read and build", build, megabytes, "triangles");

    // The whole load into a scene, buffers uploaded on a headless context.
    try {
        wnd_system::headless_gl_context context;
        timing load;
        for (int i = 0; i < runs; ++i) {
            kelvor3::scene scene((folder + "/").c_str());
            stopwatch start;
            scene.load_file(path, false);
            load.keep_best(start, scene.objects.size());
            scene.clear();
        }
        report("time to loaded scene", load, megabytes, "objects");
    } catch (const std::exception& e) {
        std::printf("time to loaded scene: no GL context (%s)\n", e.what());
    }

    std::remove(path.c_str());
    std::remove((path + ".kelvor").c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::max(2, std::atoi(argv[1])) : 709;
    // Freed memory stays with the process, so every run after the first finds a warm heap instead
    // of paying fresh page faults, whichever contender ran before it.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    char folder_template[] = "/tmp/kelvor-bench-XXXXXX";
    if (!mkdtemp(folder_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folder_template;
    const std::string grid = fmt::format("{} x {} grid of shared vertices", side, side);
    const std::string unshared = fmt::format("{} x {} quads of unshared vertices", side - 1, side - 1);
    const bool ok = bench_file(folder, "grid.obj", generate_obj(side), grid.c_str()) &&
                    bench_file(folder, "unshared.obj", generate_unshared_obj(side), unshared.c_str());
    rmdir(folder.c_str());
    return ok ? 0 : 1;
}
