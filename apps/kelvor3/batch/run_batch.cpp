// The batch run: settings echo, headless GL context, loading, per-object bakes, texture files
// and the exported model.

#include "kelvor3/batch/run_batch.hpp"

#include <GL/glcorearb.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "gl/gl_api.hpp"
#include "kelvor3/batch/bake_worker.hpp"
#include "kelvor3/batch/batch_baker.hpp"
#include "kelvor3/batch/batch_steps.hpp"
#include "kelvor3/batch/worker_pool.hpp"
#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/ostrel/depth_pass.hpp"
#include "kelvor3/ostrel/shader_set.hpp"
#include "kelvor3/ostrel/texture_targets.hpp"
#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/bake_rules.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "kelvor3/scene/scene.hpp"
#include "logging/log.hpp"
#include "shader/program_cache.hpp"
#include "utils/machine.hpp"
#include "utils/make_folders.hpp"
#include "utils/path_parts.hpp"
#include "utils/reason_text.hpp"
#include "utils/timer.hpp"
#include "wnd_system/gl_context.hpp"

namespace kelvor3 {

namespace {

const char* const image_extensions[3] = {".png", ".tga", ".hdr"};

// Prints the settings the run works with: width and height already rounded, samples derived
// from the msaa code. Paths and substrings are shown as every line shows outside text.
void echo_settings(const std::vector<const char*>& inputs, const char* output, const std::vector<utils::substring>& only,
                   const std::vector<utils::substring>& skip, float overbright, float gamma, bool hemisphere,
                   unsigned quality, unsigned width, unsigned height, unsigned samples, bool vert, bool unwrap,
                   int eflood, bool is_image)
{
    std::ostream& out = std::cout;
    out << "Kelvorbatch 3.0.54\nGenerator settings:\n  Input file(s) [-i]:              ";
    for (const char* input : inputs)
        out << utils::visible_text(input) << ' ';
    if (!only.empty()) {
        out << "\n  Only substrings [-only]:         ";
        for (const utils::substring& s : only)
            out << utils::visible_text(s.str()) << ' ';
    }
    if (!skip.empty()) {
        out << "\n  Skip substrings [-skip]:         ";
        for (const utils::substring& s : skip)
            out << utils::visible_text(s.str()) << ' ';
    }
    if (output)
        out << "\n  Output file [-o]:                " << utils::visible_text(output);
    if (unwrap && (!output || is_image))
        out << "\n  WARNING: UV coords generation is requested but no mesh output file is specified";
    out << "\n  Overbright [-overbright]:        " << overbright;
    if (gamma != 1.0f)
        out << "\n  Gamma-correction [-gamma]:       " << gamma;
    out << "\n  Hemisphere mode [-hemiY/-hemiZ]: " << (hemisphere ? "on" : "off");
    out << "\n  Quality [-q]:                    " << quality;
    if (!vert) {
        out << "\n  Texture Width [-width]:          " << width;
        out << "\n  Texture Height [-height]:        " << height;
        if (samples != 1)
            out << "\n  Anti-Aliasing Mode [-msaa]:      " << samples << 'x';
        if (eflood >= 0)
            out << "\n  Edge Flood Radius [-eflood]:     " << edge_flood_radius(eflood);
    }
    out << '\n';
}

// Fails the run when writing path would overwrite one of the input models.
void refuse_overwriting_inputs(const std::string& path, const std::vector<const char*>& inputs)
{
    if (const char* input = overwritten_input(path, inputs))
        BOOST_THROW_EXCEPTION(std::runtime_error("refusing to write " + utils::quoted_text(path) +
                                                 " over the input model " + utils::quoted_text(input)));
}

// Readies the folder of path, one of the files the run writes, for the run's files: makes every
// missing level and asks the file system whether files can be created there. Fails the run,
// naming the folder and the system's reason, when a level cannot be made (a file in the way, no
// permission, a name too long) or nothing can be written in it (no permission, a read-only file
// system); the levels made for it are removed again.
void ready_output_folder(const std::string& path)
{
    const std::string folder = utils::folder_part(path);
    const utils::folder_refusal refusal = utils::make_folders_for(path);
    const std::string head = "refusing to write " + utils::quoted_text(path);
    if (!refusal.cannot_make.empty())
        BOOST_THROW_EXCEPTION(std::runtime_error(head + ": cannot make its folder " + utils::quoted_text(folder) +
                                                 ": " + refusal.cannot_make));
    if (!refusal.cannot_write.empty())
        BOOST_THROW_EXCEPTION(std::runtime_error(
            head + (folder.empty() ? ": cannot write in the current folder"
                                   : ": cannot write in its folder " + utils::quoted_text(folder)) +
            ": " + refusal.cannot_write));
}

// Reports a file the run could not write, with the writer's reason when it gives one; the run
// goes on and ends with a failure.
void report_write_failure(const std::string& path, const std::string& reason = {})
{
    std::cout << "Failed to write " << utils::quoted_text(path) << (reason.empty() ? "" : ": ")
              << utils::visible_text(reason) << '\n';
    log_write_failure(path, reason);
}

// Reports the bake of one object that failed, after its "Generating ..." line, with the failure's
// diagnostic text; the run goes on with the next object and ends with a failure.
void report_bake_failure(const std::string& text)
{
    std::cout << text;
    if (text.empty() || text.back() != '\n')
        std::cout << '\n';
    std::cout.flush();
    if (logging::mask & logging::level::error)
        logging::error() << "Failed to create ostrel:\n" << text << logging::endl;
}

// The text of the failure being handled: a worker's own text, or this process's diagnostic.
std::string failure_text()
{
    try {
        throw;
    } catch (const bake_failure& f) {
        return f.what();
    } catch (...) {
        return boost::current_exception_diagnostic_information();
    }
}

// Ends an object's line for a texture that no triangle covers: every triangle of the object is
// degenerate in UV space, so its AO texture holds nothing.
void report_empty_texture(const std::string& name)
{
    std::cout << "WARNING: its texture coordinates cover no area, the AO texture is empty\n" << std::flush;
    if (logging::mask & logging::level::warn)
        logging::warn() << "the texture coordinates of " << utils::quoted_text(name)
                        << " cover no area, its AO texture is empty" << logging::endl;
}

void set_common_settings(bake_settings& s, unsigned quality, bool hemisphere, float overbright)
{
    s.q = static_cast<std::int32_t>(quality + 1);
    s.hemi = hemisphere ? 3 : 2;
    s.o = overbright_percent(overbright);
}

float ao_scale(unsigned quality)
{
    return 4.0f / static_cast<float>(10 * quality * quality + 2) * 0.01f;
}

} // namespace

bool run_batch(const std::string& folder, const std::vector<const char*>& inputs, const char* output,
               const std::vector<utils::substring>& only, const std::vector<utils::substring>& skip,
               float overbright, float gamma, bool y_up, bool hemisphere, unsigned quality, unsigned width,
               unsigned height, int msaa, bool vert, bool unwrap, int eflood,
               const boost::property_tree::ptree& config)
{
    // An empty output names no file: treat it as no output at all.
    if (output && !*output)
        output = nullptr;

    const unsigned width_code = round_texture_size(width);
    const unsigned height_code = round_texture_size(height);
    const unsigned msaa_code = msaa_code_of(msaa);
    const unsigned samples = 1u << (msaa_code - 2);
    const bool is_image = output && is_image_path(output);
    const bool model_output = output && !is_image;
    echo_settings(inputs, output, only, skip, overbright, gamma, hemisphere, quality, width, height, samples, vert,
                  unwrap, eflood, is_image);
    std::cout.flush();

    // A model output no writer takes is refused before anything is read, baked or written.
    if (model_output)
        if (const std::string refusal = model_output_refusal(output); !refusal.empty())
            BOOST_THROW_EXCEPTION(std::runtime_error(refusal));

    // The run never writes over a model it reads: not the model or image output, nor the OBJ
    // writer's material library or the side files of an export through Assimp. (The files the
    // models use are known once they are read.)
    if (output) {
        for (const std::string& path : model_output ? model_output_files(output) : std::vector<std::string>{output})
            refuse_overwriting_inputs(path, inputs);
    }

    // Several objects bake at once in worker processes, as many as the processors this process
    // may use and memory allow. They are forked here, before this process sets up GL, and get the
    // scene once it is loaded. Unwrapping changes the scene between bakes, so such runs, and runs
    // on one processor, bake every object here.
    std::unique_ptr<worker_pool> workers;
    const unsigned processors = unwrap ? 1u : utils::usable_processors();
    if (processors > 1) {
        const unsigned count =
            worker_count(processors, utils::available_memory(),
                         worker_bytes(width, height, samples, ostrel::texture_depth_side(width, height)));
        if (count > 1) {
            const std::string cache_path = folder + "/glsl_cache32.bin";
            // Workers told to prepare make their context for the common case of all of them baking.
            const unsigned threads = rasteriser_threads(count, count);
            workers = std::make_unique<worker_pool>(
                count, [cache_path, threads](int fd) { return serve_bakes(fd, cache_path, threads); });
        }
    }

    // kelvorbatch's GL context needs no window and no display.
    wnd_system::headless_gl_context context;

    const float seconds_per_tick = static_cast<float>(1.0 / static_cast<double>(utils::performance_frequency()));
    wnd_system::log_gl_info();

    gl::glDepthFunc(GL_LESS);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);

