#!/usr/bin/env python3
"""Holds the volume and area reported for each body of the measure table, and for each body of the documents of
shells, thickens and dressed lofts listed below, against FreeCAD's reading of the body's STEP file: writes the bodies
with korvel_measure_export, has freecadcmd integrate what it reads (freecad_integrals.py) and prints a table with the
relative differences. Runs only where freecadcmd is installed; the shelled pillow alone takes some minutes.

Usage: freecad_measures.py [--exporter PATH] [document.json ...]
  (default exporter: build/korvel_measure_export, then build-bench/; default documents: DOCUMENTS)"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
LIMIT = 1e-5
# Built shells of lofts, bottles, brackets and a form, thickens, and dressed lofts.
DOCUMENTS = [os.path.join(ROOT, "fixtures", "rebuild", name) for name in (
    "vase_four_circles_shell_2.0.json", "vase_four_circles_shell_0.5.json", "vase_four_circles_shell_out_1.0.json",
    "bottle_chamfered_neck_shell_1.5.json", "bottle_chamfered_neck_shell_2.0.json",
    "bottle_chamfered_neck_shell_3.0.json", "bottle_chamfered_neck_holes_shell_2.0.json",
    "box_open_fillet_face_shell_1.5.json", "tbracket_shell_1.5.json", "thicken_out_filleted_box.json",
    "thicken_in_box_one_fillet.json", "loft_fillet_chamfer.json", "loft_fillet_chamfer_0.5.json",
    "pillow_shell_0.2.json")]


def arguments():
    args = sys.argv[1:]
    exporter = None
    if args[:1] == ["--exporter"]:
        exporter, args = args[1], args[2:]
    if exporter is None:
        for build in ("build", "build-bench"):
            path = os.path.join(ROOT, build, "korvel_measure_export")
            if os.path.exists(path):
                exporter = path
                break
    if exporter is None:
        sys.exit("korvel_measure_export not found: build the core with KORVEL_BENCH=ON, or give its path")
    return exporter, args or DOCUMENTS


def relative(ours, theirs):
    return abs(abs(ours) - abs(theirs)) / abs(theirs)


def main():
    freecad = shutil.which("freecadcmd") or shutil.which("FreeCADCmd")
    if freecad is None:
        print("freecadcmd is not installed: nothing measured")
        return
    exporter, documents = arguments()
    with tempfile.TemporaryDirectory() as folder:
        written = subprocess.run([exporter, folder, *documents], capture_output=True, text=True)
        if written.returncode != 0:
            sys.exit(written.stderr)
        ours = {}
        for line in written.stdout.splitlines():
            label, volume, area, path = line.split()
            ours[label] = (float(volume), float(area), path)
        env = dict(os.environ, KORVEL_STEPS=":".join(p for _, _, p in ours.values()))
        out = subprocess.run([freecad, os.path.join(HERE, "freecad_integrals.py")], env=env, capture_output=True,
                             text=True).stdout
        theirs = {}
        for line in out.splitlines():
            if line.startswith("KORVEL_RESULT"):
                name, *numbers = line.split()[1:]
                theirs[name[: -len(".step")]] = [float(n) for n in numbers]
    print(f"{'body':<50} {'our volume':>17} {'FreeCAD volume':>17} {'rel.':>8} {'our area':>16} {'FreeCAD area':>16}"
          f" {'rel.':>8} {'its error':>9} {'default':>8}")
    missed = 0
    for label, (volume, area, _) in ours.items():
        if label not in theirs:
            print(f"{label:<50} FreeCAD gave no result")
            missed += 1
            continue
        fv, fa, cv, ca, dv, da = theirs[label]
        rv, ra = relative(volume, fv), relative(area, fa)
        # How far the integral of FreeCAD's reading moved from a coarser level: its own error, roughly.
        own = max(relative(cv, fv), relative(ca, fa))
        default = max(relative(volume, dv), relative(area, da))
        missed += rv > LIMIT or ra > LIMIT
        print(f"{label:<50} {abs(volume):>17.6f} {abs(fv):>17.6f} {rv:>8.1e} {area:>16.6f} {fa:>16.6f} {ra:>8.1e}"
              f" {own:>9.1e} {default:>8.1e}")
    print(f"{len(ours) - missed} of {len(ours)} bodies within {LIMIT:g} of FreeCAD's reading"
          " ('default': FreeCAD's own Volume and Area, for comparison)")


if __name__ == "__main__":
    main()
