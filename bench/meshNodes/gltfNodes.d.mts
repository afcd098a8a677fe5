/** The text of a glTF file of `nodes` nodes under one root, each placing one tetrahedron of 4 triangles. */
export function gltfOfNodes(nodes: number): string;
