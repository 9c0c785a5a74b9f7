// Whole kelvorbatch runs, timed from outside the process: the shipped sample scene and the bake
// benchmark's generated scene, each baked to textures and a model. Reports the wall time of the
// run, and per baked object and per direction.
//
// bench_batch_runs [quality] [runs]   subdivision level (default 15: 2252 directions), runs per scene (3)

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

namespace
{
struct run_result
{
    double seconds = 0;
    int exit_code = -1;
    std::string out;
};

// Runs kelvorbatch with args in folder, its per-user folder inside it and standard input closed.
run_result run_batch_process(const std::vector<std::string>& args, const std::string& folder)
{
    const std::string out_path = folder + "/stdout.txt";
    std::vector<char*> argv;
    const std::string program = KELVORBATCH_PATH;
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

unsigned count_of(const std::string& text, const std::string& what)
{
    unsigned n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

void bench(const char* label, const std::string& model, const std::vector<std::string>& options, unsigned quality,
           unsigned runs, const std::string& folder)
{
    std::vector<std::string> args = {"-i", model, "-o", "out/model.obj", "-q", std::to_string(quality)};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<double> times;
    unsigned objects = 0;
    for (unsigned i = 0; i < runs; ++i)
    {
        const run_result r = run_batch_process(args, folder);
        if (r.exit_code != 0)
        {
            std::printf("%s: kelvorbatch failed with %d\n%s\n", label, r.exit_code, r.out.c_str());
            return;
        }
        objects = count_of(r.out, "AO for ");
        times.push_back(r.seconds);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double directions = 10.0 * quality * quality + 2;
    std::printf("%-40s %u objects  median %7.2f s (min %.2f, max %.2f)  %7.2f s/object  %7.3f ms/object-direction\n",
                label, objects, median, times.front(), times.back(), median / std::max(1u, objects),
                median * 1000.0 / std::max(1u, objects) / directions);
}
} // namespace

int main(int argc, char** argv)
{
    const unsigned quality = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 15;
    const unsigned runs = argc > 2 ? std::max(1u, unsigned(std::strtoul(argv[2], nullptr, 10))) : 3;
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("kelvor-batch-bench-%%%%%%%%");
    fs::create_directories(folder / "out");

    const std::string generated = (folder / "bench_scene.obj").string();
    if (!bench_scene::write_obj(bench_scene::benchmark_meshes(), generated))
    {
        std::printf("cannot write %s\n", generated.c_str());
        return 1;
    }
    std::printf("kelvorbatch, level %u (%u directions), %u runs each\n", quality, 10 * quality * quality + 2, runs);
    const std::string sample = std::string(KELVOR_SOURCE_DIR) + "/samples/sample_scene.obj";
    bench("sample scene, 512 x 512", sample, {}, quality, runs, folder.string());
    bench("sample scene, 1024 x 1024, 4x msaa", sample, {"-width", "1024", "-height", "1024", "-msaa", "4"}, quality,
          runs, folder.string());
    bench("generated scene, 512 x 512", generated, {"-hemiZ"}, quality, runs, folder.string());
    bench("generated scene, per vertex", generated, {"-hemiZ", "-vert"}, quality, runs, folder.string());

    boost::system::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
