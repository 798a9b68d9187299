// The preview: a converted model drawn with three.js from its OBJ and MTL, lit, each object in
// its material's grey with its polygons' edges, over a grid, framed to fit, turned and zoomed
// with the mouse, touch or the keyboard.
import * as THREE from './vendor/three/three.module.js';
import {OrbitControls} from './vendor/three/OrbitControls.js';

// An OBJ up to this size (about 130,000 vertices) is drawn whole, read in one go in a fraction
// of a second. A larger one is drawn as points, at most about a quarter of a million of them
// (one vertex in every so many), read from the file a piece at a time between frames, so that
// the page never waits long for it. More points hold the page up for seconds where the browser
// draws without a graphics processor.
const wholeModelBytes = 8 << 20;
const mostPoints = 1 << 18;
// What a vertex takes in the OBJ, about: its v and vt lines and its corner in an f line.
const bytesPerVertex = 64;
const scanPieceBytes = 4 << 20;
// The MTL's greys step up from black; drawn between these, lit, every object stays clear of the
// light background and of its dark edges.
const background = new THREE.Color(0xe8edf2);
const darkestGrey = 0.3;
const lightestGrey = 0.75;
const edgeColour = 0x1d2630;
// Coordinates are drawn as single floats, up to about 3e38: every model is moved and scaled to
// fit about the origin, in doubles, before it becomes one. Beyond these sizes the note says so.
const hugeSize = 1e6;
const tinySize = 1e-6;
// Below the model, in the fitted model's units (it spans -1 to 1).
const gridGap = 0.02;
const keyTurn = Math.PI / 24;
const keyZoom = 1.1;

