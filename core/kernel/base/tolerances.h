// The named tolerances of modelling, picking and display (millimetres and radians), shared by the
// kernel layer and the core above it, so each value is set once and found by its purpose.
#pragma once

namespace korvel::tolerance {

// --- Modelling ---
// Booleans' fuzzy value, and the distance within which merging counts faces coplanar and edges collinear.
inline constexpr double kModelling = 1e-5;
// Radians: the angle within which merging counts faces coplanar and edges collinear.
inline constexpr double kAngular = 1e-6;
// How closely a loft's surfaces must pass through its sections.
inline constexpr double kLoftSections = 1e-6;
// How closely a spline must pass through its fit points.
inline constexpr double kSplineFit = 1e-7;
// Lines, vectors and triangle sides shorter than this count as having no length; a closed spline is
// one whose last fit point lies this close to its first.
inline constexpr double kDegenerateLength = 1e-9;
// OpenCASCADE's own confusion distance: prisms shorter than this and spline fit points this close
// in a row make its builders raise instead of failing.
inline constexpr double kConfusion = 1e-7;
// Profile loops smaller than this, and edges shorter than this in a tapered profile, are refused:
// the booleans and the wall offsets crash on them.
inline constexpr double kSmallestProfile = 1e-4;
// Directions shorter than this are used as they are, without being made unit length.
inline constexpr double kDegenerateDirection = 1e-15;
// The gap that sewing the triangles of a mesh closes.
inline constexpr double kMeshSewing = 1e-4;
// Bodies nearer than this to a new one touch it: they take part in its boolean.
inline constexpr double kTouching = 1e-4;
// mm³: a tool that overlaps the bodies by less than this does not reach them.
inline constexpr double kOverlapVolume = 1e-6;
// No shape of a model reaches farther from the origin than this (a million kilometres): booleans
// with vertices far beyond it never finish in OpenCASCADE, and are refused.
inline constexpr double kModelReach = 1e12;

// --- Picking ---
// A pick within this distance of a body still lies on it; farther than this from every candidate
// edge or face, the picked edge or face is gone.
inline constexpr double kPick = 0.5;
// Cosine above which an edge's axis or a face's normal runs along a pick's direction (about 2.6°).
inline constexpr double kAlongCos = 0.999;
// Cosine above which a planar face faces a direction (about 0.8°).
inline constexpr double kFacingCos = 0.9999;

// --- Display ---
// The linear deflection of display meshes: this share of the bodies' box diagonal, kept within
// [min, max]; the default when there is no box.
inline constexpr double kDisplayShareOfDiagonal = 0.0006;
inline constexpr double kDisplayDeflectionMin = 0.002;
inline constexpr double kDisplayDeflectionMax = 0.5;
inline constexpr double kDisplayDeflectionDefault = 0.06;
// Past 50 m of diagonal the deflection grows with the part after all: at 0.5 mm a ring a million
// kilometres round would take more triangles than memory holds, and the mesher cannot be broken off.
inline constexpr double kDisplayShareOfHugeDiagonal = 1e-5;
// Radians: the angular deflection of display meshes.
inline constexpr double kDisplayAngular = 0.35;
// Radians: the angular deflection of exported STL meshes.
inline constexpr double kStlAngular = 0.3;
// Radians: across a seam bent by less than this (5°) the display normals are shared, so it looks smooth.
inline constexpr double kSmoothSeamAngle = 0.08726646259971647;

}  // namespace korvel::tolerance
