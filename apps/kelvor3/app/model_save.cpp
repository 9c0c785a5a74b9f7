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
    "Autodesc FBX\0*.fbx\0Wavefront OBJ\0*.obj\0Collada DAE\0*.dae\0All files\0*.*\0";
const char texture_save_filter[] = "PNG\0*.png\0TGA\0*.tga\0HDR\0*.hdr\0";

namespace {

// "All files": the save dialog's last entry, stored as it was when DXF came before it.
constexpr unsigned all_files_entry = 3;
constexpr int all_files_value = 4;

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
        callbacks.write_failed(path);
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
    if (stored >= 0 && stored < int(all_files_entry))
        return unsigned(stored);
    return stored == all_files_value ? all_files_entry : 0;
}

int model_save_value(unsigned entry)
{
    return entry == all_files_entry ? all_files_value : int(entry);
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
    texture_file_names names;
    model_output model(path, options.vertex_ao_format, options.y_up);
    bool vertex_ao = false;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const scene_part& part = scene.objects[i].second;
        if (part.vertex_ao_texture.name || !part.ao_texture.name) {
            vertex_ao = vertex_ao || part.vertex_ao_texture.name;
            model.write(part, std::string());
            continue;
        }
        const std::string file = take_texture_file_name(names, part.name, i + 1, extension);
        model.write(part, file);
        const std::string full = folder + file;
        if (!options.ask_overwrite || !file_exists(full) || callbacks.replace_existing(full))
            write_texture(part, full, callbacks);
    }
    if (!model.close())
        callbacks.write_failed(path);
    else if (vertex_ao)
        tell_vertex_ao_loss(path, options, callbacks);
}

void save_vertex_ao_file(const scene_part& part, const std::string& path, const save_options& options,
                         const save_callbacks& callbacks)
{
    model_output model(path, options.vertex_ao_format, options.y_up);
    model.write(part, std::string());
    if (!model.close())
        callbacks.write_failed(path);
    else if (part.vertex_ao_texture.name)
        tell_vertex_ao_loss(path, options, callbacks);
}

void save_texture_file(const scene_part& part, const std::string& path, const save_callbacks& callbacks)
{
    write_texture(part, path, callbacks);
}

}  // namespace kelvor3
