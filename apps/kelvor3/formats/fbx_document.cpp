#include "kelvor3/formats/fbx_document.hpp"

#include "kelvor3/formats/exchange_check.hpp"

#include "utils/replace_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

namespace kelvor3 {
namespace {

using fbx::add_child;
using fbx::add_double;
using fbx::add_int;
using fbx::add_long;
using fbx::add_string;
using fbx::node;

constexpr std::string_view creator = "Kelvor 3.0.54";
// The file id and creation time that go with the footer code fbx_binary.cpp writes: readers that
// check the three against one another accept this set. The real time of writing is in the
// header extension.
constexpr std::string_view file_id{"\x28\xb3\x2a\xeb\xb6\x24\xcc\xc2\xbf\xc8\xb0\x2a\xa9\x2b\xfc\xf1", 16};
constexpr std::string_view file_id_time = "1970-01-01 10:00:00:000";

// An object's name as FBX stores it: the name, NUL, 0x01, the class.
std::string object_name(std::string_view name, std::string_view type)
{
    std::string s(name);
    s += '\0';
    s += '\x01';
    s += type;
    return s;
}

// A record holding one value.
node& value_record(node& parent, std::string_view name, std::int32_t value)
{
    node& n = add_child(parent, name);
    add_int(n, value);
    return n;
}

node& text_record(node& parent, std::string_view name, std::string_view value)
{
    node& n = add_child(parent, name);
    add_string(n, value);
    return n;
}

// One entry "P" of a Properties70 block: name, type, label and flags; the values follow.
node& property(node& properties, std::string_view name, std::string_view type, std::string_view label,
               std::string_view flags)
{
    node& p = add_child(properties, "P");
    add_string(p, name);
    add_string(p, type);
    add_string(p, label);
    add_string(p, flags);
    return p;
}

void int_property(node& properties, std::string_view name, std::string_view type, std::string_view label,
                  std::int32_t value)
{
    add_int(property(properties, name, type, label, ""), value);
}

void number_property(node& properties, std::string_view name, std::string_view type, std::string_view label,
                     std::string_view flags, double value)
{
    add_double(property(properties, name, type, label, flags), value);
}

void vector_property(node& properties, std::string_view name, std::string_view type, std::string_view flags,
                     double x, double y, double z)
{
    node& p = property(properties, name, type, "", flags);
    add_double(p, x);
    add_double(p, y);
    add_double(p, z);
}

void text_property(node& properties, std::string_view name, std::string_view value)
{
    add_string(property(properties, name, "KString", "", ""), value);
}

// Euler angles in degrees, X then Y then Z about the fixed axes (FBX's XYZ order: the matrix is
// Rz * Ry * Rx), of the rotation the quaternion gives.
vmath::t_vec3 euler_degrees(const vmath::t_quat& quaternion)
{
    double x = quaternion.x, y = quaternion.y, z = quaternion.z, w = quaternion.w;
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0) || !std::isfinite(length))
        return {0, 0, 0};
    x /= length, y /= length, z /= length, w /= length;
    const double m00 = 1 - 2 * (y * y + z * z), m10 = 2 * (x * y + z * w), m20 = 2 * (x * z - y * w);
    const double m11 = 1 - 2 * (x * x + z * z), m12 = 2 * (y * z - x * w);
    const double m21 = 2 * (y * z + x * w), m22 = 1 - 2 * (x * x + y * y);
    const double degrees = 180 / M_PI;
    const double sin_y = std::clamp(-m20, -1.0, 1.0);
    double ax, az;
    if (std::abs(sin_y) < 0.9999995) {
        ax = std::atan2(m21, m22);
        az = std::atan2(m10, m00);
    } else { // Y at +-90 degrees: X and Z turn about one axis, Z is taken as 0
        ax = std::atan2(-m12, m11);
        az = 0;
    }
    return {float(ax * degrees), float(std::asin(sin_y) * degrees), float(az * degrees)};
}

