#include "kelvor3/formats/format_modules.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include "kelvor3/formats/assimp_reader.hpp"
#include "kelvor3/formats/assimp_writer.hpp"
#include "kelvor3/formats/collada_writer.hpp"
#include "kelvor3/formats/dxf_writer.hpp"
#include "kelvor3/formats/fbx_file_writer.hpp"
#include "kelvor3/formats/lwo_reader.hpp"
#include "kelvor3/formats/obj_reader.hpp"
#include "kelvor3/formats/obj_writer.hpp"

namespace kelvor3 {

namespace {

// The writers, as an output path's extension picks them.
enum class writer_kind { obj, collada, dxf, fbx, assimp };

writer_kind writer_for(std::string_view path)
{
    using boost::algorithm::iends_with;
    if (iends_with(path, ".obj"))
        return writer_kind::obj;
    if (iends_with(path, ".dae"))
        return writer_kind::collada;
    if (iends_with(path, ".dxf"))
        return writer_kind::dxf;
    if (iends_with(path, ".fbx"))
        return writer_kind::fbx;
    return writer_kind::assimp;
}

} // namespace

mesh_reader pick_mesh_reader(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return {obj_reader_open, obj_reader_next, obj_reader_close, nullptr, obj_reader_side_files,
                obj_reader_warnings};
    if (boost::algorithm::iends_with(path, ".lwo"))
        return {lwo_reader_open, lwo_reader_next, lwo_reader_close, lwo_reader_error};
    return {assimp_reader_open, assimp_reader_next, assimp_reader_close, assimp_reader_error, assimp_reader_side_files};
}

mesh_writer pick_mesh_writer(std::string_view path)
{
    switch (writer_for(path)) {
    case writer_kind::obj:
        return {obj_writer_open, obj_writer_write, obj_writer_close, obj_writer_error};
    case writer_kind::collada:
        return {dae_writer_open, dae_writer_write, dae_writer_close, dae_writer_error};
    case writer_kind::dxf:
        return {dxf_writer_open, dxf_writer_write, dxf_writer_close, dxf_writer_error};
    case writer_kind::fbx:
        return {fbx_file_writer_open, fbx_file_writer_write, fbx_file_writer_close, fbx_file_writer_error};
    case writer_kind::assimp:
        break;
    }
    return {assimp_writer_open, assimp_writer_write, assimp_writer_close, assimp_writer_error};
}

std::string writer_refusal(const std::string& path)
{
    return writer_for(path) == writer_kind::assimp ? assimp_writer_refusal(path) : std::string();
}

std::vector<std::string> model_output_files(const std::string& path)
{
    switch (writer_for(path)) {
    case writer_kind::obj:
        return {path, material_library_path(path)};
    case writer_kind::collada:
    case writer_kind::dxf:
    case writer_kind::fbx:
        return {path};
    case writer_kind::assimp:
        break;
    }
    return assimp_writer_files(path);
}

bool writer_keeps_vertex_ao(std::string_view path, int ao_format)
{
    switch (writer_for(path)) {
    case writer_kind::obj:
        return ao_format == u_texcoord || ao_format == w_texcoord;
    case writer_kind::collada:
        return ao_format == vertex_color || ao_format == u_texcoord;
    case writer_kind::dxf:
        return false;
    case writer_kind::fbx:
    case writer_kind::assimp:
        break;
    }
    // The FBX writer and the Assimp bridge write no W texture coordinate; some of the bridge's
    // exporters drop more.
    if (ao_format != vertex_color && ao_format != u_texcoord)
        return false;
    using boost::algorithm::iends_with;
    for (const char* extension : {".stl", ".stp"})
        if (iends_with(path, extension))
            return false;
    return !(ao_format == vertex_color && iends_with(path, ".3ds"));
}

} // namespace kelvor3
