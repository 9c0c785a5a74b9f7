/*
 * Keeps one pending FBX document at file scope: open replaces it, write adds objects to it, and
 * close takes it out and writes it. The error string keeps the reason from the last close.
 */
#include "kelvor3/formats/fbx_file_writer.hpp"

#include "kelvor3/formats/fbx_document.hpp"

#include <memory>
#include <string>
#include <utility>

namespace kelvor3 {
namespace {

struct fbx_file_state
{
    std::string path;
    fbx_document document;
};

std::unique_ptr<fbx_file_state> g_state;
std::string g_error; // why the last close wrote nothing

} // namespace

void fbx_file_writer_open(const char* path, int ao_format)
{
    g_error.clear();
    g_state = std::make_unique<fbx_file_state>();
    g_state->path = path ? path : "";
    g_state->document.ao_format = ao_format;
}

void fbx_file_writer_write(const exchange_mesh* mesh)
{
    if (g_state && mesh)
        add_fbx_object(g_state->document, *mesh);
}

bool fbx_file_writer_close()
{
    g_error.clear();
    // Moving the state out frees it whether the write succeeds or not, so later writes do nothing
    // and a second close returns false.
    std::unique_ptr<fbx_file_state> state = std::move(g_state);
    if (!state)
        return false;
    return write_fbx_document(std::move(state->document), state->path, g_error);
}

const char* fbx_file_writer_error() { return g_error.c_str(); }

} // namespace kelvor3