export class Preview {
  constructor(canvas) {
    this.canvas = canvas;
    this.renderer = new THREE.WebGLRenderer({canvas, antialias: true});
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.scene = new THREE.Scene();
    this.scene.background = background;
    this.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
    // Light from above and from the upper left of the view: faces turned differently differ.
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x404850, 2.2));
    const sun = new THREE.DirectionalLight(0xffffff, 2.0);
    sun.position.set(-2, 3, 1);
    this.camera.add(sun);
    this.scene.add(this.camera);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.addEventListener('change', () => this.draw());
    this.model = null;
    this.surfaces = [];  // the meshes a wireframe view hides
    this.wireframe = false;
    this.shown = 0;  // which showing is current; a later one stops an earlier scan
    canvas.addEventListener('keydown', (event) => this.onKey(event));
    new ResizeObserver(() => this.resize()).observe(canvas);
    this.resize();
  }

  resize() {
    const width = this.canvas.clientWidth || 640;
    const height = this.canvas.clientHeight || 480;
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
    this.draw();
  }

  draw() {
    this.renderer.render(this.scene, this.camera);
  }

  // Shows the model of objBlob with the greys of mtlText; onRead(fraction) while a large one is
  // read, which takes a while. Resolves to {counts, notes}: what the model holds, and how it is
  // drawn where that is not plain; null when another model was asked for meanwhile.
  async show(objBlob, mtlText, onRead) {
    const showing = ++this.shown;
    let read;
    if (objBlob.size <= wholeModelBytes) {
      read = wholeModel(await objBlob.text(), greysOf(mtlText));
    } else {
      const step = Math.ceil(objBlob.size / bytesPerVertex / mostPoints);
      read = await this.scanVertices(objBlob, step, showing, onRead);
      if (read === null) return null;
      read.notes.push(step === 1 ? 'A large model: drawn as points, one for each vertex.' :
                                   `A large model: drawn as points, one vertex in every ${step}.`);
    }
    if (showing !== this.shown) return null;
    this.replaceModel(read.model, read.surfaces);
    return {counts: read.counts, notes: read.notes};
  }

  // Empties the view, giving back what the model took.
  clear() {
    ++this.shown;
    this.replaceModel(null, []);
  }

  // The positions of every step-th vertex of the OBJ as points, and the counts of its lines, or
  // null when another model was asked for. The pieces are searched as bytes, and only the
  // vertices kept become text, so that reading leaves little for the garbage collector, whose
  // pauses would hold the page up.
  async scanVertices(blob, step, showing, onRead) {
    let positions = new Float64Array(3 << 10);
    let used = 0;
    const counts = newCounts();
    let carried = new Uint8Array(0);  // the start of a line the piece before cut off
    for (let at = 0; at < blob.size; at += scanPieceBytes) {
      const piece = new Uint8Array(await blob.slice(at, at + scanPieceBytes).arrayBuffer());
      if (showing !== this.shown) return null;
      const bytes = joined(carried, piece);
      let start = 0;
      for (let end = bytes.indexOf(lineFeed, start); end >= 0;
           start = end + 1, end = bytes.indexOf(lineFeed, start)) {
        if (bytes[start + 1] !== space) continue;
        const letter = bytes[start];
        if (letter !== letterV) {
          countLine(counts, letter);
          continue;
        }
        if (counts.vertices++ % step !== 0) continue;
        if (used + 3 > positions.length) positions = doubled(positions);
        const [x, y, z] = String.fromCharCode(...bytes.subarray(start + 2, end)).split(' ');
        positions.set([Number(x), Number(y), Number(z)], used);
        used += 3;
      }
      carried = bytes.slice(start);
      onRead((at + piece.length) / blob.size);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    const fit = fitting(positions.subarray(0, used));
    const material = new THREE.PointsMaterial({color: edgeColour, size: 1.5,
                                               sizeAttenuation: false});
    const model = new THREE.Group();
    model.add(new THREE.Points(geometryOf(fit.positions), material), gridUnder(fit.positions));
    return {model, surfaces: [], counts, notes: fit.notes};
  }

  replaceModel(model, surfaces) {
    if (this.model) {
      this.scene.remove(this.model);
      this.model.traverse((part) => {
        part.geometry?.dispose();
        part.material?.dispose();
      });
    }
    this.model = model;
    this.surfaces = surfaces;
    if (model) {
      this.scene.add(model);
      this.setWireframe(this.wireframe);
      this.frame();
    } else {
      this.draw();
    }
  }

  // Edges alone, or the surfaces under them.
  setWireframe(on) {
    this.wireframe = on;
    for (const surface of this.surfaces) surface.visible = !on;
    this.draw();
  }

  // Puts the whole model in view, seen from the front and a little above.
  frame() {
    if (!this.model) return;
    const box = new THREE.Box3();
    for (const part of this.model.children) {
      if (part.type !== 'GridHelper') box.expandByObject(part);
    }
    const sphere = box.isEmpty() ? new THREE.Sphere(new THREE.Vector3(), 1) :
                                   box.getBoundingSphere(new THREE.Sphere());
    const radius = sphere.radius > 0 ? sphere.radius : 1;
    const fit = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2));
    const distance = fit / Math.min(1, this.camera.aspect);
    this.camera.near = distance / 1000;
    this.camera.far = distance * 10;
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(sphere.center);
    this.camera.position.copy(sphere.center).add(new THREE.Vector3(0.5, 0.4, 1).normalize()
                                                  .multiplyScalar(distance));
    this.controls.update();
    this.draw();
  }

  // Arrow keys turn the model, plus and minus zoom, Home frames it again.
  onKey(event) {
    const offset = this.camera.position.clone().sub(this.controls.target);
    const spherical = new THREE.Spherical().setFromVector3(offset);
    const turns = {ArrowLeft: [-keyTurn, 0], ArrowRight: [keyTurn, 0],
                   ArrowUp: [0, -keyTurn], ArrowDown: [0, keyTurn]};
    if (event.key in turns) {
      const [theta, phi] = turns[event.key];
      spherical.theta += theta;
      spherical.phi = THREE.MathUtils.clamp(spherical.phi + phi, 0.01, Math.PI - 0.01);
    } else if (event.key === '+' || event.key === '=') {
      spherical.radius /= keyZoom;
    } else if (event.key === '-') {
      spherical.radius *= keyZoom;
    } else if (event.key === 'Home') {
      this.frame();
      event.preventDefault();
      return;
    } else {
      return;
    }
    event.preventDefault();
    this.camera.position.copy(this.controls.target).add(new THREE.Vector3().setFromSpherical(
        spherical));
    this.controls.update();
    this.draw();
  }
}

// The grey of each material of the MTL, by name: its Kd's first part.
function greysOf(mtlText) {
  const greys = new Map();
  let name = null;
  for (const line of mtlText.split('\n')) {
    if (line.startsWith('newmtl ')) name = line.slice('newmtl '.length);
    else if (line.startsWith('Kd ') && name !== null) greys.set(name, Number(line.split(' ')[1]));
  }
  return greys;
}

function newCounts() {
  return {objects: 0, vertices: 0, faces: 0, lines: 0, points: 0};
}

function countLine(counts, letter) {
  if (letter === letterG) ++counts.objects;
  else if (letter === letterF) ++counts.faces;
  else if (letter === letterL) ++counts.lines;
  else if (letter === letterP) ++counts.points;
}

