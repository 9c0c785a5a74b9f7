#pragma once
// Small model files of the formats read through Assimp, as text: test fixtures and the seeds of
// the Assimp bridge's fuzz target. Each holds one triangle unless its name says otherwise.

#include <string>

namespace model_texts {

// COLLADA whose corner list holds position and normal indices in turn ("<p>0 0 2 0 1 0</p>").
inline const std::string collada_triangle =
    R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<source id="n"><float_array id="na" count="3">0 0 1</float_array>
<technique_common><accessor source="#na" count="1" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
<input semantic="NORMAL" source="#n" offset="1"/><p>0 0 2 0 1 0</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="tri" name="tri"><instance_geometry url="#g"/>
</node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

// The one-byte edit of collada_triangle that makes Assimp 5.2 allocate without end.
inline std::string collada_flooding()
{
    std::string text = collada_triangle;
    return text.replace(text.find("<p>0 0 2"), 8, "<p>0x0 2");
}

inline const std::string ply_triangle =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

// A PLY header after a leading newline and without "end_header": Assimp 5.2 never returns.
inline const std::string ply_hanging = "\nply\nformat ascii 1.0\n";

inline const std::string off_triangle = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

// An OFF header declaring 100,000,000 vertices in a file of a few bytes.
inline const std::string off_flooding = "OFF\n100000000 1 0\n0 0 0\n3 0 0 0\n";

inline const std::string stl_triangle =
    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";

// An ASCII STL of about 1.7 MB whose sixth facet holds "-1.#IND", as some exporters write NaN:
// Assimp's reason for not reading it quotes the whole rest of the file.
inline std::string stl_with_one_bad_number()
{
    std::string text = "solid big\n";
    for (int facet = 0; text.size() < 1'700'000; ++facet)
        text += "facet normal 0 0 1\n outer loop\n  vertex " + std::string(facet == 5 ? "-1.#IND" : "0.25") +
                " 0.5 0.0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
    return text + "endsolid big\n";
}

// glTF 2.0 with its buffer in a data URI.
inline const std::string gltf_triangle =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"tri"}],)"
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"accessors":[{"bufferView":0,)"
    R"("componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,)"
    R"("uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";

// The 60 bytes of gltf_textured's buffer: three positions (0 0 0, 1 0 0, 0 1 0), then their UVs.
inline std::string gltf_textured_buffer()
{
    const float values[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

// gltf_textured_buffer as a data URI: the buffer of a glTF file that needs no other file.
inline const std::string gltf_textured_buffer_data_uri =
    "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/";

// glTF 2.0 of one triangle with UVs, its node named node_name, its buffer (gltf_textured_buffer)
// at buffer_uri and, when image_uri is not empty, a material whose base colour texture is
// image_uri (both URIs written as given).
inline std::string gltf_textured(const std::string& buffer_uri, const std::string& image_uri = "",
                                 const std::string& node_name = "Tri")
{
    std::string text =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":")" +
        node_name + R"("}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1})";
    text += image_uri.empty() ? "}]}]," : R"(,"material":0}]}],)";
    text += R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],)"
            R"("min":[0,0,0]},{"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}],)"
            R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24}],)"
            R"("buffers":[{"byteLength":60,"uri":")" +
            buffer_uri + R"("}])";
    if (!image_uri.empty())
        text += R"(,"images":[{"uri":")" + image_uri +
                R"("}],"textures":[{"source":0}],"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}])";
    return text + "}";
}

// X3D of one triangle with UVs in a Transform named node_name (the object's name), its
// ImageTexture's url image_uri as given, in single quotes (so a string list's own quotes stand
// as they are: "\"Old Chair.png\""). Assimp's X3D importer hands over one name of a url: of
// a quoted one its blanks dropped ("OldChair.png"), of one without quotes what comes before its
// first blank; a url of two values fails its import.
inline std::string x3d_textured(const std::string& image_uri, const std::string& node_name)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<X3D profile="Interchange" version="3.3"><Scene><Transform DEF=")" +
           node_name + R"("><Shape>
<Appearance><Material/><ImageTexture url=')" +
           image_uri + R"('/></Appearance>
<IndexedFaceSet coordIndex="0 1 2 -1" texCoordIndex="0 1 2 -1">
<Coordinate point="0 0 0 1 0 0 0 1 0"/><TextureCoordinate point="0 0 1 0 0 1"/></IndexedFaceSet>
</Shape></Transform></Scene></X3D>
)";
}

// A glTF scene of one node without a mesh: it parses and holds no mesh.
inline const std::string gltf_without_mesh =
    R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"n"}],"scene":0})";

inline const std::string directx_triangle =
    "xof 0303txt 0032\nMesh tri {\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n";

inline const std::string dxf_triangle =
    "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n"
    "13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n";

} // namespace model_texts