// The record's corners that belong to faces, in order: points and lines are no polygons, and a
// polygon past the corner lists has nothing to write.
struct face_corners
{
    std::vector<std::uint32_t> corners;     // record corner of each written corner
    std::vector<std::uint32_t> last_corner; // whether each written corner ends its polygon (1)
};

face_corners collect_face_corners(const exchange_mesh& m)
{
    face_corners out;
    if (m.position_count == 0 || !m.positions || !m.position_indices || !m.polygons)
        return out;
    std::uint64_t corner = 0;
    for (std::uint32_t p = 0; p < m.polygon_count; ++p) {
        const std::uint32_t count = m.polygons[p].vertex_count;
        if (is_face(m.polygons[p]) && corner + count <= m.corner_count)
            for (std::uint32_t k = 0; k < count; ++k) {
                out.corners.push_back(std::uint32_t(corner + k));
                out.last_corner.push_back(k + 1 == count);
            }
        corner += count;
    }
    return out;
}

// The index list entry of each written corner; an index past the list counts as its last entry.
std::vector<std::int32_t> corner_indices(const std::uint32_t* indices, std::uint32_t count, const face_corners& faces)
{
    std::vector<std::int32_t> out;
    out.reserve(faces.corners.size());
    for (std::uint32_t c : faces.corners)
        out.push_back(std::int32_t(std::min(indices[c], count - 1)));
    return out;
}

// A layer element: "<kind>" with index 0, its name, mapped per polygon corner through an index
// list into its direct values.
node& layer_element(node& geometry, std::string_view kind, std::string_view name, int version)
{
    node& e = add_child(geometry, kind);
    add_int(e, 0);
    value_record(e, "Version", version);
    text_record(e, "Name", name);
    text_record(e, "MappingInformationType", "ByPolygonVertex");
    text_record(e, "ReferenceInformationType", "IndexToDirect");
    return e;
}

void array_record(node& parent, std::string_view name, const std::vector<double>& values)
{
    fbx::add_doubles(add_child(parent, name), values);
}

void array_record(node& parent, std::string_view name, const std::vector<std::int32_t>& values)
{
    fbx::add_ints(add_child(parent, name), values);
}

// Connects child to parent ("OO"), or to the parent's property ("OP") when one is named.
void connect(fbx_document& d, std::int64_t child, std::int64_t parent, std::string_view parent_property = {})
{
    node& c = d.connections.emplace_back();
    // A char rather than "C": GCC 12 warns falsely (-Wrestrict) on the literal's copy here.
    c.name = 'C';
    add_string(c, parent_property.empty() ? "OO" : "OP");
    add_long(c, child);
    add_long(c, parent);
    if (!parent_property.empty())
        add_string(c, parent_property);
}

node& object_record(fbx_document& d, std::string_view kind, std::int64_t id, std::string_view name,
                    std::string_view type, std::string_view subtype)
{
    node& n = d.objects.emplace_back();
    n.name = kind;
    add_long(n, id);
    add_string(n, object_name(name, type));
    add_string(n, subtype);
    return n;
}