    kelvor3::scene scene((folder + "/").c_str());
    shader::program_cache cache(folder + "/glsl_cache32.bin");
    ostrel::shader_set shaders(cache);
    // The workers make their contexts while this process loads the scene (its own context made
    // first, without them in its way).
    if (workers)
        workers->prepare();

    for (const char* input : inputs) {
        const std::string path = input;
        if (logging::mask & logging::level::info)
            logging::info() << "loading " << utils::visible_text(path) << logging::endl;
        const std::uint64_t start = utils::performance_counter();
        // A model that cannot be read, or holds no object, fails the run.
        built_model model;
        if (std::string fault = read_model_file(path, y_up, model); !fault.empty())
            BOOST_THROW_EXCEPTION(std::runtime_error(fault));
        for (const std::string& warning : model.warnings)
            std::cout << "WARNING: " << warning << '\n' << std::flush;
        scene.add_model(path, std::move(model));
        if (logging::mask & logging::level::info) {
            const float ms =
                static_cast<float>(utils::performance_counter() - start) * seconds_per_tick * 1000.0f;
            logging::info() << "loaded in " << ms << " ms" << logging::endl;
        }
    }

    const int img_format = std::clamp(config.get<int>("saving.img_format", 0), 0, 2);
    const std::string image_extension = image_extensions[img_format];
    const int ao_format = std::clamp(config.get<int>("saving.v_ao_format", 0), 0, 2);

