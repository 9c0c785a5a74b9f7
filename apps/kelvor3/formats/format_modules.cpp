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

mesh_reader pick_mesh_reader(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return {obj_reader_open, obj_reader_next, obj_reader_close, nullptr, obj_reader_side_files,
                obj_reader_warnings};
    if (boost::algorithm::iends_with(path, ".lwo"))
        return {lwo_reader_open, lwo_reader_next, lwo_reader_close, lwo_reader_error};
    return {fbx_reader_open, fbx_reader_next, fbx_reader_close, fbx_reader_error, fbx_reader_side_files};
}

mesh_writer pick_mesh_writer(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return {obj_writer_open, obj_writer_write, obj_writer_close, obj_writer_error};
    if (boost::algorithm::iends_with(path, ".dae"))
        return {dae_writer_open, dae_writer_write, dae_writer_close, dae_writer_error};
    if (boost::algorithm::iends_with(path, ".dxf"))
        return {dxf_writer_open, dxf_writer_write, dxf_writer_close, dxf_writer_error};
    if (boost::algorithm::iends_with(path, ".fbx"))
        return {fbx_file_writer_open, fbx_file_writer_write, fbx_file_writer_close, fbx_file_writer_error};
    return {fbx_writer_open, fbx_writer_write, fbx_writer_close, fbx_writer_error};
}

bool writer_keeps_vertex_ao(std::string_view path, int ao_format)
{
    using boost::algorithm::iends_with;
    if (iends_with(path, ".obj"))
        return ao_format == u_texcoord || ao_format == w_texcoord;
    if (iends_with(path, ".dae"))
        return ao_format == vertex_color || ao_format == u_texcoord;
    if (iends_with(path, ".dxf"))
        return false;
    // The FBX writer and the Assimp bridge write no W texture coordinate; some of the bridge's
    // exporters drop more.
    if (ao_format != vertex_color && ao_format != u_texcoord)
        return false;
    for (const char* extension : {".stl", ".stp"})
        if (iends_with(path, extension))
            return false;
    return !(ao_format == vertex_color && iends_with(path, ".3ds"));
}

} // namespace kelvor3