void add_geometry(fbx_document& d, std::int64_t id, const exchange_mesh& m, bool with_material)
{
    node& g = object_record(d, "Geometry", id, m.name ? m.name : "", "Geometry", "Mesh");
    value_record(g, "GeometryVersion", 124);

    const face_corners faces = collect_face_corners(m);
    std::vector<double> values;
    if (!faces.corners.empty()) {
        values.reserve(std::size_t(m.position_count) * 3);
        for (std::uint32_t i = 0; i < m.position_count; ++i)
            values.insert(values.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z});
    }
    array_record(g, "Vertices", values);
    // The last corner of each polygon is stored as -(index + 1).
    std::vector<std::int32_t> polygon_vertices = corner_indices(m.position_indices, m.position_count, faces);
    for (std::size_t k = 0; k < polygon_vertices.size(); ++k)
        if (faces.last_corner[k])
            polygon_vertices[k] = -polygon_vertices[k] - 1;
    array_record(g, "PolygonVertexIndex", polygon_vertices);

    const bool has_corners = !faces.corners.empty();
    const bool ao = has_corners && m.ao_count != 0 && m.ao && m.ao_indices;
    const bool ao_as_uv = ao && d.ao_format == u_texcoord;
    const bool ao_as_colour = ao && d.ao_format == vertex_color;
    std::vector<std::string_view> layer;

    if (has_corners && m.normal_count != 0 && m.normals && m.normal_indices) {
        node& e = layer_element(g, "LayerElementNormal", "", 101);
        values.clear();
        for (std::uint32_t i = 0; i < m.normal_count; ++i)
            values.insert(values.end(), {m.normals[i].x, m.normals[i].y, m.normals[i].z});
        array_record(e, "Normals", values);
        array_record(e, "NormalsIndex", corner_indices(m.normal_indices, m.normal_count, faces));
        layer.push_back("LayerElementNormal");
    }
    if (ao_as_uv || (has_corners && m.uv_count != 0 && m.uvs && m.uv_indices)) {
        node& e = layer_element(g, "LayerElementUV", "DiffuseUV", 101);
        values.clear();
        if (ao_as_uv) {
            for (std::uint32_t i = 0; i < m.ao_count; ++i)
                values.insert(values.end(), {m.ao[i], 0.0});
            array_record(e, "UV", values);
            array_record(e, "UVIndex", corner_indices(m.ao_indices, m.ao_count, faces));
        } else {
            for (std::uint32_t i = 0; i < m.uv_count; ++i)
                values.insert(values.end(), {m.uvs[i][0], m.uvs[i][1]});
            array_record(e, "UV", values);
            array_record(e, "UVIndex", corner_indices(m.uv_indices, m.uv_count, faces));
        }
        layer.push_back("LayerElementUV");
    }
    if (ao_as_colour) {
        node& e = layer_element(g, "LayerElementColor", "", 101);
        values.clear();
        for (std::uint32_t i = 0; i < m.ao_count; ++i)
            values.insert(values.end(), {m.ao[i], m.ao[i], m.ao[i], 1.0});
        array_record(e, "Colors", values);
        array_record(e, "ColorIndex", corner_indices(m.ao_indices, m.ao_count, faces));
        layer.push_back("LayerElementColor");
    }
    if (with_material) {
        node& e = add_child(g, "LayerElementMaterial");
        add_int(e, 0);
        value_record(e, "Version", 101);
        text_record(e, "Name", "ao");
        text_record(e, "MappingInformationType", "AllSame");
        text_record(e, "ReferenceInformationType", "IndexToDirect");
        array_record(e, "Materials", std::vector<std::int32_t>{0});
        layer.push_back("LayerElementMaterial");
    }

    node& l = add_child(g, "Layer");
    add_int(l, 0);
    value_record(l, "Version", 100);
    for (std::string_view kind : layer) {
        node& entry = add_child(l, "LayerElement");
        text_record(entry, "Type", kind);
        value_record(entry, "TypedIndex", 0);
    }
}

void add_model(fbx_document& d, std::int64_t id, const exchange_mesh& m)
{
    node& model = object_record(d, "Model", id, m.name ? m.name : "", "Model", "Mesh");
    value_record(model, "Version", 232);
    node& properties = add_child(model, "Properties70");
    const vmath::t_vec3& t = m.transform.translation;
    vector_property(properties, "Lcl Translation", "Lcl Translation", "A", t.x, t.y, t.z);
    const vmath::t_vec3 r = euler_degrees(m.transform.rotation);
    vector_property(properties, "Lcl Rotation", "Lcl Rotation", "A", r.x, r.y, r.z);
    int_property(properties, "DefaultAttributeIndex", "int", "Integer", 0);
    text_record(model, "Culling", "CullingOff");
}

