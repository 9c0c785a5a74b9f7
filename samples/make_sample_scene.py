#!/usr/bin/env python3
"""Writes sample_scene.obj: a small Y-up scene whose ambient occlusion is easy to judge by eye.

Ground   a 6 x 6 plane with UVs (dark rings where the other objects stand on it)
Base     the sides and bottom of the slab under the ground, without UVs: with the ground it
         closes a solid that occludes from below as well
Crate    a box standing on the ground, each face its own UV island
Pillar   a capped cylinder standing on the ground, with UVs
Ring     a torus lying on the ground, without UVs (baked per vertex)

No object has normals of its own: the ring, the ground and the pillar are one smoothing group each
("s 1"), the two boxes have their faces unsmoothed ("s off"), so that every reader shades them alike.
"""
import math

out = []
base = [1, 1, 1]  # next index of v, vt, vn (OBJ indices start at 1)


def emit(name, smoothing, verts, uvs, faces):
    """smoothing: the "s" line's value for the faces; faces: lists of (vertex index, uv index or
    None), 0-based within the object."""
    out.append(f"g {name}\n")
    for x, y, z in verts:
        out.append(f"v {x:.6f} {y:.6f} {z:.6f}\n")
    for u, v in uvs:
        out.append(f"vt {u:.6f} {v:.6f}\n")
    out.append(f"s {smoothing}\n")
    for face in faces:
        corners = []
        for vi, ti in face:
            corners.append(f"{vi + base[0]}" if ti is None else f"{vi + base[0]}/{ti + base[1]}")
        out.append("f " + " ".join(corners) + "\n")
    base[0] += len(verts)
    base[1] += len(uvs)


def ground(n=12, half=3.0):
    verts, uvs, faces = [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            verts.append((-half + 2 * half * i / n, 0.0, half - 2 * half * j / n))
            uvs.append((0.02 + 0.96 * i / n, 0.02 + 0.96 * j / n))
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            quad = [a, a + 1, a + n + 2, a + n + 1]
            faces.append([(k, k) for k in quad])
    return verts, uvs, faces


def crate(cx, cz, size):
    h = size / 2
    # Each face: four corners, counter-clockwise seen from outside.
    face_corners = [
        [(-h, 0, h), (h, 0, h), (h, size, h), (-h, size, h)],          # +z
        [(h, 0, -h), (-h, 0, -h), (-h, size, -h), (h, size, -h)],      # -z
        [(h, 0, h), (h, 0, -h), (h, size, -h), (h, size, h)],          # +x
        [(-h, 0, -h), (-h, 0, h), (-h, size, h), (-h, size, -h)],      # -x
        [(-h, size, h), (h, size, h), (h, size, -h), (-h, size, -h)],  # +y
        [(-h, 0, -h), (h, 0, -h), (h, 0, h), (-h, 0, h)],              # -y
    ]
    verts, uvs, faces = [], [], []
    for f, corners in enumerate(face_corners):
        col, row = f % 3, f // 3
        u0, v0 = col / 3 + 0.02, row / 2 + 0.02
        w, hh = 1 / 3 - 0.04, 1 / 2 - 0.04
        quad = []
        for k, (x, y, z) in enumerate(corners):
            verts.append((cx + x, y, cz + z))
            du, dv = [(0, 0), (1, 0), (1, 1), (0, 1)][k]
            uvs.append((u0 + du * w, v0 + dv * hh))
            quad.append((len(verts) - 1, len(uvs) - 1))
        faces.append(quad)
    return verts, uvs, faces


def pillar(cx, cz, radius, height, segs=24, rings=6):
    verts, uvs, faces = [], [], []
    # Side: a grid of (segs + 1) x (rings + 1) vertices, the seam duplicated for the UVs.
    for j in range(rings + 1):
        for i in range(segs + 1):
            a = 2 * math.pi * i / segs
            verts.append((cx + radius * math.cos(a), height * j / rings, cz - radius * math.sin(a)))
            uvs.append((0.02 + 0.96 * i / segs, 0.02 + 0.64 * j / rings))
    for j in range(rings):
        for i in range(segs):
            a = j * (segs + 1) + i
            quad = [a, a + 1, a + segs + 2, a + segs + 1]
            faces.append([(k, k) for k in quad])
    # Caps: one polygon each, mapped into the upper strip of the UV square.
    for cap, (y, cu) in enumerate([(height, 0.25), (0.0, 0.75)]):
        ring = []
        for i in range(segs):
            a = 2 * math.pi * i / segs
            verts.append((cx + radius * math.cos(a), y, cz - radius * math.sin(a)))
            uvs.append((cu + 0.14 * math.cos(a), 0.83 + 0.14 * math.sin(a)))
            ring.append((len(verts) - 1, len(uvs) - 1))
        faces.append(ring if cap == 0 else ring[::-1])
    return verts, uvs, faces


def slab_base(half=3.0, depth=0.2):
    """The slab's four sides and bottom, facing outwards; its top is the ground."""
    corners = [(-half, half), (half, half), (half, -half), (-half, -half)]  # (x, z) around
    verts = [(x, 0.0, z) for x, z in corners] + [(x, -depth, z) for x, z in corners]
    faces = []
    for i in range(4):
        j = (i + 1) % 4
        faces.append([(i + 4, None), (j + 4, None), (j, None), (i, None)])
    faces.append([(4, None), (7, None), (6, None), (5, None)])
    return verts, [], faces


def ring(cx, cz, major, minor, segs=32, sides=12):
    verts, faces = [], []
    for i in range(segs):
        a = 2 * math.pi * i / segs
        for j in range(sides):
            b = 2 * math.pi * j / sides
            r = major + minor * math.cos(b)
            verts.append((cx + r * math.cos(a), minor + minor * math.sin(b), cz - r * math.sin(a)))
    for i in range(segs):
        for j in range(sides):
            a = i * sides + j
            b = ((i + 1) % segs) * sides + j
            c = ((i + 1) % segs) * sides + (j + 1) % sides
            d = i * sides + (j + 1) % sides
            faces.append([(a, None), (b, None), (c, None), (d, None)])
    return verts, [], faces


out.append("# kelvor sample scene: Y up, metres\n")
# Objects without UVs come first: a face without texture indices refers to the first "vt" once any
# was read.
emit("Ring", 1, *ring(0.9, 1.3, 0.7, 0.2))
emit("Base", "off", *slab_base())
emit("Ground", 1, *ground())
emit("Crate", "off", *crate(-1.2, 0.4, 1.2))
emit("Pillar", 1, *pillar(1.3, -1.0, 0.4, 2.4))

with open("sample_scene.obj", "w") as f:
    f.writelines(out)
