#!/usr/bin/env python3
"""Times FreeCAD's own conversion of a mesh into a solid (makeShapeFromMesh, then the shell made a solid), the
peer of Mesh to Solid, on OpenCASCADE's sample meshes. Runs only where freecadcmd is installed.

Usage: freecad_conversion.py [stl ...]   (default: sh1.stl and TR12J_OCC.stl of Debian's occt-misc)"""
import os
import shutil
import subprocess
import sys
import tempfile

SAMPLES = ["/usr/share/opencascade/data/stl/sh1.stl", "/usr/share/opencascade/data/stl/TR12J_OCC.stl"]
REPEATS = 5

# Run inside freecadcmd: the best of a few conversions, in milliseconds, and the solid's volume.
INNER = """
import os, time
import Mesh, Part
path = os.environ["KORVEL_STL"]
mesh = Mesh.Mesh(path)
best = None
for _ in range(int(os.environ["KORVEL_REPEATS"])):
    start = time.perf_counter()
    shape = Part.Shape()
    shape.makeShapeFromMesh(mesh.Topology, 0.1)
    solid = Part.Solid(Part.Shell(shape.Faces))
    took = (time.perf_counter() - start) * 1000
    best = took if best is None else min(best, took)
print("KORVEL_RESULT %s %d %.1f %.6f" % (os.path.basename(path), mesh.CountFacets, best, abs(solid.Volume)))
"""


def main():
    exe = shutil.which("freecadcmd") or shutil.which("FreeCADCmd")
    if exe is None:
        print("freecadcmd is not installed: nothing measured")
        return
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as script:
        script.write(INNER)
    try:
        for path in sys.argv[1:] or SAMPLES:
            if not os.path.exists(path):
                print(f"{path}: missing (install Debian's occt-misc)")
                continue
            env = dict(os.environ, KORVEL_STL=path, KORVEL_REPEATS=str(REPEATS))
            out = subprocess.run([exe, script.name], env=env, capture_output=True, text=True).stdout
            lines = [l for l in out.splitlines() if l.startswith("KORVEL_RESULT")]
            if not lines:
                print(f"{path}: freecadcmd gave no result")
                continue
            name, facets, ms, volume = lines[-1].split()[1:]
            print(f"{name}: {facets} triangles, FreeCAD conversion best of {REPEATS} {ms} ms, volume {volume}")
    finally:
        os.unlink(script.name)


if __name__ == "__main__":
    main()