// The Phong material "ao": no emission, ambient or specular light, white diffuse colour, opaque.
void add_material(fbx_document& d, std::int64_t id)
{
    node& material = object_record(d, "Material", id, "ao", "Material", "");
    value_record(material, "Version", 102);
    text_record(material, "ShadingModel", "phong");
    value_record(material, "MultiLayer", 0);
    node& properties = add_child(material, "Properties70");
    text_property(properties, "ShadingModel", "Phong");
    vector_property(properties, "EmissiveColor", "Color", "A", 0, 0, 0);
    vector_property(properties, "AmbientColor", "Color", "A", 0, 0, 0);
    number_property(properties, "AmbientFactor", "Number", "", "A", 1);
    vector_property(properties, "DiffuseColor", "Color", "A", 1, 1, 1);
    number_property(properties, "DiffuseFactor", "Number", "", "A", 1);
    number_property(properties, "TransparencyFactor", "Number", "", "A", 0);
    vector_property(properties, "SpecularColor", "Color", "A", 0, 0, 0);
    number_property(properties, "SpecularFactor", "Number", "", "A", 0);
    number_property(properties, "ShininessExponent", "Number", "", "A", 0);
}

// The file texture "Diffuse Texture": the bare file name (the image lies beside the model), on
// the UV set "DiffuseUV", standard use, UV mapping, no UV swap, no translation, rotation or scale.
void add_texture(fbx_document& d, std::int64_t id, std::string_view file)
{
    node& texture = object_record(d, "Texture", id, "Diffuse Texture", "Texture", "");
    text_record(texture, "Type", "TextureVideoClip");
    value_record(texture, "Version", 202);
    text_record(texture, "TextureName", object_name("Diffuse Texture", "Texture"));
    node& properties = add_child(texture, "Properties70");
    int_property(properties, "TextureTypeUse", "enum", "", 0);
    int_property(properties, "CurrentMappingType", "enum", "", 6);
    int_property(properties, "UseMaterial", "bool", "", 0);
    int_property(properties, "UVSwap", "bool", "", 0);
    vector_property(properties, "Translation", "Vector", "A", 0, 0, 0);
    vector_property(properties, "Rotation", "Vector", "A", 0, 0, 0);
    vector_property(properties, "Scaling", "Vector", "A", 1, 1, 1);
    text_property(properties, "UVSet", "DiffuseUV");
    text_record(texture, "FileName", file);
    text_record(texture, "RelativeFilename", file);
    node& translation = add_child(texture, "ModelUVTranslation");
    add_double(translation, 0);
    add_double(translation, 0);
    node& scaling = add_child(texture, "ModelUVScaling");
    add_double(scaling, 1);
    add_double(scaling, 1);
    text_record(texture, "Texture_Alpha_Source", "None");
}

node header_extension()
{
    node header{"FBXHeaderExtension", {}, 0, {}};
    value_record(header, "FBXHeaderVersion", 1003);
    value_record(header, "FBXVersion", std::int32_t(fbx::file_version));
    value_record(header, "EncryptionType", 0);
    node& stamp = add_child(header, "CreationTimeStamp");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    value_record(stamp, "Version", 1000);
    value_record(stamp, "Year", local.tm_year + 1900);
    value_record(stamp, "Month", local.tm_mon + 1);
    value_record(stamp, "Day", local.tm_mday);
    value_record(stamp, "Hour", local.tm_hour);
    value_record(stamp, "Minute", local.tm_min);
    value_record(stamp, "Second", local.tm_sec);
    value_record(stamp, "Millisecond", 0);
    text_record(header, "Creator", creator);
    return header;
}

