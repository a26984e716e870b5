#!/usr/bin/env python3
"""Writes the sample meshes of samples/ (binary STL).

mug.stl: an open cup (a cylinder wall with a bottom and no lid, so its rim is
a free boundary) with a torus handle that runs through the wall (the two
surfaces intersect): the kind of mesh the healing job repairs.
"""
import math
import struct
import sys
from pathlib import Path


def cylinder(radius, height, segments, rings):
    tris = []
    def p(i, j):
        a = 2 * math.pi * i / segments
        return (radius * math.cos(a), radius * math.sin(a), height * j / rings)
    for j in range(rings):
        for i in range(segments):
            a, b = p(i, j), p(i + 1, j)
            c, d = p(i + 1, j + 1), p(i, j + 1)
            tris += [(a, b, c), (a, c, d)]
    centre = (0.0, 0.0, 0.0)
    for i in range(segments):   # the bottom, facing down
        tris.append((centre, p(i + 1, 0), p(i, 0)))
    return tris


def torus(centre, major, minor, segments, sides):
    cx, cy, cz = centre
    def p(i, j):
        u = 2 * math.pi * i / segments
        v = 2 * math.pi * j / sides
        r = major + minor * math.cos(v)
        # the ring stands in the x-z plane
        return (cx + r * math.cos(u), cy + minor * math.sin(v), cz + r * math.sin(u))
    tris = []
    for i in range(segments):
        for j in range(sides):
            a, b = p(i, j), p(i + 1, j)
            c, d = p(i + 1, j + 1), p(i, j + 1)
            tris += [(a, c, b), (a, d, c)]
    return tris


def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    n = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
    length = math.sqrt(sum(c * c for c in n)) or 1.0
    return tuple(c / length for c in n)


def write_stl(path, tris):
    with open(path, "wb") as out:
        out.write(b"Orvath sample mesh".ljust(80, b" "))
        out.write(struct.pack("<I", len(tris)))
        for t in tris:
            out.write(struct.pack("<3f", *normal(t)))
            for v in t:
                out.write(struct.pack("<3f", *v))
            out.write(struct.pack("<H", 0))


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "samples"
    root.mkdir(parents=True, exist_ok=True)
    mug = cylinder(30.0, 80.0, 64, 16) + torus((30.0, 0.0, 40.0), 18.0, 4.0, 48, 12)
    write_stl(root / "mug.stl", mug)


if __name__ == "__main__":
    main()
