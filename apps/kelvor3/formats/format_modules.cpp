#include "kelvor3/formats/format_modules.hpp"

#include <type_traits>

#include <boost/algorithm/string/predicate.hpp>

// A module plugs in by adding its header (and source); until then its place is taken by a
// module that yields no records or writes nothing.
#if __has_include("kelvor3/formats/obj_reader.hpp")
#include "kelvor3/formats/obj_reader.hpp"
#define KELVOR_HAS_OBJ_READER 1
#endif
#if __has_include("kelvor3/formats/lwo_reader.hpp")
#include "kelvor3/formats/lwo_reader.hpp"
#define KELVOR_HAS_LWO_READER 1
#endif
#if __has_include("kelvor3/formats/fbx_reader.hpp")
#include "kelvor3/formats/fbx_reader.hpp"
#define KELVOR_HAS_FBX_READER 1
#endif
#if __has_include("kelvor3/formats/obj_writer.hpp")
#include "kelvor3/formats/obj_writer.hpp"
#define KELVOR_HAS_OBJ_WRITER 1
#endif
#if __has_include("kelvor3/formats/collada_writer.hpp")
#include "kelvor3/formats/collada_writer.hpp"
#define KELVOR_HAS_DAE_WRITER 1
#endif
#if __has_include("kelvor3/formats/fbx_writer.hpp")
#include "kelvor3/formats/fbx_writer.hpp"
#define KELVOR_HAS_FBX_WRITER 1
#endif

namespace kelvor3 {
namespace {

void no_reader_open(const char*) {}
const exchange_mesh* no_reader_next() { return nullptr; }
void no_reader_close() {}
[[maybe_unused]] constexpr mesh_reader no_reader{no_reader_open, no_reader_next, no_reader_close};

void no_writer_open(const char*, int) {}
void no_writer_write(const exchange_mesh*) {}
bool no_writer_close() { return false; }
[[maybe_unused]] constexpr mesh_writer no_writer{no_writer_open, no_writer_write, no_writer_close};

// A writer's close as the interface wants it: one that reports nothing counts as written.
template <auto close>
bool reporting_close()
{
    if constexpr (std::is_void_v<decltype(close())>) {
        close();
        return true;
    } else {
        return close();
    }
}

mesh_reader obj_reader_module()
{
#ifdef KELVOR_HAS_OBJ_READER
    return {obj_reader_open, obj_reader_next, obj_reader_close};
#else
    return no_reader;
#endif
}

mesh_reader lwo_reader_module()
{
#ifdef KELVOR_HAS_LWO_READER
    return {lwo_reader_open, lwo_reader_next, lwo_reader_close};
#else
    return no_reader;
#endif
}

mesh_reader fbx_reader_module()
{
#ifdef KELVOR_HAS_FBX_READER
    return {fbx_reader_open, fbx_reader_next, fbx_reader_close};
#else
    return no_reader;
#endif
}

mesh_writer obj_writer_module()
{
#ifdef KELVOR_HAS_OBJ_WRITER
    return {obj_writer_open, obj_writer_write, reporting_close<obj_writer_close>};
#else
    return no_writer;
#endif
}

mesh_writer dae_writer_module()
{
#ifdef KELVOR_HAS_DAE_WRITER
    return {dae_writer_open, dae_writer_write, reporting_close<dae_writer_close>};
#else
    return no_writer;
#endif
}

mesh_writer fbx_writer_module()
{
#ifdef KELVOR_HAS_FBX_WRITER
    return {fbx_writer_open, fbx_writer_write, reporting_close<fbx_writer_close>};
#else
    return no_writer;
#endif
}

} // namespace

mesh_reader pick_mesh_reader(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return obj_reader_module();
    if (boost::algorithm::iends_with(path, ".lwo"))
        return lwo_reader_module();
    return fbx_reader_module();
}

mesh_writer pick_mesh_writer(std::string_view path)
{
    if (boost::algorithm::iends_with(path, ".obj"))
        return obj_writer_module();
    if (boost::algorithm::iends_with(path, ".dae"))
        return dae_writer_module();
    return fbx_writer_module();
}

} // namespace kelvor3
