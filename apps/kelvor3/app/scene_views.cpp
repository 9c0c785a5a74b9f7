// Building the view programs and drawing the 3D and UV views' passes.

#include "kelvor3/app/scene_views.hpp"

#include <cstring>
#include <exception>

#include "gl/gl_api.hpp"
#include "kelvor3/app/selection_bits.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"

namespace kelvor3 {

namespace {

shader::stage stage_of(unsigned type, std::string_view text)
{
    // The length is passed with the text, so shader texts need no terminating zero.
    return {type, {text.data(), unsigned(text.size())}};
}

shader::program plain_program(shader::program_cache& cache, view_program p)
{
    const view_stage_texts& t = view_shader_texts(p);
    return cache.get(stage_of(GL_VERTEX_SHADER, t.vertex), stage_of(GL_FRAGMENT_SHADER, t.fragment));
}

// With bypass_cache, which build_wire_programs sets for the "Intel" vendor string, each call
// builds a new program instead of going through the cache.
shader::program wire_program(shader::program_cache& cache, view_program p, bool bypass_cache)
{
    const view_stage_texts& t = view_shader_texts(p);
    const shader::stage v = stage_of(GL_VERTEX_SHADER, t.vertex);
    const shader::stage g = stage_of(GL_GEOMETRY_SHADER, t.geometry);
    const shader::stage f = stage_of(GL_FRAGMENT_SHADER, t.wire_fragment);
    return bypass_cache ? shader::make_program(v, g, f) : cache.get(v, g, f);
}

int location(const shader::program& p, const char* name)
{
    // GL gives -1 for a name that is not an active uniform, and glUniform calls with -1 are
    // ignored.
    return gl::glGetUniformLocation(p.name, name);
}

unsigned index(view_program p)
{
    return static_cast<unsigned>(p);
}

bool has_ao(const scene_part& part)
{
    // An object with either texture counts as having AO and is drawn by the AO programs, where the
    // zero texture stands in for the one it lacks.
    return part.ao_texture.name != 0 || part.vertex_ao_texture.name != 0;
}

void upload(const view_resources& views, const view_block& block)
{
    // Writes the whole block at offset 0. The buffer's binding point from finish_view_resources is
    // not touched by unbinding the generic target.
    gl::glBindBuffer(GL_UNIFORM_BUFFER, views.view_block_buffer.name);
    gl::glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(view_block), &block);
    gl::glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The program of kind p for this frame: the wireframe one when wireframe mode is on and it
// exists. `wire` tells which side of the uniform location pairs belongs to it.
const shader::program& pick_program(const view_resources& views, view_program p, bool wire_mode, unsigned& wire)
{
    const auto& w = views.wire_programs[index(p)];
    // wire is 1 only when a wireframe program of this kind exists, and it then selects the +1 slot
    // of each uniform pair.
    wire = (wire_mode && w) ? 1u : 0u;
    return wire ? *w : views.view_programs[index(p)];
}

// Uniform locations of the program in use for one pass.
struct pass_locations {
    // Left at -1 when a pass's programs don't use the uniform, so the matching glUniform calls in
    // draw_pass do nothing.
    int scale_offset = -1;  // UV view only
    int overbright = -1;    // AO programs only
    int base_index = -1;
};

// Draws the objects that match (with or without AO, selected or not; in the UV view only those
// with UVs), binding a vertex array only when it changes within the pass.
void draw_pass(const view_resources& views, const scene& scene, const view_pass_input& in, bool uv, bool ao,
               bool selected, const pass_locations& loc)
{
    // 0 stands for "nothing bound yet in this pass", so the first object with a nonzero vertex
    // array binds it.
    unsigned bound = 0;
    for (std::uint32_t i = 0; i < scene.objects.size(); ++i) {
        const scene_object& object = scene.objects[i];
        const scene_part& part = object.second;
        if ((uv && !part.has_uvs) || has_ao(part) != ao || scene.is_selected(i) != selected)
            continue;
        if (uv)
            gl::glUniform4fv(loc.scale_offset, 1, in.placements.at(i).data());
        if (ao) {
            // Unit 0 gets the AO texture and unit 1 the per-vertex AO, matching the ao_tex = 0 and
            // ao_vert = 1 samplers. The active unit goes back to 0 so the next object's first bind
            // lands on unit 0 again.
            gl::glBindTexture(GL_TEXTURE_2D, part.ao_texture.name ? part.ao_texture.name : views.zero_texture.name);
            gl::glActiveTexture(GL_TEXTURE1);
            gl::glBindTexture(GL_TEXTURE_2D,
                              part.vertex_ao_texture.name ? part.vertex_ao_texture.name : views.zero_texture.name);
            gl::glActiveTexture(GL_TEXTURE0);
            // The overbright code (100 for 1.00) times the part's scale.
            gl::glUniform1f(loc.overbright, float(part.settings.o) * part.settings.scale);
            gl::glUniform1i(loc.base_index, GLint(part.base_vertex));
        }
        if (object.first != bound) {
            gl::glBindVertexArray(object.first);
            bound = object.first;
        }
        draw_part(part);
    }
}

// The four passes of one view.
void draw_passes(const view_resources& views, const scene& scene, const view_pass_input& in, bool uv)
{
    const vmath::t_vec4 white{1, 1, 1, 1};
    // A pass whose group is empty is skipped, with its upload.
    const bool some_unselected = selection_bits::count(scene.selection) != scene.object_count;
    const bool some_selected = selection_bits::any(scene.selection);

    // The no-AO objects are drawn first, then the AO ones. Within each, unselected objects use a
    // white tint and selected ones select_color, so selected objects always come after the others
    // of their group.
    for (bool ao : {false, true}) {
        const view_program kind = uv ? (ao ? view_program::uv_ao : view_program::uv)
                                     : (ao ? view_program::ao : view_program::solid);
        unsigned wire = 0;
        gl::glUseProgram(pick_program(views, kind, in.wire_mode, wire).name);
        pass_locations loc;
        const auto& u = views.uniform_locations;
        if (uv)
            loc.scale_offset = u[(ao ? uniform_slot::uv_ao_scale_offset : uniform_slot::uv_scale_offset) + wire];
        if (ao) {
            loc.overbright = u[(uv ? uniform_slot::uv_ao_overbright : uniform_slot::ao_overbright) + wire];
            loc.base_index = u[(uv ? uniform_slot::uv_ao_base_index : uniform_slot::ao_base_index) + wire];
        }
        // Each draw pass gets its own upload, because the tint differs between the unselected and
        // selected passes.
        view_block block = make_view_block(in, uv, white);
        if (some_unselected) {
            upload(views, block);
            draw_pass(views, scene, in, uv, ao, false, loc);
        }
        if (some_selected) {
            block = make_view_block(in, uv, in.select_color);
            upload(views, block);
            draw_pass(views, scene, in, uv, ao, true, loc);
        }
    }
}

}  // namespace

void build_view_programs(view_resources& views, shader::program_cache& cache)
{
    // All plain programs are built first, and then their uniform locations fill the plain-side
    // slots; the +1 slots are filled by build_wire_programs.
    for (unsigned p = 0; p < view_program_count; ++p)
        views.view_programs[p] = plain_program(cache, view_program(p));
    auto& u = views.uniform_locations;
    const auto& programs = views.view_programs;
    u[uniform_slot::ao_overbright] = location(programs[index(view_program::ao)], "overbright");
    u[uniform_slot::uv_scale_offset] = location(programs[index(view_program::uv)], "scale_offset");
    u[uniform_slot::uv_ao_overbright] = location(programs[index(view_program::uv_ao)], "overbright");
    u[uniform_slot::uv_ao_scale_offset] = location(programs[index(view_program::uv_ao)], "scale_offset");
    u[uniform_slot::ao_base_index] = location(programs[index(view_program::ao)], "base_index");
    u[uniform_slot::uv_ao_base_index] = location(programs[index(view_program::uv_ao)], "base_index");
}

void build_wire_programs(view_resources& views, shader::program_cache& cache, const char* vendor)
{
    // With a null vendor string the cache is used.
    const bool bypass_cache = vendor && std::strcmp(vendor, "Intel") == 0;
    auto& w = views.wire_programs;
    auto& u = views.uniform_locations;
    // Each program's locations are stored right after the program is built, so every kind that
    // gets a wireframe program also has its +1 slots.
    try {
        w[index(view_program::solid)] = wire_program(cache, view_program::solid, bypass_cache);

        w[index(view_program::ao)] = wire_program(cache, view_program::ao, bypass_cache);
        u[uniform_slot::ao_overbright + 1] = location(*w[index(view_program::ao)], "overbright");
        u[uniform_slot::ao_base_index + 1] = location(*w[index(view_program::ao)], "base_index");

        w[index(view_program::uv)] = wire_program(cache, view_program::uv, bypass_cache);
        u[uniform_slot::uv_scale_offset + 1] = location(*w[index(view_program::uv)], "scale_offset");

        w[index(view_program::uv_ao)] = wire_program(cache, view_program::uv_ao, bypass_cache);
        u[uniform_slot::uv_ao_overbright + 1] = location(*w[index(view_program::uv_ao)], "overbright");
        u[uniform_slot::uv_ao_base_index + 1] = location(*w[index(view_program::uv_ao)], "base_index");
        u[uniform_slot::uv_ao_scale_offset + 1] = location(*w[index(view_program::uv_ao)], "scale_offset");
    } catch (const std::exception&) {
        // The shader layer has logged the compiler's text; wireframe mode draws with the plain
        // programs from the failed one on.
    }
}

// Runs after both build functions. It binds every existing program, plain and wireframe, to the
// view block and sets the AO samplers, so a program built later would lack both.
void finish_view_resources(view_resources& views)
{
    gl::glGenBuffers(1, &views.view_block_buffer.name);
    gl::glBindBuffer(GL_UNIFORM_BUFFER, views.view_block_buffer.name);
    // Allocates view_block_buffer_size bytes with no data; upload later fills sizeof(view_block)
    // of them at offset 0.
    gl::glBufferData(GL_UNIFORM_BUFFER, view_block_buffer_size, nullptr, GL_STREAM_DRAW);
    gl::glBindBuffer(GL_UNIFORM_BUFFER, 0);

    for (unsigned p = 0; p < view_program_count; ++p) {
        const bool ao = p == index(view_program::ao) || p == index(view_program::uv_ao);
        for (const shader::program* program : {&views.view_programs[p],
                                               views.wire_programs[p] ? &*views.wire_programs[p] : nullptr}) {
            if (!program)
                continue;
            shader::bind_view_block(*program);
            if (ao) {
                // glUniform1i sets the program in use, hence glUseProgram first.
                gl::glUseProgram(program->name);
                gl::glUniform1i(location(*program, "ao_tex"), 0);
                gl::glUniform1i(location(*program, "ao_vert"), 1);
            }
        }
    }
    // The buffer stays on binding point 0 for all later passes, since upload only rebinds the
    // generic target.
    gl::glBindBufferBase(GL_UNIFORM_BUFFER, 0, views.view_block_buffer.name);

    const float zero = 0.0f;
    gl::glGenTextures(1, &views.zero_texture.name);
    gl::glBindTexture(GL_TEXTURE_2D, views.zero_texture.name);
    // A 1 x 1 float texture holding 0, sampled by objects that lack one of the two AO textures.
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RED, GL_FLOAT, &zero);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // One level only: with the mipmapping minification filter the texture is complete only when
    // its level range ends at 0, and only a complete texture reads as the 0 it holds.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl::glBindTexture(GL_TEXTURE_2D, 0);
}

