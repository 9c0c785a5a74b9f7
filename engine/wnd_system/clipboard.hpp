#pragma once
// An 8-bit grey image on the desktop's clipboard.

namespace wnd_system {

// Puts the width x height grey image `pixels` (one byte per pixel, rows packed, the first row on
// top) on the clipboard as an RGB image of the same greys. It stays pasteable until another
// program takes the clipboard, and is handed to a clipboard manager when the host ends. Reports
// nothing; an empty image or a desktop without a clipboard leaves the clipboard as it was.
void copy_image_to_clipboard(unsigned width, unsigned height, const unsigned char* pixels);

}  // namespace wnd_system