    // Which objects the run bakes, and how.
    auto taken = [&](unsigned i) { return object_taken(scene.objects[i].second.name, only, skip); };
    auto bakes_per_vertex = [&](unsigned i) { return vert || !scene.objects[i].second.has_uvs; };

    const std::string output_folder = model_output ? utils::folder_part(output) : std::string();

    // Per-vertex AO that the model output cannot hold is said before the bake.
    if (model_output) {
        for (unsigned i = 0; i < scene.objects.size(); ++i) {
            if (taken(i) && bakes_per_vertex(i)) {
                std::cout << vertex_ao_warning(output, ao_format) << std::flush;
                break;
            }
        }
    }

    // An image output holds one texture: objects that would each write theirs to it are said.
    if (is_image) {
        unsigned writers = 0;
        for (unsigned i = 0; i < scene.objects.size(); ++i)
            writers += taken(i) && !bakes_per_vertex(i);
        std::cout << shared_image_warning(output, writers) << std::flush;
    }

    // Every texture file of the run has a name of its own, fixed before any bake. (An image
    // output is the one file every texture goes to.)
    std::vector<std::string> texture_files(scene.objects.size());
    std::vector<std::string> written;
    if (is_image) {
        written.emplace_back(output);
    } else {
        if (model_output)
            written = model_output_files(output);
        texture_file_names names;
        for (unsigned i = 0; i < scene.objects.size(); ++i) {
            if (!taken(i) || bakes_per_vertex(i))
                continue;
            texture_files[i] = take_texture_file_name(names, scene.objects[i].second.name, i + 1, image_extension);
            written.push_back(output_folder + texture_files[i]);
        }
    }
    // None of the files the run writes replaces an input model or a file one uses.
    if (const std::string refusal = find_overwrite_refusal(written, scene.inputs); !refusal.empty())
        BOOST_THROW_EXCEPTION(std::runtime_error(refusal));

