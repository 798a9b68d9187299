// The names outputs are saved under. A browser saving a download replaces some characters of
// its name, and the OBJ's mtllib line would then name an MTL that is not beside it: where that
// would happen, the page gives the pair the names the browser keeps, and the OBJ names its MTL
// by the new name.

// What Chromium replaces with "_" anywhere in a name: controls, format characters (direction
// overrides among them), non-characters and the characters some file systems forbid; at its
// start, white space and "~" too.
const replacedAnywhere = /[\p{Cc}\p{Cf}\p{Noncharacter_Code_Point}"*/:<>?\\|]/gu;
const replacedAtStart = /^[\p{White_Space}~]/u;

export function savedName(name) {
  return name.replace(replacedAnywhere, '_').replace(replacedAtStart, '_');
}

const encoder = new TextEncoder();

// outputs: the converter's [obj, mtl], each {name, blob}, the OBJ starting with the line
// "mtllib MTL-NAME\n". Resolves to the pair as saved, with renamed: whether its names changed.
export async function pairAsSaved([obj, mtl]) {
  const names = [savedName(obj.name), savedName(mtl.name)];
  if (names[0] === obj.name && names[1] === mtl.name) return {outputs: [obj, mtl], renamed: false};
  const line = encoder.encode(`mtllib ${mtl.name}\n`);
  const head = new Uint8Array(await obj.blob.slice(0, line.length).arrayBuffer());
  console.assert(head.every((byte, i) => byte === line[i]), 'the OBJ starts with its mtllib line');
  const blob = new Blob([`mtllib ${names[1]}\n`, obj.blob.slice(line.length)],
                        {type: obj.blob.type});
  return {outputs: [{name: names[0], blob}, {name: names[1], blob: mtl.blob}], renamed: true};
}
