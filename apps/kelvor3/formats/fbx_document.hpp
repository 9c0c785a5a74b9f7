#pragma once

// The content of the FBX files the writer makes: a scene "Kelvor scene" declared Z-up, front -Y,
// right-handed, in metres; per object a Model (name, placement) with its Geometry (control
// points, polygons, normals, the UV set "DiffuseUV", per-vertex AO) and, for an object with an
// AO texture, the Phong material "ao" whose diffuse colour takes the file texture naming it.
// Stored as binary FBX 7.4 (fbx_binary.hpp).

#include <cstdint>
#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"
#include "kelvor3/formats/fbx_binary.hpp"

namespace kelvor3 {

// A document being filled, object by object.
struct fbx_document
{
    int ao_format = vertex_color;     // vertex_ao_format: 0 colours, 1 "DiffuseUV" (ao, 0), 2 none
    std::vector<fbx::node> objects;     // the records of "Objects", in write order
    std::vector<fbx::node> connections; // the records of "Connections"
    std::uint32_t models = 0, materials = 0;
    std::int64_t last_id = 0;           // ids are unique and never 0, the scene's root
};

// Adds one object as written: positions and normals in object space as the record gives them,
// the transform as the model's "Lcl Translation" and "Lcl Rotation" (degrees, Euler XYZ).
// Points and lines are left out of the polygons; an index past its list counts as its last entry.
void add_fbx_object(fbx_document& document, const exchange_mesh& mesh);

// Writes the document to path as one binary FBX 7.4 file, replacing a file there only once the
// new one is complete. On false path is unchanged and reason says why.
bool write_fbx_document(fbx_document&& document, const std::string& path, std::string& reason);

} // namespace kelvor3
