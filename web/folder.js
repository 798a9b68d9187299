// What a folder among the given files stands for, by the program's rule: the files directly in
// it whose names end in ".txt" (in any case), in byte order of their names; everything else in
// it is listed as skipped, and its subfolders are not entered.

const encoder = new TextEncoder();

// Compares two names by their UTF-8 bytes, as the program orders a folder's names.
export function byteOrder(a, b) {
  const x = encoder.encode(a);
  const y = encoder.encode(b);
  const common = Math.min(x.length, y.length);
  for (let i = 0; i < common; ++i) {
    if (x[i] !== y[i]) return x[i] - y[i];
  }
  return x.length - y.length;
}

// Whether the program converts a file of this name found in a folder: ASCII letters alone
// are compared without case.
export function isDumpName(name) {
  return /\.txt$/i.test(name);
}

// One folder's entries, as items of the list: {path, file} for a file to convert, {path,
// skipped} for the others. entries are {name, kind: 'file' | 'folder', file()}.
export async function folderItems(folderName, entries) {
  const sorted = [...entries].sort((a, b) => byteOrder(a.name, b.name));
  const items = [];
  for (const entry of sorted) {
    const path = `${folderName}/${entry.name}`;
    if (entry.kind === 'folder') {
      items.push({path, skipped: 'a folder, which is not entered'});
    } else if (!isDumpName(entry.name)) {
      items.push({path, skipped: 'not a .txt file'});
    } else {
      items.push({path, file: await entry.file()});
    }
  }
  return items;
}

// The entries of a dropped folder (a FileSystemDirectoryEntry), read to the end.
export async function droppedFolderEntries(directory) {
  const reader = directory.createReader();
  const entries = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const entry of batch) {
      entries.push({
        name: entry.name,
        kind: entry.isDirectory ? 'folder' : 'file',
        file: () => new Promise((resolve, reject) => entry.file(resolve, reject)),
      });
    }
  }
  return entries;
}

// The entries of a folder the user picked (a FileSystemDirectoryHandle), each with its handle.
export async function pickedFolderEntries(directory) {
  const entries = [];
  for await (const handle of directory.values()) {
    entries.push({
      name: handle.name,
      kind: handle.kind === 'directory' ? 'folder' : 'file',
      file: () => handle.getFile(),
    });
  }
  return entries;
}
