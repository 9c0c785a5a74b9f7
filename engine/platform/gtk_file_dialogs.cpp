// The open and save dialogs: GTK 3 file choosers, modal over the main window.

#include "platform/gtk_host_window.hpp"
#include "platform/sdl_host_internal.hpp"

#include "utils/path_parts.hpp"
#include "wnd_system/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <vector>

namespace wnd_system {

namespace {

// The (description, pattern) pairs of a double-zero-terminated filter text.
std::vector<detail::file_filter> parse_filter(const char* text)
{
    std::vector<detail::file_filter> filters;
    while (text && *text) {
        detail::file_filter filter;
        filter.description = text;
        text += filter.description.size() + 1;
        if (!*text)
            break;
        filter.patterns = text;
        text += filter.patterns.size() + 1;
        filters.push_back(std::move(filter));
    }
    return filters;
}

gboolean match_filter(const GtkFileFilterInfo* info, gpointer data)
{
    const auto* filter = static_cast<const detail::file_filter*>(data);
    const char* name = info->display_name ? info->display_name : info->filename;
    return name && detail::filter_matches(filter->patterns, name);
}

// A file chooser with the filters, the given one preselected, modal over the host window.
struct chooser {
    GtkWidget* dialog = nullptr;
    std::vector<GtkFileFilter*> filters;

    chooser(const char* title, GtkFileChooserAction action, const char* accept,
            const std::vector<detail::file_filter>& entries, unsigned index)
    {
        dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel",
                                             GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT,
                                             nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
        for (const detail::file_filter& entry : entries) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, entry.description.c_str());
            gtk_file_filter_add_custom(filter,
                                       GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME |
                                                          GTK_FILE_FILTER_FILENAME),
                                       match_filter, const_cast<detail::file_filter*>(&entry),
                                       nullptr);
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
            filters.push_back(filter);
        }
        if (index < filters.size())
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filters[index]);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_widget_realize(dialog);
        detail::make_transient_for_host(dialog);
    }

    ~chooser()
    {
        gtk_widget_destroy(dialog);
        // GTK's pending work (the unmap, focus changes) finishes before the window takes input
        // again, and what the window missed meanwhile is forgotten.
        detail::pump_desktop_services();
        detail::clear_stale_input();
    }

    chooser(const chooser&) = delete;
    chooser& operator=(const chooser&) = delete;

    // The index of the filter shown now; `fallback` when none.
    unsigned filter_index(unsigned fallback) const
    {
        GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (filters[i] == current)
                return unsigned(i);
        return fallback;
    }
};

bool file_exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Asks whether to replace `path`; true for yes.
bool confirm_replace(GtkWidget* parent, const std::string& path)
{
    const std::string name = path.substr(utils::file_name_start(path));
    GtkWidget* question = gtk_message_dialog_new(
        GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO,
        "%s already exists.\nDo you want to replace it?", name.c_str());
    gtk_window_set_title(GTK_WINDOW(question), "Confirm Save As");
    const bool yes = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(question);
    return yes;
}

}  // namespace

file_list get_open_filenames(unsigned& filter_index)
{
    file_list result;
    if (!detail::start_desktop_services())
        return result;
    chooser open("Open", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", detail::open_filters(), filter_index);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(open.dialog), TRUE);
    if (gtk_dialog_run(GTK_DIALOG(open.dialog)) != GTK_RESPONSE_ACCEPT)
        return result;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(open.dialog));
    std::vector<std::string> paths;
    for (GSList* item = names; item; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    if (paths.empty())
        return result;
    filter_index = open.filter_index(filter_index);
    result.paths = std::make_unique<std::string[]>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        result.paths[i] = std::move(paths[i]);
    result.count = unsigned(paths.size());
    return result;
}

std::optional<std::string> get_save_filename(const char* filter, unsigned& filter_index)
{
    if (!detail::start_desktop_services())
        return std::nullopt;
    const std::vector<detail::file_filter> entries = parse_filter(filter);
    chooser save("Save As", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", entries, filter_index);
    // Replacing is asked about below, once the default extension is on the name.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(save.dialog), FALSE);
    for (;;) {
        if (gtk_dialog_run(GTK_DIALOG(save.dialog)) != GTK_RESPONSE_ACCEPT)
            return std::nullopt;
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(save.dialog));
        if (!chosen)
            continue;
        std::string path = chosen;
        g_free(chosen);
        const unsigned index = save.filter_index(filter_index);
        if (index < entries.size())
            path = detail::with_default_extension(path, entries[index].patterns);
        if (file_exists(path) && !confirm_replace(save.dialog, path))
            continue;
        filter_index = index;
        return path;
    }
}

}  // namespace wnd_system
