// A glTF scene of many nodes that all place one small mesh (a tetrahedron of 4 triangles), each node moved to a
// place of its own on a grid: a file of a few megabytes that asks the reader for a node's work a hundred thousand
// times and more. Shared by the browser test of the mesh import and its benchmark.
import { Buffer } from 'node:buffer';

/** The text of a glTF file of `nodes` nodes under one root, each placing the tetrahedron. */
export function gltfOfNodes(nodes) {
  const positions = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]);
  const indices = new Uint16Array([0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]);
  const data = Buffer.concat([Buffer.from(positions.buffer), Buffer.from(indices.buffer)]);
  const side = Math.ceil(Math.sqrt(nodes));
  // written by hand rather than through JSON.stringify of a list of objects: two million nodes stay cheap
  const parts = [];
  for (let i = 0; i < nodes; i++)
    parts.push(`{"mesh":0,"translation":[${(i % side) * 2},0,${Math.floor(i / side) * 2}]}`);
  const children = Array.from({ length: nodes }, (_, i) => i + 1).join(',');
  return (
    `{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],` +
    `"nodes":[{"children":[${children}]},${parts.join(',')}],` +
    `"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],` +
    `"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},` +
    `{"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}],` +
    `"bufferViews":[{"buffer":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}],` +
    `"buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,${data.toString('base64')}"}]}`
  );
}
