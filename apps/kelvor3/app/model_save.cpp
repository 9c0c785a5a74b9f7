#include "kelvor3/app/model_save.hpp"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/scene/ao_image.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "kelvor3/scene/scene.hpp"
#include "kelvor3/scene/user_config.hpp"
#include "utils/path_parts.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

const char model_save_filter[] =
    "FBX\0*.fbx\0Wavefront OBJ\0*.obj\0Collada DAE\0*.dae\0Autodesk AutoCAD DXF\0*.dxf\0"
    "All files\0*.*\0";
const char texture_save_filter[] = "PNG\0*.png\0TGA\0*.tga\0HDR\0*.hdr\0";

namespace {

// The save dialog's entries: FBX, OBJ, COLLADA, DXF and "All files".
constexpr int model_save_entries = 5;

// Files named in a failure box at most; the log names them all.
constexpr std::size_t listed_failures = 10;

// Objects named in a note about missing AO at most.
constexpr std::size_t named_objects = 3;

// Whether a file exists at path; an error counts as none.
bool file_exists(const std::string& path)
{
    boost::system::error_code ec;
    return boost::filesystem::exists(path, ec) && !ec;
}

// True when refusal says why the save writes nothing; callbacks.refused is then told.
bool refused_for(const std::string& refusal, const save_callbacks& callbacks)
{
    if (refusal.empty())
        return false;
    if (callbacks.refused)
        callbacks.refused(refusal);
    return true;
}

void write_texture(const scene_part& part, const std::string& path, const save_callbacks& callbacks)
{
    std::string reason;
    if (!save_ao_texture(part, path, &reason))
        callbacks.write_failed(path, reason);
}

// True when one of paths would replace a file of inputs; callbacks.refused is then told why.
bool refused(const std::vector<std::string>& paths, const std::vector<input_file>& inputs,
             const save_callbacks& callbacks)
{
    return refused_for(find_overwrite_refusal(paths, inputs), callbacks);
}

// Tells the caller when the model written at path cannot hold the per-vertex AO it was given.
void tell_vertex_ao_loss(const std::string& path, const save_options& options, const save_callbacks& callbacks)
{
    const std::string loss = vertex_ao_loss(path, options.vertex_ao_format);
    if (!loss.empty() && callbacks.vertex_ao_lost)
        callbacks.vertex_ao_lost(loss);
}

// Tells the caller which objects of a model written went without the AO of their settings.
void tell_missing_ao(const std::vector<const scene_part*>& parts, const save_callbacks& callbacks)
{
    if (callbacks.ao_missing)
        for (const std::string& note : missing_ao_notes(parts))
            callbacks.ao_missing(note);
}

// "N objects are saved <how>: <why_many> (names)", or for one object "1 object is saved <how>:
// <why_one> (name)".
std::string missing_ao_note(const std::vector<const scene_part*>& parts, const char* how, const char* why_many,
                            const char* why_one)
{
    const bool one = parts.size() == 1;
    std::string text = std::to_string(parts.size()) + (one ? " object is saved " : " objects are saved ") + how +
                       ": " + (one ? why_one : why_many) + " (";
    for (std::size_t i = 0; i < parts.size() && i < named_objects; ++i)
        text += (i == 0 ? "" : ", ") + utils::quoted_text(parts[i]->name);
    if (parts.size() > named_objects)
        text += " and " + std::to_string(parts.size() - named_objects) + " more";
    return text + ")";
}

}  // namespace

std::vector<std::string> missing_ao_notes(const std::vector<const scene_part*>& parts)
{
    std::vector<const scene_part*> unfinished, skipped, earlier;
    for (const scene_part* part : parts) {
        const bool has_ao = part->ao_texture.name || part->vertex_ao_texture.name;
        if (has_ao) {
            // A restarted bake leaves the last result in place until the new one replaces it.
            if (part->needs_bake && part->settings.mode != bake_mode::skip)
                earlier.push_back(part);
        } else {
            (part->settings.mode == bake_mode::skip ? skipped : unfinished).push_back(part);
        }
    }
    std::vector<std::string> notes;
    if (!unfinished.empty())
        notes.push_back(missing_ao_note(unfinished, "without AO", "their bake had not finished",
                                        "its bake had not finished"));
    if (!skipped.empty())
        notes.push_back(missing_ao_note(skipped, "without AO", "they are set to skip", "it is set to skip"));
    if (!earlier.empty())
        notes.push_back(missing_ao_note(earlier, "with the AO of an earlier bake", "their new bake had not finished",
                                        "its new bake had not finished"));
    return notes;
}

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
    if (refused_for(model_output_refusal(path), callbacks))
        return;
    const std::string folder = utils::folder_part(path);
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
    if (!model.close()) {
        callbacks.write_failed(path, model.failure());
        return;
    }
    if (vertex_ao)
        tell_vertex_ao_loss(path, options, callbacks);
    std::vector<const scene_part*> parts;
    for (const scene_object& object : scene.objects)
        parts.push_back(&object.second);
    tell_missing_ao(parts, callbacks);
}

void save_vertex_ao_file(const scene_part& part, const std::string& path, const save_options& options,
                         const std::vector<input_file>& inputs, const save_callbacks& callbacks)
{
    if (refused_for(model_output_refusal(path), callbacks) || refused(model_output_files(path), inputs, callbacks))
        return;
    model_output model(path, options.vertex_ao_format, options.y_up);
    model.write(part, std::string());
    if (!model.close()) {
        callbacks.write_failed(path, model.failure());
        return;
    }
    if (part.vertex_ao_texture.name)
        tell_vertex_ao_loss(path, options, callbacks);
    tell_missing_ao({&part}, callbacks);
}

void save_texture_file(const scene_part& part, const std::string& path, const std::vector<input_file>& inputs,
                       const save_callbacks& callbacks)
{
    if (refused({path}, inputs, callbacks))
        return;
    write_texture(part, path, callbacks);
}

}  // namespace kelvor3
