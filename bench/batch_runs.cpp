// Whole kelvorbatch runs, timed from outside the process: the shipped sample scene, the bake
// benchmark's generated scene, a scene of 23 objects, a one-object terrain of a million triangles
// and a small one-object scene, baked to textures (and per vertex) and a model. Reports the wall
// time of the run, per baked object and per direction, the processors the runs may use, the worker
// processes a run baked on (from its log) and the machine's load average around each row; given a baseline kelvorbatch (an older build), runs it
// in pairs with the built one and reports its median and the median speed-up of the pairs.
//
// bench_batch_runs [quality] [runs] [baseline]   subdivision level (default 8: 642 directions),
//                                                runs per scene (3), baseline kelvorbatch path
// bench_batch_runs --write FOLDER                 only writes the generated scenes into FOLDER

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "bench_scene.hpp"
#include "utils/machine.hpp"

namespace
{
struct run_result
{
    double seconds = 0;
    int exit_code = -1;
    std::string out;
};

// Runs kelvorbatch with args in folder, its per-user folder inside it and standard input closed.
run_result run_batch_process(const std::string& program, const std::vector<std::string>& args,
                             const std::string& folder)
{
    const std::string out_path = folder + "/stdout.txt";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    run_result r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.exit_code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    r.out = text.str();
    return r;
}

// The worker processes the last run in folder baked on, from its log (0: none, all in the one process).
unsigned workers_of_last_run(const std::string& folder)
{
    std::ifstream in(folder + "/kelvor3/log.txt");
    std::string line;
    const std::string mark = "baking on ";
    while (std::getline(in, line))
    {
        const std::size_t at = line.find(mark);
        if (at != std::string::npos)
            return unsigned(std::strtoul(line.c_str() + at + mark.size(), nullptr, 10));
    }
    return 0;
}

unsigned count_of(const std::string& text, const std::string& what)
{
    unsigned n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The load average of the last minute, as the kernel reports it (-1 when unknown).
double load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

// Times `runs` runs of the built kelvorbatch on model; with a baseline program, each run is paired
// with one of the baseline (A B A B ...) and the median of the pairs' ratios is reported too.
void bench(const char* label, const std::string& model, const std::vector<std::string>& options, unsigned quality,
           unsigned runs, const std::string& folder, const std::string& baseline)
{
    std::vector<std::string> args = {"-i", model, "-o", "out/model.obj", "-q", std::to_string(quality)};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<double> times, base_times, ratios;
    unsigned objects = 0, workers = 0;
    const double load_before = load_average();
    for (unsigned i = 0; i < runs; ++i)
    {
        const run_result r = run_batch_process(KELVORBATCH_PATH, args, folder);
        if (r.exit_code != 0)
        {
            std::printf("%s: kelvorbatch failed with %d\n%s\n", label, r.exit_code, r.out.c_str());
            return;
        }
        objects = count_of(r.out, "AO for ");
        workers = workers_of_last_run(folder);
        times.push_back(r.seconds);
        if (!baseline.empty())
        {
            const run_result b = run_batch_process(baseline, args, folder);
            if (b.exit_code != 0)
            {
                std::printf("%s: the baseline failed with %d\n", label, b.exit_code);
                return;
            }
            base_times.push_back(b.seconds);
            ratios.push_back(b.seconds / r.seconds);
        }
    }
    const double median = median_of(times);
    const double directions = 10.0 * quality * quality + 2;
    std::printf("%-44s %2u objects  %u workers  median %7.2f s (min %.2f, max %.2f)  %6.3f ms/object-direction",
                label, objects, workers, median, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), median * 1000.0 / std::max(1u, objects) / directions);
    if (!baseline.empty())
        std::printf("  baseline median %7.2f s  speed-up (median of pairs) %.2fx", median_of(base_times),
                    median_of(ratios));
    std::printf("  load %.1f..%.1f\n", load_before, load_average());
}
} // namespace

int main(int argc, char** argv)
{
    // "--write FOLDER" only writes the generated scenes there, for timing runs by hand.
    if (argc == 3 && std::string(argv[1]) == "--write")
    {
        const std::string to = argv[2];
        const bool ok = bench_scene::write_obj(bench_scene::benchmark_meshes(), to + "/bench_scene.obj") &&
                        bench_scene::write_obj(bench_scene::many_object_meshes(), to + "/many_objects.obj") &&
                        bench_scene::write_obj({bench_scene::terrain(710, 100.0f)}, to + "/terrain.obj") &&
                        bench_scene::write_obj({bench_scene::ground(20, 10.0f)}, to + "/small.obj");
        return ok ? 0 : 1;
    }
    const unsigned quality = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 8;
    const unsigned runs = argc > 2 ? std::max(1u, unsigned(std::strtoul(argv[2], nullptr, 10))) : 3;
    const std::string baseline = argc > 3 ? argv[3] : "";
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("kelvor-batch-bench-%%%%%%%%");
    fs::create_directories(folder / "out");

    const struct
    {
        const char* file;
        std::vector<bench_scene::mesh> meshes;
    } scenes[] = {
        {"bench_scene.obj", bench_scene::benchmark_meshes()},
        {"many_objects.obj", bench_scene::many_object_meshes()},
        {"terrain.obj", {bench_scene::terrain(710, 100.0f)}},
        {"small.obj", {bench_scene::ground(20, 10.0f)}},
    };
    for (const auto& scene : scenes)
        if (!bench_scene::write_obj(scene.meshes, (folder / scene.file).string()))
        {
            std::printf("cannot write %s\n", scene.file);
            return 1;
        }
    auto path = [&](const char* file) { return (folder / file).string(); };
    std::printf("kelvorbatch, level %u (%u directions), %u runs each, %u processors usable%s%s\n", quality,
                10 * quality * quality + 2, runs, utils::usable_processors(), baseline.empty() ? "" : ", against ",
                baseline.c_str());
    const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
    const std::string where = folder.string();
    bench("sample scene, 512 x 512", sample, {}, quality, runs, where, baseline);
    bench("benchmark scene (6 objects), 512 x 512", path("bench_scene.obj"), {"-hemiZ"}, quality, runs, where, baseline);
    bench("benchmark scene (6 objects), per vertex", path("bench_scene.obj"), {"-hemiZ", "-vert"}, quality, runs, where,
          baseline);
    bench("many-object scene (23 objects), 512 x 512", path("many_objects.obj"), {"-hemiZ"}, quality, runs, where,
          baseline);
    bench("many-object scene (23 objects), per vertex", path("many_objects.obj"), {"-hemiZ", "-vert"}, quality, runs,
          where, baseline);
    // The million-triangle terrain at no more than level 4 (92 drawn directions of the hemisphere).
    const unsigned terrain_quality = std::min(quality, 4u);
    bench("terrain (1 object, 1,008,200 tri), 512 x 512", path("terrain.obj"), {"-hemiZ"}, terrain_quality, runs, where,
          baseline);
    bench("terrain (1 object, 1,008,200 tri), per vertex", path("terrain.obj"), {"-hemiZ", "-vert"}, terrain_quality,
          runs, where, baseline);
    bench("small (1 object, 800 tri), 512 x 512", path("small.obj"), {"-hemiZ"}, quality, runs, where, baseline);

    boost::system::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
