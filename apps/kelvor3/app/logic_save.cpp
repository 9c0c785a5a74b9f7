// Saving models and AO from kelvor: the save dialogs, the overwrite question, the report of files
// that could not be written and of per-vertex AO a model cannot hold, the wait cursor, and the
// clipboard copy.

#include "kelvor3/app/logic.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvor3/app/model_save.hpp"
#include "kelvor3/scene/ao_readback.hpp"
#include "kelvor3/scene/model_export.hpp"
#include "logging/log.hpp"
#include "utils/reason_text.hpp"
#include "wnd_system/clipboard.hpp"
#include "wnd_system/file_dialogs.hpp"
#include "wnd_system/message_box.hpp"
#include "wnd_system/window_services.hpp"

namespace kelvor3 {

namespace {

// The wait cursor while a save writes; the arrow again on every way out.
struct wait_cursor {
    wait_cursor() { wnd_system::show_wait_cursor(true); }
    ~wait_cursor() { wnd_system::show_wait_cursor(false); }
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

// The questions and reports of one save: each file that could not be written is logged at once
// and named in one box when the save is over; so are per-vertex AO that the model cannot hold
// and objects saved without the AO of their settings, as warnings in a box of their own after it.
struct save_session {
    explicit save_session(wnd_system::window_handle window) : window(window) {}

    wnd_system::window_handle window;
    std::vector<std::string> failed;
    std::string refusal;
    std::vector<std::string> warnings;

    save_callbacks callbacks()
    {
        return {[this](const std::string& path) {
                    return wnd_system::show_message_box(window, utils::visible_text(path) + " already exists.\nOverwrite?",
                                                        "Overwrite?", wnd_system::box_buttons::yes_no,
                                                        wnd_system::box_icon::question) != wnd_system::box_answer::no;
                },
                [this](const std::string& path, const std::string& reason) {
                    log_write_failure(path, reason);
                    failed.push_back(utils::visible_text(reason.empty() ? path : path + ": " + reason));
                },
                [this](const std::string& reason) {
                    if (logging::mask & logging::level::error)
                        logging::error() << reason << logging::endl;
                    refusal = reason;
                },
                [this](const std::string& text) { warn(text); },
                [this](const std::string& text) { warn(text); }};
    }

    void warn(const std::string& text)
    {
        if (logging::mask & logging::level::warn)
            logging::warn() << text << logging::endl;
        warnings.push_back(text);
    }

    // Shows the box saying why the save wrote nothing, or naming the files that could not be
    // written, when there are any.
    void report() const
    {
        if (!refusal.empty())
            wnd_system::show_message_box(window, refusal, "Save", wnd_system::box_buttons::ok,
                                         wnd_system::box_icon::error);
        else if (!failed.empty())
            wnd_system::show_message_box(window, write_failure_text(failed), "Save", wnd_system::box_buttons::ok,
                                         wnd_system::box_icon::error);
        if (warnings.empty())
            return;
        std::string text;
        for (const std::string& line : warnings)
            text += (text.empty() ? "" : "\n") + line;
        wnd_system::show_message_box(window, text, "Save", wnd_system::box_buttons::ok, wnd_system::box_icon::warning);
    }
};

// The save dialog with `filter` showing `entry`; once a file is chosen: the wait cursor,
// remember(the entry the user ended with), write(path, the session's callbacks), then the box
// naming the files that could not be written. A cancelled dialog changes nothing.
void save_through_dialog(wnd_system::window_handle window, const char* filter, unsigned entry,
                         const std::function<void(unsigned)>& remember,
                         const std::function<void(const std::string&, const save_callbacks&)>& write)
{
    const std::optional<std::string> path = wnd_system::get_save_filename(filter, entry);
    if (!path)
        return;
    save_session session(window);
    {
        wait_cursor busy;
        remember(entry);
        write(*path, session.callbacks());
    }
    session.report();
}

}  // namespace

void logic::save_model()
{
    save_through_dialog(
        window, model_save_filter, model_save_entry(config->get("saving.fmt3d", 0)),
        [this](unsigned entry) { config->put("saving.fmt3d", entry); },
        [this](const std::string& path, const save_callbacks& callbacks) {
            save_model_file(scene, path, read_save_options(*config), callbacks);
        });
}

void logic::save_ao_texture_as(scene_part& object)
{
    if (!object.ao_texture.name)
        return;
    save_through_dialog(
        window, texture_save_filter, texture_save_entry(*config),
        [this](unsigned entry) { config->put("saving.fmt2d", entry); },
        [this, &object](const std::string& path, const save_callbacks& callbacks) {
            save_texture_file(object, path, scene.inputs, callbacks);
        });
}

void logic::save_vertex_ao_as(scene_part& object)
{
    if (!object.vertex_ao_texture.name)
        return;
    save_through_dialog(
        window, model_save_filter, model_save_entry(config->get("saving.fmt3d", 0)),
        [this](unsigned entry) { config->put("saving.fmt3d", entry); },
        [this, &object](const std::string& path, const save_callbacks& callbacks) {
            save_vertex_ao_file(object, path, read_save_options(*config), scene.inputs, callbacks);
        });
}

void logic::copy_ao_texture(scene_part& object)
{
    if (!object.ao_texture.name)
        return;
    unsigned width = 0, height = 0;
    // The read-back's first row is the texture's top row, as the clipboard wants it.
    const std::unique_ptr<unsigned char[]> pixels = read_ao_texture_bytes(object, width, height);
    wnd_system::copy_image_to_clipboard(width, height, pixels.get());
}

}  // namespace kelvor3
