#pragma once

// Cheap looks at a file's header before it goes to Assimp: some files make Assimp's importers
// hang or allocate for ages, and a few bytes of the header already show it.

namespace kelvor3 {

// Null when the file at path may go to Assimp, else a static text saying what is wrong with it.
// Looked at: PLY (a signature "ply" after any leading white space): the header must end with an
// "end_header" line, and its elements must fit in the bytes after it, one byte each at least.
// OFF (a path ending in ".off", or a file starting with "off" in any case): the vertex and face
// counts of the header must fit in the bytes after it, one byte each at least. Every other file,
// and one that cannot be opened, passes (Assimp then gives its own reason).
const char* find_import_header_fault(const char* path);

} // namespace kelvor3