// The OBJ as the program writes it: groups, each with its material, vertices, texture
// coordinates and its polygons, lines and points, which give every object a mesh lit by the
// normals of its faces, its edges and its points.
function wholeModel(text, greys) {
  const positions = [];
  const objects = [];
  const counts = newCounts();
  let object = null;
  for (const line of text.split('\n')) {
    const kind = line.slice(0, 2);
    if (kind === 'v ') {
      const [, x, y, z] = line.split(' ');
      positions.push(Number(x), Number(y), Number(z));
      ++counts.vertices;
    } else if (kind === 'g ') {
      object = {grey: 0, triangles: [], edges: [], points: []};
      objects.push(object);
      ++counts.objects;
    } else if (line.startsWith('usemtl ')) {
      object.grey = greys.get(line.slice('usemtl '.length)) ?? 0;
    } else if (kind === 'f ' || kind === 'l ' || kind === 'p ') {
      countLine(counts, line.charCodeAt(0));
      addPolygon(object, line.split(' ').slice(1).filter((word) => word !== '')
                             .map((corner) => parseInt(corner, 10) - 1));
    }
  }
  const fit = fitting(Float64Array.from(positions));
  const model = new THREE.Group();
  const surfaces = [];
  objects.forEach((part) => {
    const greyLevel = darkestGrey + (lightestGrey - darkestGrey) *
                      THREE.MathUtils.clamp(part.grey, 0, 1);
    const grey = new THREE.Color().setRGB(greyLevel, greyLevel, greyLevel, THREE.SRGBColorSpace);
    if (part.triangles.length > 0) {
      const geometry = geometryOf(cornersOf(fit.positions, part.triangles));
      geometry.computeVertexNormals();  // corners not shared: each face's own normal
      const surface = new THREE.Mesh(geometry, new THREE.MeshLambertMaterial({
        color: grey, side: THREE.DoubleSide,
        // Behind the edges drawn on them.
        polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
      }));
      model.add(surface);
      surfaces.push(surface);
    }
    if (part.edges.length > 0) {
      model.add(new THREE.LineSegments(geometryOf(cornersOf(fit.positions, part.edges)),
                                       new THREE.LineBasicMaterial({color: edgeColour})));
    }
    if (part.points.length > 0) {
      model.add(new THREE.Points(geometryOf(cornersOf(fit.positions, part.points)),
                                 new THREE.PointsMaterial({color: edgeColour, size: 4,
                                                           sizeAttenuation: false})));
    }
  });
  model.add(gridUnder(fit.positions));
  return {model, surfaces, counts, notes: fit.notes};
}

// A polygon as a fan of triangles and its outline; two corners are a line, one a point.
function addPolygon(object, corners) {
  if (corners.length === 1) {
    object.points.push(corners[0]);
    return;
  }
  for (let i = 0; i < corners.length; ++i) {
    const next = corners[(i + 1) % corners.length];
    if (corners.length > 2 || i === 0) object.edges.push(corners[i], next);
    if (i >= 2) object.triangles.push(corners[0], corners[i - 1], corners[i]);
  }
}

// The positions moved and scaled, in doubles, to about the unit cube, as single floats; and a
// note where the model is so large or so small that its size is worth telling.
function fitting(positions) {
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < positions.length; ++i) {
    low[i % 3] = Math.min(low[i % 3], positions[i]);
    high[i % 3] = Math.max(high[i % 3], positions[i]);
  }
  const fitted = new Float32Array(positions.length);
  if (positions.length === 0) return {positions: fitted, notes: []};
  // Halves first: the difference of two coordinates near the largest double is beyond it.
  const centre = low.map((value, axis) => value / 2 + high[axis] / 2);
  const half = Math.max(...low.map((value, axis) => high[axis] / 2 - value / 2));
  const scale = half > 0 ? half : 1;
  for (let i = 0; i < positions.length; ++i) {
    fitted[i] = (positions[i] - centre[i % 3]) / scale;
  }
  const size = 2 * half;
  const notes = [];
  if (size > hugeSize || (size > 0 && size < tinySize)) {
    notes.push(`The model is ${size.toPrecision(3)} units across, shown scaled to fit.`);
  }
  return {positions: fitted, notes};
}

// A grid a little wider than the model, just under its lowest point (level with it, a face on
// the floor would flicker with it), faint beside the model.
function gridUnder(positions) {
  let lowest = 0;
  for (let i = 1; i < positions.length; i += 3) lowest = Math.min(lowest, positions[i]);
  const grid = new THREE.GridHelper(4, 16, 0x9aa5b1, 0xc0c9d2);
  grid.position.y = lowest - gridGap;
  return grid;
}

function cornersOf(positions, indices) {
  const corners = new Float32Array(indices.length * 3);
  indices.forEach((index, i) => corners.set(positions.subarray(3 * index, 3 * index + 3), 3 * i));
  return corners;
}

function geometryOf(positions) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  return geometry;
}

const lineFeed = 0x0a;
const space = 0x20;
const letterF = 0x66;
const letterG = 0x67;
const letterL = 0x6c;
const letterP = 0x70;
const letterV = 0x76;

function joined(first, second) {
  if (first.length === 0) return second;
  const both = new Uint8Array(first.length + second.length);
  both.set(first);
  both.set(second, first.length);
  return both;
}

function doubled(array) {
  const larger = new Float64Array(array.length * 2);
  larger.set(array);
  return larger;
}
