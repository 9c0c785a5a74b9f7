#include "kelvor3/formats/format_modules.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include "kelvor3/formats/collada_writer.hpp"
#include "kelvor3/formats/fbx_reader.hpp"
#include "kelvor3/formats/fbx_writer.hpp"
#include "kelvor3/formats/lwo_reader.hpp"
#include "kelvor3/formats/obj_reader.hpp"
#include "kelvor3/formats/obj_writer.hpp"

namespace kelvor3 {

mesh_reader pick_mesh_reader(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return {obj_reader_open, obj_reader_next, obj_reader_close};
    if (boost::algorithm::iends_with(path, ".lwo"))
        return {lwo_reader_open, lwo_reader_next, lwo_reader_close};
    return {fbx_reader_open, fbx_reader_next, fbx_reader_close, fbx_reader_error};
}

mesh_writer pick_mesh_writer(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return {obj_writer_open, obj_writer_write, obj_writer_close};
    if (boost::algorithm::iends_with(path, ".dae"))
        return {dae_writer_open, dae_writer_write, dae_writer_close};
    return {fbx_writer_open, fbx_writer_write, fbx_writer_close};
}

} // namespace kelvor3
