"""Run inside freecadcmd: reads each STEP file of KORVEL_STEPS (joined by ':') with FreeCAD and integrates the volume
and area of the body it reads, printing one line a file: its name, the volume and area at a finer and a coarser
level, and FreeCAD's own Volume and Area.

FreeCAD's own Volume and Area take a fixed number of points per span, which misses offset surfaces and the area of
lofts by up to some 1e-4; so each face of FreeCAD's reading is integrated here through its own geometry: by Green's
theorem over the face's parameter domain, its double integral becomes an integral along its boundary curves (each
pcurve, a seam's two included) of the integral along u from the face's lowest u. Both run Gauss-Legendre points on
pieces cut at the surface's knots, so every piece is smooth; trimmed faces are as exact as whole ones."""
import os

import numpy
import Part

X, W = numpy.polynomial.legendre.leggauss(10)


def basis(surface):
    while hasattr(surface, "BasisSurface"):
        surface = surface.BasisSurface
    return surface


def knots(surface, direction):
    s = basis(surface)
    name = "getUKnots" if direction == "u" else "getVKnots"
    return list(getattr(s, name)()) if hasattr(s, name) else []


def edge_breaks(c2d, t0, t1, vknots):
    """The parameters where the curve crosses a knot line of the surface in v, or has a knot of its own."""
    out = {t0, t1}
    if hasattr(c2d, "getKnots"):
        out |= {k for k in c2d.getKnots() if t0 < k < t1}
    ts = [t0 + (t1 - t0) * i / 256 for i in range(257)]
    vs = [c2d.value(t).y for t in ts]
    for k in vknots:
        for i in range(256):
            a, b = vs[i] - k, vs[i + 1] - k
            if a == 0:
                out.add(ts[i])
            elif a * b < 0:
                lo, hi = ts[i], ts[i + 1]
                for _ in range(60):
                    mid = 0.5 * (lo + hi)
                    if (c2d.value(mid).y - k) * a > 0:
                        lo = mid
                    else:
                        hi = mid
                out.add(0.5 * (lo + hi))
    return sorted(out)


def face_integrals(face, pieces):
    """The face's share of its solid's volume about the origin and its area."""
    outward = 1.0 if face.Orientation == "Forward" else -1.0
    u0, u1, v0, v1 = face.ParameterRange
    spans = [u0] + [k for k in knots(face.Surface, "u") if u0 < k < u1] + [u1]
    breaks = [a + (b - a) * i / pieces for a, b in zip(spans[:-1], spans[1:]) for i in range(pieces)] + [u1]

    def along_u(u, v):
        vol = area = 0.0
        for a, b in zip(breaks[:-1], breaks[1:]):
            if a >= u:
                break
            b = min(b, u)
            h = 0.5 * (b - a)
            for x, w in zip(X, W):
                s = a + h * (1 + x)
                p = face.valueAt(s, v)
                du, dv = face.derivative1At(s, v)
                n = du.cross(dv)
                vol += w * h * p.dot(n)
                area += w * h * n.Length
        return vol, area

    vknots = [k for k in knots(face.Surface, "v") if v0 < k < v1]
    vol = area = 0.0
    # Every edge as often as the face's wires hold it (a seam twice), oriented as it bounds the face.
    for edge in [e for wire in face.SubShapes for e in wire.SubShapes]:
        on_face = face.curveOnSurface(edge)
        if on_face is None:
            raise RuntimeError("an edge without a curve on its face")
        c2d, t0, t1 = on_face[0], on_face[1], on_face[2]
        sign = -1.0 if (edge.Orientation == "Reversed") != (face.Orientation == "Reversed") else 1.0
        vs = [c2d.value(t0 + (t1 - t0) * i / 8).y for i in range(9)]
        if max(vs) - min(vs) < 1e-13 * max(1.0, abs(v1 - v0)):
            continue  # runs along u: no share of a boundary integral in v
        step = 1e-6 * (t1 - t0)
        br = edge_breaks(c2d, t0, t1, vknots)
        for a0, b0 in zip(br[:-1], br[1:]):
            for i in range(pieces):
                a = a0 + (b0 - a0) * i / pieces
                h = 0.5 * (b0 - a0) / pieces
                for x, w in zip(X, W):
                    t = a + h * (1 + x)
                    q = c2d.value(t)
                    dvdt = (c2d.value(t + step).y - c2d.value(t - step).y) / (2 * step)
                    iv, ia = along_u(q.x, q.y)
                    vol += sign * w * h * iv * dvdt
                    area += sign * w * h * ia * dvdt
    return outward * vol / 3.0, area


def measure(shape, pieces):
    vol = area = 0.0
    for face in shape.Faces:
        fv, fa = face_integrals(face, pieces)
        vol += fv
        area += fa
    return vol, area


for path in os.environ["KORVEL_STEPS"].split(":"):
    shape = Part.Shape()
    shape.read(path)
    coarse = measure(shape, 4)
    fine = measure(shape, 8)
    print("KORVEL_RESULT %s %.12g %.12g %.12g %.12g %.12g %.12g" % (
        os.path.basename(path), fine[0], fine[1], coarse[0], coarse[1], shape.Volume, shape.Area))