// Z up, front -Y, X to the right (right-handed), 100 centimetres to the unit.
node global_settings()
{
    node settings{"GlobalSettings", {}, 0, {}};
    value_record(settings, "Version", 1000);
    node& properties = add_child(settings, "Properties70");
    int_property(properties, "UpAxis", "int", "Integer", 2);
    int_property(properties, "UpAxisSign", "int", "Integer", 1);
    int_property(properties, "FrontAxis", "int", "Integer", 1);
    int_property(properties, "FrontAxisSign", "int", "Integer", -1);
    int_property(properties, "CoordAxis", "int", "Integer", 0);
    int_property(properties, "CoordAxisSign", "int", "Integer", 1);
    int_property(properties, "OriginalUpAxis", "int", "Integer", 2);
    int_property(properties, "OriginalUpAxisSign", "int", "Integer", 1);
    number_property(properties, "UnitScaleFactor", "double", "Number", "", 100);
    number_property(properties, "OriginalUnitScaleFactor", "double", "Number", "", 100);
    return settings;
}

node documents(std::int64_t id)
{
    node list{"Documents", {}, 0, {}};
    value_record(list, "Count", 1);
    node& document = add_child(list, "Document");
    add_long(document, id);
    add_string(document, "Kelvor scene");
    add_string(document, "Scene");
    add_long(add_child(document, "RootNode"), 0);
    return list;
}

node definitions(const fbx_document& d)
{
    node list{"Definitions", {}, 0, {}};
    value_record(list, "Version", 100);
    const std::pair<std::string_view, std::uint32_t> types[] = {
        {"GlobalSettings", 1}, {"Model", d.models}, {"Geometry", d.models}, {"Material", d.materials},
        {"Texture", d.materials}};
    std::int32_t total = 0;
    for (const auto& [type, count] : types)
        total += std::int32_t(count);
    value_record(list, "Count", total);
    for (const auto& [type, count] : types)
        if (count != 0)
            value_record(text_record(list, "ObjectType", type), "Count", std::int32_t(count));
    return list;
}

} // namespace

void add_fbx_object(fbx_document& d, const exchange_mesh& m)
{
    const std::int64_t model = ++d.last_id, geometry = ++d.last_id;
    const bool textured = m.texture && m.texture[0];
    add_model(d, model, m);
    add_geometry(d, geometry, m, textured);
    ++d.models;
    connect(d, model, 0);
    connect(d, geometry, model);
    if (textured) {
        const std::int64_t material = ++d.last_id, texture = ++d.last_id;
        add_material(d, material);
        add_texture(d, texture, m.texture);
        ++d.materials;
        connect(d, material, model);
        connect(d, texture, material, "DiffuseColor");
    }
}

bool write_fbx_document(fbx_document&& d, const std::string& path, std::string& reason)
{
    std::vector<node> top;
    top.push_back(header_extension());
    fbx::add_raw(top.emplace_back(node{"FileId", {}, 0, {}}), file_id);
    add_string(top.emplace_back(node{"CreationTime", {}, 0, {}}), file_id_time);
    add_string(top.emplace_back(node{"Creator", {}, 0, {}}), creator);
    top.push_back(global_settings());
    top.push_back(documents(++d.last_id));
    top.push_back(node{"References", {}, 0, {}});
    top.push_back(definitions(d));
    top.push_back(node{"Objects", {}, 0, std::move(d.objects)});
    top.push_back(node{"Connections", {}, 0, std::move(d.connections)});

    utils::file_replacement file(path);
    if (!file.ok()) {
        reason = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    int write_error = 0;
    const auto sink = [&](std::string_view bytes) {
        if (file.append(bytes))
            return true;
        write_error = errno;
        return false;
    };
    if (!fbx::write_file(top, sink, reason)) {
        if (reason.empty())
            reason = std::string("cannot write the file: ") + std::strerror(write_error);
        return false;
    }
    if (!file.commit()) {
        reason = std::string("cannot put the file in place: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace kelvor3
