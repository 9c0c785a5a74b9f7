# Run by scripts/check_fbx_in_blender.sh inside Blender: imports one FBX, COLLADA (.dae) or OBJ
# file into an empty scene and prints what Blender made of it, one object after another: placement,
# world bounds, normals, UV layers, colour attributes and the images of its materials. Exits with 1
# when the import fails, no mesh comes in, a COLLADA node with a geometry or an OBJ object ("o"
# line) does not come in as a mesh object (Blender only prints an error for a node), an OBJ object
# does not wear the material its "usemtl" line names, two objects share one mesh (an object that
# lost its own geometry) or a material's image has no pixels (not found beside the model).
import math
import sys
import xml.etree.ElementTree as ElementTree

import bpy
from mathutils import Vector

path = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
if path.lower().endswith(".dae"):
    result = bpy.ops.wm.collada_import(filepath=path)
elif path.lower().endswith(".obj"):
    result = bpy.ops.wm.obj_import(filepath=path)
else:
    result = bpy.ops.import_scene.fbx(filepath=path)
print("import:", sorted(result))
ok = "FINISHED" in result
meshes = 0
owners = {}
worn = []  # the first material of every mesh object
for ob in sorted(bpy.context.scene.objects, key=lambda o: o.name):
    location = tuple(round(v, 4) for v in ob.location)
    rotation = tuple(round(math.degrees(v), 3) + 0.0 for v in ob.rotation_euler)
    scale = tuple(round(v, 4) for v in ob.scale)
    print(f"object {ob.name!r} {ob.type} location {location} rotation {rotation} scale {scale}")
    if ob.type != "MESH":
        continue
    meshes += 1
    me = ob.data
    owners.setdefault(me.name, []).append(ob.name)
    corners = [ob.matrix_world @ Vector(c) for c in ob.bound_box]
    low = tuple(round(min(c[i] for c in corners), 3) + 0.0 for i in range(3))
    high = tuple(round(max(c[i] for c in corners), 3) + 0.0 for i in range(3))
    normals = "custom normals" if me.has_custom_normals else "no custom normals"
    print(f"  {len(me.vertices)} vertices, {len(me.polygons)} polygons, {normals}, world bounds {low} .. {high}")
    for layer in me.uv_layers:
        us = [d.uv[0] for d in layer.data]
        vs = [d.uv[1] for d in layer.data]
        print(f"  UV layer {layer.name!r}: u {min(us):.3f}..{max(us):.3f}, v {min(vs):.3f}..{max(vs):.3f}")
    for attribute in me.color_attributes:
        values = [d.color[0] for d in attribute.data]
        print(f"  colour attribute {attribute.name!r} ({attribute.domain}, {attribute.data_type}): "
              f"{len(values)} values, red {min(values):.3f}..{max(values):.3f}")
    worn.append(me.materials[0].name if len(me.materials) and me.materials[0] else None)
    for material in me.materials:
        images = []
        if material and material.use_nodes:
            for node in material.node_tree.nodes:
                if node.type == "TEX_IMAGE" and node.image:
                    image = node.image
                    size = tuple(image.size)
                    images.append(f"{bpy.path.basename(image.filepath)} {size[0]}x{size[1]}")
                    if size[0] == 0 or size[1] == 0:
                        ok = False
        print(f"  material {material.name if material else None!r}: image texture {images or 'none'}")
print(f"{meshes} mesh objects")
if path.lower().endswith(".dae"):
    namespace = "{http://www.collada.org/2005/11/COLLADASchema}"
    nodes = sum(1 for node in ElementTree.parse(path).iter(namespace + "node")
                if node.find(namespace + "instance_geometry") is not None)
    if nodes != meshes:
        print(f"{nodes} nodes with a geometry in the file, {meshes} mesh objects in Blender")
        ok = False
if path.lower().endswith(".obj"):
    # The material each object's "usemtl" line names (None without one), object by object.
    named = []
    with open(path, encoding="utf-8", errors="replace") as obj:
        for line in obj:
            words = line.split(maxsplit=1)
            if words and words[0] == "o":
                named.append(None)
            elif words and words[0] == "usemtl" and named and named[-1] is None:
                named[-1] = words[1].strip() if len(words) > 1 else None
    if len(named) != meshes:
        print(f"{len(named)} objects in the file, {meshes} mesh objects in Blender")
        ok = False
    if sorted(named, key=str) != sorted(worn, key=str):
        print(f"materials named in the file {sorted(named, key=str)}, worn in Blender {sorted(worn, key=str)}")
        ok = False
for mesh, objects in sorted(owners.items()):
    if len(objects) > 1:
        print(f"mesh {mesh!r} shared by the objects {objects}")
        ok = False
if meshes == 0:
    ok = False
print("blender check:", "ok" if ok else "FAILED")
sys.exit(0 if ok else 1)
