#include "kelvor3/app/model_save.hpp"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include "kelvor3/batch/batch_options.hpp"
#include "kelvor3/batch/batch_steps.hpp"
#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "kelvor3/scene/scene.hpp"

namespace kelvor3 {

const char model_save_filter[] =
    "Autodesc FBX\0*.fbx\0Wavefront OBJ\0*.obj\0Collada DAE\0*.dae\0Autodesk AutoCAD DXF\0*.dxf\0"
    "All files\0*.*\0";
const char texture_save_filter[] = "PNG\0*.png\0TGA\0*.tga\0HDR\0*.hdr\0";

namespace {

// The save dialog's entries: FBX, OBJ, COLLADA, DXF and "All files".
constexpr int model_save_entries = 5;

// Files named in a failure box at most; the log names them all.
constexpr std::size_t listed_failures = 10;

// Whether a file exists at path; an error counts as none.
bool file_exists(const std::string& path)
{
    boost::system::error_code ec;
    return boost::filesystem::exists(path, ec) && !ec;
}

void write_texture(const scene_part& part, const std::string& path, const save_callbacks& callbacks)
{
    if (!save_ao_texture(part, path))
        callbacks.write_failed(path, std::string());
}

// True when one of paths would replace a file of inputs; callbacks.refused is then told why.
bool refused(const std::vector<std::string>& paths, const std::vector<input_file>& inputs,
             const save_callbacks& callbacks)
{
    const std::string refusal = find_overwrite_refusal(paths, inputs);
    if (refusal.empty())
        return false;
    if (callbacks.refused)
        callbacks.refused(refusal);
    return true;
}

// Tells the caller when the model written at path cannot hold the per-vertex AO it was given.
void tell_vertex_ao_loss(const std::string& path, const save_options& options, const save_callbacks& callbacks)
{
    const std::string loss = vertex_ao_loss(path, options.vertex_ao_format);
    if (!loss.empty() && callbacks.vertex_ao_lost)
        callbacks.vertex_ao_lost(loss);
}

}  // namespace

unsigned model_save_entry(int stored)
{
    return stored >= 0 && stored < model_save_entries ? unsigned(stored) : 0;
}

unsigned texture_save_entry(const boost::property_tree::ptree& config)
{
    const int stored = config.get("saving.fmt2d", 0);
    return stored >= 0 && stored <= 2 ? unsigned(stored) : 0;
}

save_options read_save_options(const boost::property_tree::ptree& config)
{
    save_options options;
    options.image_format = std::clamp(config.get("saving.img_format", 0), 0, 2);
    options.vertex_ao_format = std::clamp(config.get("saving.v_ao_format", 0), 0, 2);
    options.ask_overwrite = config.get("saving.ask_overwrite", true);
    options.y_up = config_y_up(config);
    return options;
}

const char* image_extension(int image_format)
{
    static const char* const extensions[3] = {".png", ".tga", ".hdr"};
    return extensions[std::clamp(image_format, 0, 2)];
}

std::string listed_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < listed_failures; ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    if (lines.size() > listed_failures)
        text += "\nand " + std::to_string(lines.size() - listed_failures) + " more files (see the log)";
    return text;
}

std::string write_failure_text(const std::vector<std::string>& failed)
{
    return "Could not write:\n" + listed_lines(failed);
}

void save_model_file(const scene& scene, const std::string& path, const save_options& options,
                     const save_callbacks& callbacks)
{
    const std::string folder = folder_part(path.c_str());
    const std::string extension = image_extension(options.image_format);
    // Every file of the save is named before any is written.
    texture_file_names names;
    std::vector<std::string> textures(scene.objects.size());
    std::vector<std::string> written = model_output_files(path);
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const scene_part& part = scene.objects[i].second;
        if (part.vertex_ao_texture.name || !part.ao_texture.name)
            continue;
        textures[i] = take_texture_file_name(names, part.name, i + 1, extension);
        written.push_back(folder + textures[i]);
    }
    if (refused(written, scene.inputs, callbacks))
        return;
    model_output model(path, options.vertex_ao_format, options.y_up);
    bool vertex_ao = false;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const scene_part& part = scene.objects[i].second;
        model.write(part, textures[i]);
        if (textures[i].empty()) {
            vertex_ao = vertex_ao || part.vertex_ao_texture.name;
            continue;
        }
        const std::string full = folder + textures[i];
        if (!options.ask_overwrite || !file_exists(full) || callbacks.replace_existing(full))
            write_texture(part, full, callbacks);
    }
    if (!model.close())
        callbacks.write_failed(path, model.failure());
    else if (vertex_ao)
        tell_vertex_ao_loss(path, options, callbacks);
}

void save_vertex_ao_file(const scene_part& part, const std::string& path, const save_options& options,
                         const std::vector<input_file>& inputs, const save_callbacks& callbacks)
{
    if (refused(model_output_files(path), inputs, callbacks))
        return;
    model_output model(path, options.vertex_ao_format, options.y_up);
    model.write(part, std::string());
    if (!model.close())
        callbacks.write_failed(path, model.failure());
    else if (part.vertex_ao_texture.name)
        tell_vertex_ao_loss(path, options, callbacks);
}

void save_texture_file(const scene_part& part, const std::string& path, const std::vector<input_file>& inputs,
                       const save_callbacks& callbacks)
{
    if (refused({path}, inputs, callbacks))
        return;
    write_texture(part, path, callbacks);
}

}  // namespace kelvor3
