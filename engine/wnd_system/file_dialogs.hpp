#pragma once
// The open and save dialogs, modal over the main window; no frame is drawn while one is open.

#include "wnd_system/drop_target.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wnd_system {

// The open dialog for models: several files may be chosen. `filter_index` (0-based) selects the
// filter entry shown first and comes back as the entry the user ended with (detail::open_filters:
// "FBX", "Wavefront OBJ", "3D Studio 3DS", "Collada DAE", "Autodesk AutoCAD DXF",
// "LightWave 3D LWO", "Alembic ABC", "All files" for every name). Returns the chosen paths, or an
// empty list (index unchanged) when cancelled.
file_list get_open_filenames(unsigned& filter_index);

// The save dialog with the caller's `filter`: pairs of description and pattern, each ended by a
// zero byte, the list ended by one more ("PNG\0*.png\0All files\0*.*\0\0"); patterns may list
// several separated by ';'. A name typed without an extension gets the chosen filter's first
// extension, and replacing an existing file is asked about with that final name. Returns the
// path and the filter index the user ended with, or empty (index unchanged) when cancelled.
std::optional<std::string> get_save_filename(const char* filter, unsigned& filter_index);

namespace detail {

// A filter entry: its description and patterns ("*.obj", "*.*").
struct file_filter {
    std::string description;
    std::string patterns;  // ';'-separated
};

// The open dialog's filter entries, in the order shown.
const std::vector<file_filter>& open_filters();

// Whether `name` (a file name, not a path) matches one of `patterns`: "*.*" and "*" match every
// name, "*.ext" names ending in ".ext" whatever the letters' case.
bool filter_matches(const std::string& patterns, const std::string& name);

// `path` with the first concrete extension of `patterns` appended when its file name has none;
// unchanged when the patterns give no concrete extension ("*.*").
std::string with_default_extension(const std::string& path, const std::string& patterns);

}  // namespace detail

}  // namespace wnd_system
