#pragma once
// Saving from kelvor without its dialogs: the save dialogs' filters and remembered entries, the
// configuration's saving keys, and the three saves, with the overwrite question and the report
// of a file that could not be written handed in by the caller.

#include <boost/property_tree/ptree.hpp>

#include <functional>
#include <string>
#include <vector>

#include "kelvor3/scene/input_files.hpp"

namespace kelvor3 {

struct scene;
struct scene_part;

// The model save dialog's filter: "FBX", "Wavefront OBJ", "Collada DAE", "Autodesk AutoCAD DXF",
// "All files".
extern const char model_save_filter[];
// The AO texture save dialog's filter: "PNG", "TGA", "HDR".
extern const char texture_save_filter[];

// saving.fmt3d keeps the model dialogs' filter: the open dialog's entry or the save dialog's.
// The save dialog's entry for a stored value: 0..4 as they are, anything else the first entry.
unsigned model_save_entry(int stored);

// saving.fmt2d (default 0) as the texture save dialog's entry; out of range gives 0.
unsigned texture_save_entry(const boost::property_tree::ptree& config);

// The saving settings of config.info, read anew for every save.
struct save_options {
    int image_format = 0;      // saving.img_format clamped to 0..2: ".png", ".tga", ".hdr"
    int vertex_ao_format = 0;  // saving.v_ao_format clamped to 0..2
    bool ask_overwrite = true; // saving.ask_overwrite: ask before replacing an AO image
    bool y_up = true;          // scene.y_up: OBJ output is turned back for a Y-up file
};
save_options read_save_options(const boost::property_tree::ptree& config);

// The extension of an image format 0..2: ".png", ".tga", ".hdr".
const char* image_extension(int image_format);

// What a save asks and reports through its caller.
struct save_callbacks {
    // Whether to replace the existing file at path (true: yes).
    std::function<bool(const std::string& path)> replace_existing;
    // A file that could not be written, with the writer's reason ("" when it gives none); called
    // once per such file, the save goes on.
    std::function<void(const std::string& path, const std::string& reason)> write_failed;
    // The save writes nothing: reason says which of its files would replace a file the loaded
    // models are or use (input_files.hpp), or that no writer takes the model's extension
    // (model_output_refusal). May be left empty.
    std::function<void(const std::string& reason)> refused = nullptr;
    // The model written cannot hold the per-vertex AO its objects carry in the vertex AO format:
    // what to tell the user (vertex_ao_loss). Called at most once per save, after the model is
    // written; may be left empty.
    std::function<void(const std::string& text)> vertex_ao_lost = nullptr;
    // Objects written without AO, or with the AO of an earlier bake, because their bake had not
    // finished or is set to skip: what to tell the user (missing_ao_notes), once per line. Called
    // after the model is written; may be left empty.
    std::function<void(const std::string& text)> ao_missing = nullptr;
};

// The files a box reports, one line each (lines not empty): the first ten, then "and N more files
// (see the log)". The open and the save failure boxes use it.
std::string listed_lines(const std::vector<std::string>& lines);

// The text of the box after a save that could not write `failed` (not empty): "Could not write:"
// and the listed files (each a path, with ": " and the reason when there is one).
std::string write_failure_text(const std::vector<std::string>& failed);

// What the user is told about the objects of a save that carry no AO, or the AO of an earlier
// bake, one line per reason, in this order, each naming its first three objects in scene order:
//   N objects are saved without AO: their bake had not finished ("A", "B", "C" and 2 more)
//   N objects are saved without AO: they are set to skip ("D")
//   N objects are saved with the AO of an earlier bake: their new bake had not finished ("E")
// (for one object "1 object is", "its", "it is"). Empty when every object carries the AO of its
// settings.
std::vector<std::string> missing_ao_notes(const std::vector<const scene_part*>& parts);

// Writes every object of the scene, in scene order, into the model at path: objects with
// per-vertex AO carry it, objects with an AO texture refer to it by its bare file name (the
// object's safe name and the image extension, made unique within the save ignoring case,
// "object_N" for a nameless one) and get it written beside the model, asking first when the
// file exists and options.ask_overwrite is set (answered no: that image is kept, the rest goes
// on). Needs the GL context. Each save writes nothing, and says why through callbacks.refused,
// when no writer takes path or one of its files would replace a file of inputs (scene::inputs).
// When an object carries per-vertex AO that the model's format cannot hold in
// options.vertex_ao_format, says so through callbacks.vertex_ao_lost; tells callbacks.ao_missing
// the missing_ao_notes of its objects.
void save_model_file(const scene& scene, const std::string& path, const save_options& options,
                     const save_callbacks& callbacks);

// Writes the one object with its per-vertex AO (when it has some) as the model at path, refused
// as save_model_file's model is; says through callbacks.vertex_ao_lost when the model's format
// cannot hold that AO, and through callbacks.ao_missing when that AO is an earlier bake's.
void save_vertex_ao_file(const scene_part& part, const std::string& path, const save_options& options,
                         const std::vector<input_file>& inputs, const save_callbacks& callbacks);

// Writes the object's AO texture (it must have one) as the image at path, its format by the
// path's ending (".hdr", ".png", else TGA).
void save_texture_file(const scene_part& part, const std::string& path, const std::vector<input_file>& inputs,
                       const save_callbacks& callbacks);

}  // namespace kelvor3