    // The folder the run writes in (the output's, else the current one for the textures) is made,
    // every missing level, now that nothing else refuses the run, and asked whether it takes new
    // files, before any bake: a folder that cannot be made or written in refuses the run.
    if (output)
        ready_output_folder(output);
    else if (!written.empty())
        ready_output_folder(written.front());

    // Texture bakes use the samples the driver offers; the warning about a lowered count is
    // logged at each texture object's turn, as the generator logs it.
    const bake_request request{width,
                               height,
                               ostrel::supported_samples(samples, false),
                               quality,
                               hemisphere,
                               edge_flood_passes(eflood, width, height),
                               eflood != 0};
    batch_baker baker(shaders, scene, request);
    if (workers) {
        std::vector<planned_bake> plan;
        for (unsigned i = 0; i < scene.objects.size(); ++i) {
            if (!taken(i) || (bakes_per_vertex(i) && !model_output))
                continue;
            plan.push_back({i, bakes_per_vertex(i)});
        }
        baker.use_workers(*workers, plan);
        if (baker.workers() && (logging::mask & logging::level::info))
            logging::info() << "baking on " << baker.workers() << " worker processes" << logging::endl;
        for (const std::string& text : workers->start_failures())
            if (logging::mask & logging::level::warn)
                logging::warn() << "a worker process could not start:\n" << text << logging::endl;
    }

    bool all_written = true;
    for (unsigned i = 0; i < scene.objects.size(); ++i) {
        if (!taken(i))
            continue;
        scene.objects[i].second.settings.gamma = gamma;

        if (bakes_per_vertex(i)) {
            if (!model_output)
                continue;
            scene_part& part = scene.objects[i].second;
            std::cout << "Generating per-vertex AO for " << utils::visible_text(part.name) << "...\t" << std::flush;
            part.settings.mode = bake_mode::vertex;
            set_common_settings(part.settings, quality, hemisphere, overbright);
            try {
                part.vertex_ao_texture = baker.take(i, true);
            } catch (...) {
                all_written = false;
                report_bake_failure(failure_text());
                continue;
            }
            part.ao_texture = gl::texture();
            part.needs_bake = false;
            part.settings.scale = ao_scale(quality);
            std::cout << "Ok\n" << std::flush;
            continue;
        }

        if (unwrap) {
            std::cout << "Generating UV coords for " << utils::visible_text(scene.objects[i].second.name) << "...\t"
                      << std::flush;
            scene.unwrap_uvs(i);
            std::cout << "Ok\n" << std::flush;
        }
        // Unwrapping may give the object a buffer set of its own: look it up afresh.
        scene_part& part = scene.objects[i].second;
        std::cout << "Generating texture AO for " << utils::visible_text(part.name) << "...\t" << std::flush;
        part.settings.mode = bake_mode::texture;
        part.settings.w = static_cast<std::int32_t>(width_code);
        part.settings.h = static_cast<std::int32_t>(height_code);
        part.settings.aa = static_cast<std::int32_t>(msaa_code);
        set_common_settings(part.settings, quality, hemisphere, overbright);
        ostrel::supported_samples(samples, true);
        try {
            part.ao_texture = baker.take(i, false);
        } catch (...) {
            all_written = false;
            report_bake_failure(failure_text());
            continue;
        }
        part.vertex_ao_texture = gl::texture();
        part.needs_bake = false;
        part.settings.scale = ao_scale(quality);

        const std::string path = is_image ? std::string(output) : output_folder + texture_files[i];
        std::string reason;
        if (save_ao_texture(part, path, &reason)) {
            if (part.uv_covers_area)
                std::cout << "Ok\n" << std::flush;
            else
                report_empty_texture(part.name);
        } else {
            all_written = false;
            report_write_failure(path, reason);
        }
    }

    if (model_output) {
        kelvor3::model_output model(output, ao_format, y_up);
        for (unsigned i = 0; i < scene.objects.size(); ++i)
            model.write(scene.objects[i].second, texture_files[i]);
        if (!model.close()) {
            all_written = false;
            report_write_failure(output, model.failure());
        }
    }
    return all_written;
}

} // namespace kelvor3
