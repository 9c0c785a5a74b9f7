// The scene's life: construction, clearing, destruction and appending a model file.

#include "kelvor3/scene/scene.hpp"

#include <algorithm>
#include <limits>

namespace kelvor3 {

namespace {

void reset_bounds(float (&b)[6])
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    b[0] = b[1] = b[2] = inf;
    b[3] = b[4] = b[5] = -inf;
}

}  // namespace

scene::scene(const char* folder) : settings_folder(folder ? folder : ""), selection_settings(empty_selection_settings())
{
    reset_bounds(bounds);
}

scene::~scene() { save_settings(); }

void scene::clear()
{
    save_settings();
    objects.clear();
    files.clear();
    uv_object_count = 0;
    reset_bounds(bounds);
    selection.clear();
    object_count = 0;
    inputs.clear();
    update_selection();
}

void scene::load_file(const std::string& path, bool y_up, const mesh_reader* reader)
{
    built_model model;
    read_model(path, y_up, model, reader);
    add_model(path, std::move(model));
}

void scene::add_model(const std::string& path, built_model&& model)
{
    // The settings path moves to the new model only once its objects are in: a load that
    // throws leaves the scene tied to the settings file it had, so the next save cannot
    // overwrite this model's file with other objects.
    std::string new_settings_path = settings_path_for(settings_folder, path);
    const std::size_t first_new = objects.size();
    files.reserve(files.size() + 1);
    std::vector<std::string> side_files = std::move(model.side_files);
    files.emplace_back(std::move(model), objects);
    settings_path = std::move(new_settings_path);
    inputs.push_back({path, path});
    for (std::string& side_file : side_files)
        inputs.push_back({std::move(side_file), path});

    for (std::size_t i = first_new; i < objects.size(); ++i) {
        const scene_part& part = objects[i].second;
        for (int a = 0; a < 3; ++a) {
            bounds[a] = std::min(bounds[a], part.bounds[a]);
            bounds[a + 3] = std::max(bounds[a + 3], part.bounds[a + 3]);
        }
        if (part.has_uvs)
            ++uv_object_count;
    }

    load_settings();

    const auto n = std::uint32_t(objects.size());
    selection.resize((n + 31) / 32, 0u);
    if (n % 32 != 0)
        selection.back() &= (1u << (n % 32)) - 1;
    object_count = n;
    update_selection();
}

}  // namespace kelvor3
