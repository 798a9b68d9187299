// The page: takes dumps dropped or chosen, lists each with its progress, its two outputs and
// its problems, offers every output in one ZIP, writes them beside the originals where the
// browser lets it, and previews a converted model.
import {droppedFolderEntries, folderItems, pickedFolderEntries} from './folder.js';
import {ConverterPool} from './pool.js';
import {Preview} from './preview.js';
import {zipOutputs} from './zip.js';

const list = document.getElementById('files');
const statusLine = document.getElementById('status');
const downloadAll = document.getElementById('download-all');
const chooser = document.getElementById('choose-files');
const saveBeside = document.getElementById('save-beside');
const dropZone = document.getElementById('drop-zone');
const previewName = document.getElementById('preview-name');
const previewNote = document.getElementById('preview-note');

const pool = new ConverterPool(navigator.hardwareConcurrency || 4);
const rows = [];  // every item listed, in order
let preview = null;
let previewed = null;  // the row shown in the preview
let previewPicked = false;  // by the user; until then, the first converted row in the list
let pending = 0;       // files not yet converted
let zipUrl = null;
let zipRound = 0;      // a newer ZIP replaces one still being made

function formatSize(bytes) {
  const units = ['bytes', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    ++unit;
  }
  return unit === 0 ? `${bytes} bytes` : `${value.toFixed(1)} ${units[unit]}`;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// A row of the list for item ({path, file} or {path, skipped} or {path, problem}).
function addRow(item) {
  const row = {item, outputs: [], li: element('li', 'file')};
  row.li.append(element('span', 'name', item.path));
  if (item.file) {
    row.li.append(element('span', 'size', formatSize(item.file.size)));
    row.progress = element('progress');
    row.progress.max = 1;
    row.progress.value = 0;
    row.progress.setAttribute('aria-label', `Converting ${item.path}`);
    row.li.append(row.progress);
    row.li.dataset.state = 'waiting';
  } else if (item.skipped) {
    row.li.append(element('span', 'skipped', `skipped: ${item.skipped}`));
    row.li.dataset.state = 'skipped';
  } else {
    row.li.append(element('p', 'problem', item.problem));
    row.li.dataset.state = 'problem';
  }
  list.append(row.li);
  rows.push(row);
  return row;
}

function showResult(row, result) {
  row.progress.remove();
  row.li.dataset.state = result.clean ? 'done' : 'problem';
  if (result.outputs.length > 0) {
    const links = element('span', 'outputs');
    for (const {name, blob} of result.outputs) {
      const link = element('a', 'output', name);
      link.href = URL.createObjectURL(blob);
      link.download = name;
      links.append(link);
    }
    const show = element('button', 'show', 'Preview');
    show.type = 'button';
    show.setAttribute('aria-label', `Preview ${row.item.path}`);
    show.addEventListener('click', () => {
      previewPicked = true;
      showInPreview(row);
    });
    links.append(show);
    row.li.append(links);
  }
  for (const problem of result.problems) row.li.append(element('p', 'problem', problem));
  if (result.outOfMemory) {
    row.li.append(element('p', 'problem',
        'The file is too large for the memory this browser gives a page. The dump2obj ' +
        'program converts it on the computer itself.'));
  }
  row.outputs = result.outputs;
}

function tellStatus() {
  const files = rows.filter((row) => row.item.file);
  const done = files.length - pending;
  const problems = rows.filter((row) => row.li.dataset.state === 'problem').length;
  const told = problems === 1 ? '1 with a problem' : `${problems} with problems`;
  statusLine.textContent = pending > 0 ?
      `Converting: ${done} of ${files.length} files done, ${told}.` :
      `${files.length} ${files.length === 1 ? 'file' : 'files'} converted, ${told}.`;
}

// Writes a row's outputs beside its input in the folder the user picked.
async function saveOutputs(row, folder) {
  for (const {name, blob} of row.outputs) {
    try {
      const handle = await folder.getFileHandle(name, {create: true});
      const writable = await handle.createWritable();
      await writable.write(blob);
      await writable.close();
    } catch (error) {
      row.li.append(element('p', 'problem', `${folder.name}/${name}: cannot write: ${
        error.message}`));
      row.li.dataset.state = 'problem';
    }
  }
}

async function convertRow(row, saveTo) {
  const {file, path} = row.item;
  row.li.dataset.state = 'converting';
  const result = await pool.convert(file, path, (stage, fraction) => {
    row.progress.value = fraction;
    row.progress.setAttribute('aria-valuetext', `${stage} ${Math.round(fraction * 100)}%`);
  });
  showResult(row, result);
  if (saveTo && result.outputs.length > 0) await saveOutputs(row, saveTo);
  --pending;
  tellStatus();
  const earlier = !previewed || rows.indexOf(row) < rows.indexOf(previewed);
  if (!previewPicked && earlier && result.outputs.length > 0) showInPreview(row);
  if (pending === 0) offerZip();
}

// Lists items in order and converts their files, several at once.
function addItems(items, saveTo = null) {
  const added = items.map(addRow);
  const converting = added.filter((row) => row.item.file);
  pending += converting.length;
  tellStatus();
  if (converting.length > 0) hideZip();
  for (const row of converting) convertRow(row, saveTo);
}

function hideZip() {
  ++zipRound;
  downloadAll.hidden = true;
}

// Every output in one ZIP, each at its input's path with its own name; an output written
// twice there holds what was written last, as on disk.
async function offerZip() {
  const round = ++zipRound;
  const entries = new Map();
  for (const row of rows) {
    const folder = row.item.path.includes('/') ?
        row.item.path.slice(0, row.item.path.lastIndexOf('/') + 1) : '';
    for (const {name, blob} of row.outputs) {
      entries.delete(folder + name);
      entries.set(folder + name, blob);
    }
  }
  if (entries.size === 0) return;
  const blob = await zipOutputs([...entries].map(([name, blob]) => ({name, blob})));
  if (round !== zipRound) return;
  if (zipUrl) URL.revokeObjectURL(zipUrl);
  zipUrl = URL.createObjectURL(blob);
  downloadAll.href = zipUrl;
  downloadAll.hidden = false;
}

async function showInPreview(row) {
  if (previewed) previewed.li.classList.remove('previewed');
  previewed = row;
  row.li.classList.add('previewed');
  previewName.textContent = `Showing ${row.item.path}.`;
  previewNote.textContent = '';
  try {
    preview ??= new Preview(document.getElementById('preview-canvas'));
    const [obj, mtl] = row.outputs;
    const note = await preview.show(obj.blob, await mtl.blob.text());
    if (note !== null && previewed === row) previewNote.textContent = note;
  } catch (error) {
    previewNote.textContent = `The preview cannot show this model: ${error.message}`;
  }
}

chooser.addEventListener('change', () => {
  addItems([...chooser.files].map((file) => ({path: file.name, file})));
  chooser.value = '';
});

// What was dropped, in order: files as they are, each folder by the folder rule.
async function droppedItems(entries) {
  const items = [];
  for (const {entry, file} of entries) {
    if (entry?.isDirectory) {
      const inFolder = await folderItems(entry.name, await droppedFolderEntries(entry));
      items.push(...inFolder);
      if (!inFolder.some((item) => item.file)) {
        items.push({path: entry.name, problem: `${entry.name}: holds no .txt file`});
      }
    } else if (file) {
      items.push({path: file.name, file});
    }
  }
  return items;
}

dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('dragging');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dragging'));
dropZone.addEventListener('drop', async (event) => {
  event.preventDefault();
  dropZone.classList.remove('dragging');
  // The entries must be taken while the event lasts.
  const entries = [...event.dataTransfer.items].filter((item) => item.kind === 'file')
                      .map((item) => ({entry: item.webkitGetAsEntry?.(), file: item.getAsFile()}));
  addItems(await droppedItems(entries));
});

if ('showDirectoryPicker' in window) {
  saveBeside.hidden = false;
  saveBeside.addEventListener('click', async () => {
    let folder;
    try {
      folder = await window.showDirectoryPicker({mode: 'readwrite'});
    } catch {
      return;  // the user changed their mind
    }
    const items = await folderItems(folder.name, await pickedFolderEntries(folder));
    if (!items.some((item) => item.file)) {
      items.push({path: folder.name, problem: `${folder.name}: holds no .txt file`});
    }
    addItems(items, folder);
  });
}

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch((error) => {
    statusLine.textContent = `This page will not work offline: ${error.message}`;
  });
}