void set_wire_color(const view_resources& views, const vmath::t_vec4& color)
{
    // The wire color is a uniform of each program, so it is set on every wireframe program that
    // exists; kinds whose program failed are skipped.
    for (view_program p : {view_program::ao, view_program::solid, view_program::uv_ao, view_program::uv}) {
        const auto& w = views.wire_programs[index(p)];
        if (!w)
            continue;
        gl::glUseProgram(w->name);
        gl::glUniform4fv(location(*w, "wire_color"), 1, &color.x);
    }
}

view_block make_view_block(const view_pass_input& in, bool uv, const vmath::t_vec4& tint)
{
    view_block b{};
    // The UV view leaves projection, rotation and translation at zero, since its positions come
    // from the per-object scale-offset.
    if (!uv) {
        std::memcpy(b.projection, in.projection, sizeof b.projection);
        const vmath::t_quat& r = in.view.rotation;
        const vmath::t_vec3& t = in.view.translation;
        b.rotation[0] = r.x, b.rotation[1] = r.y, b.rotation[2] = r.z, b.rotation[3] = r.w;
        b.translation[0] = t.x, b.translation[1] = t.y, b.translation[2] = t.z, b.translation[3] = 0;
    }
    b.color_tint[0] = tint.x, b.color_tint[1] = tint.y, b.color_tint[2] = tint.z, b.color_tint[3] = tint.w;
    // For example, an 800 x 600 view gives a wire_scale of 536 by 402.
    b.wire_scale[0] = float(in.width) * 0.67f;
    b.wire_scale[1] = float(in.height) * 0.67f;
    return b;
}

void draw_uv_view(const view_resources& views, const scene& scene, const view_pass_input& in)
{
    // The UV view draws with no culling, no depth test and no depth writes. The state is restored
    // in reverse afterwards, so the 3D view keeps its usual state.
    gl::glDisable(GL_CULL_FACE);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glDepthMask(GL_FALSE);
    draw_passes(views, scene, in, true);
    gl::glDepthMask(GL_TRUE);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
}

void draw_3d_view(const view_resources& views, const scene& scene, const view_pass_input& in)
{
    // Draws with the cull and depth state the caller has set.
    draw_passes(views, scene, in, false);
}

}  // namespace kelvor3
