#include <gtest/gtest.h>

#include "kelvor3/formats/format_modules.hpp"

namespace {

using namespace kelvor3;

bool same(const mesh_reader& a, const mesh_reader& b)
{
    return a.open == b.open && a.next == b.next && a.close == b.close;
}

bool same(const mesh_writer& a, const mesh_writer& b)
{
    return a.open == b.open && a.write == b.write && a.close == b.close;
}

TEST(format_modules, readers_by_extension)
{
    const mesh_reader obj = pick_mesh_reader("a.obj"), lwo = pick_mesh_reader("a.lwo"),
                      other = pick_mesh_reader("a.fbx");
    for (const char* path : {"m.OBJ", "dir.x/m.Obj", "M.oBj"})
        EXPECT_TRUE(same(pick_mesh_reader(path), obj)) << path;
    for (const char* path : {"m.LWO", "x/y.Lwo"})
        EXPECT_TRUE(same(pick_mesh_reader(path), lwo)) << path;
    for (const char* path : {"m.lwo2", "m.obj.bak", "m.3ds", "m", "", "obj"})
        EXPECT_TRUE(same(pick_mesh_reader(path), other)) << path;
    EXPECT_FALSE(same(obj, other));
}

TEST(format_modules, writers_by_extension)
{
    const mesh_writer obj = pick_mesh_writer("a.obj"), dae = pick_mesh_writer("a.dae"),
                      other = pick_mesh_writer("a.fbx");
    EXPECT_TRUE(same(pick_mesh_writer("OUT.OBJ"), obj));
    EXPECT_TRUE(same(pick_mesh_writer("out.DAE"), dae));
    for (const char* path : {"out.fbx", "out.dxf", "out", "out.dae.tmp"})
        EXPECT_TRUE(same(pick_mesh_writer(path), other)) << path;
}

TEST(format_modules, every_module_is_callable)
{
    // Modules not in the tree yet stand in as modules that read and write nothing.
    for (const char* path : {"missing.obj", "missing.lwo", "missing.fbx"}) {
        mesh_reader reader = pick_mesh_reader(path);
        ASSERT_TRUE(reader.open && reader.next && reader.close);
        reader.open("/nonexistent/folder/model");
        EXPECT_EQ(reader.next(), nullptr) << path;
        reader.close();
        reader.close();
    }
    for (const char* path : {"x.obj", "x.dae", "x.fbx"}) {
        mesh_writer writer = pick_mesh_writer(path);
        EXPECT_TRUE(writer.open && writer.write && writer.close) << path;
    }
}

} // namespace
