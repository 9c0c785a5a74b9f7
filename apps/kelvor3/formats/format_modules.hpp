#pragma once

// Choice of the model reader and writer module by the path's extension.
//
// Each module lives in apps/kelvor3/formats/<module>.hpp/.cpp and declares its three functions
// there, in namespace kelvor3:
//   obj_reader.hpp  obj_reader_open / obj_reader_next / obj_reader_close
//                   and obj_reader_side_files, the libraries and textures the model names, and
//                   obj_reader_warnings, what the user is told about the model
//   lwo_reader.hpp  lwo_reader_open / lwo_reader_next / lwo_reader_close
//                   and lwo_reader_error, the reason a file could not be read
//   assimp_reader.hpp  assimp_reader_open / assimp_reader_next / assimp_reader_close   (Assimp bridge)
//                   and assimp_reader_error, the reason a file could not be imported, and
//                   assimp_reader_side_files, the files the import read or found named
//   obj_writer.hpp  obj_writer_open / obj_writer_write / obj_writer_close
//   collada_writer.hpp  dae_writer_open / dae_writer_write / dae_writer_close
//                   and dae_writer_error, the reason a file could not be written
//   dxf_writer.hpp  dxf_writer_open / dxf_writer_write / dxf_writer_close
//   fbx_file_writer.hpp  fbx_file_writer_open / fbx_file_writer_write / fbx_file_writer_close
//                   (binary FBX) and fbx_file_writer_error, the reason a file could not be written
//   assimp_writer.hpp  assimp_writer_open / assimp_writer_write / assimp_writer_close
//                   (Assimp bridge) and assimp_writer_error, the reason a file could not be
//                   written, and assimp_writer_files, the files close writes (a glTF's buffer
//                   beside the model)

#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

// Reader for a model path: ".obj" the OBJ reader, ".lwo" the LWO reader, anything else the
// Assimp bridge (which detects the format from the file). Suffixes match case-insensitively
// on the whole path. open, next and close are always set; error for the LWO reader and the
// Assimp bridge, side_files for the Assimp bridge and the OBJ reader, warnings for the OBJ reader.
mesh_reader pick_mesh_reader(std::string_view path);

// Writer for an output path: ".obj" the OBJ writer, ".dae" the COLLADA writer, ".dxf" the DXF
// writer, ".fbx" the binary FBX writer, anything else the Assimp bridge (which picks its exporter
// from the extension). Suffixes match case-insensitively. open, write and close are always set;
// error for the COLLADA writer, the FBX writer and the Assimp bridge.
mesh_writer pick_mesh_writer(std::string_view path);

// Why no model can be written to path, "" when one can: the project's own writers take their
// extensions; for any other the Assimp bridge says (assimp_writer_refusal: no exporter takes the
// extension, a path without one included, or the model would refer to a side file by another
// name). Touches no file.
std::string writer_refusal(const std::string& path);

// The files a model written to path consists of, path first, as the writer pick_mesh_writer
// gives for path writes them: for OBJ its material library too, for output through Assimp the
// side files its exporter writes (a glTF's ".bin"). Touches no file.
std::vector<std::string> model_output_files(const std::string& path);

// Whether the writer that path picks stores per-vertex AO in the given vertex_ao_format
// (0 vertex colour, 1 U, 2 W texture coordinate). OBJ: 1 and 2 (no vertex colours); COLLADA:
// 0 and 1; DXF: none; FBX: 0 and 1; the Assimp bridge: 0 and 1, except that its STL and STEP
// writers keep neither and its 3DS writer keeps no colours.
bool writer_keeps_vertex_ao(std::string_view path, int ao_format);

} // namespace kelvor3
