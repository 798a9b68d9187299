// The preview: a converted model drawn with three.js from its OBJ and MTL, each object in its
// material's grey, framed to fit, turned and zoomed with the mouse, touch or the keyboard.
import * as THREE from './vendor/three/three.module.js';
import {MTLLoader} from './vendor/three/MTLLoader.js';
import {OBJLoader} from './vendor/three/OBJLoader.js';
import {OrbitControls} from './vendor/three/OrbitControls.js';

// An OBJ up to this size (about 130,000 vertices) is drawn whole: the loader reads it in one go,
// in a fraction of a second. A larger one is drawn as points, at most about a quarter of a
// million of them (one vertex in every so many), read from the file a piece at a time between
// frames, so that the page never waits long for it. More points hold the page up for seconds
// where the browser draws without a graphics processor.
const wholeModelBytes = 8 << 20;
const mostPoints = 1 << 18;
// What a vertex takes in the OBJ, about: its v and vt lines and its corner in an f line.
const bytesPerVertex = 64;
const scanPieceBytes = 4 << 20;
// Light enough that the first object, whose grey is black, shows against it.
const background = new THREE.Color(0xdde3ea);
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
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x8090a0, 2.0));
    const sun = new THREE.DirectionalLight(0xffffff, 1.5);
    sun.position.set(1, 2, 3);
    this.camera.add(sun);
    this.scene.add(this.camera);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.addEventListener('change', () => this.draw());
    this.model = null;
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

  // Shows the model of objBlob with the materials of mtlText; resolves to a note on how it
  // is drawn, empty when whole.
  async show(objBlob, mtlText) {
    const showing = ++this.shown;
    const materials = new MTLLoader().parse(withoutTextures(mtlText), '');
    materials.preload();
    let model;
    let note = '';
    if (objBlob.size <= wholeModelBytes) {
      const loader = new OBJLoader();
      loader.setMaterials(materials);
      model = loader.parse(await objBlob.text());
    } else {
      const step = Math.ceil(objBlob.size / bytesPerVertex / mostPoints);
      const points = await this.scanVertices(objBlob, step, showing);
      if (points === null) return null;
      model = pointCloud(points);
      note = step === 1 ? 'A large model: drawn as points, one for each vertex.' :
                          `A large model: drawn as points, one vertex in every ${step}.`;
    }
    if (showing !== this.shown) return null;
    model.traverse((part) => {
      for (const material of [part.material].flat()) {
        if (material) material.side = THREE.DoubleSide;
      }
    });
    this.replaceModel(model);
    return note;
  }

  // The positions of every step-th vertex of the OBJ, or null when another model was asked for.
  // The pieces are searched as bytes, and only the vertices kept become text, so that reading
  // leaves little for the garbage collector, whose pauses would hold the page up.
  async scanVertices(blob, step, showing) {
    let positions = new Float32Array(3 << 10);
    let used = 0;
    let vertex = 0;
    let carried = new Uint8Array(0);  // the start of a line the piece before cut off
    for (let at = 0; at < blob.size; at += scanPieceBytes) {
      const piece = new Uint8Array(await blob.slice(at, at + scanPieceBytes).arrayBuffer());
      if (showing !== this.shown) return null;
      const bytes = joined(carried, piece);
      let start = 0;
      for (let end = bytes.indexOf(lineFeed, start); end >= 0;
           start = end + 1, end = bytes.indexOf(lineFeed, start)) {
        if (bytes[start] !== letterV || bytes[start + 1] !== space || vertex++ % step !== 0) {
          continue;
        }
        if (used + 3 > positions.length) positions = doubled(positions);
        const [x, y, z] = String.fromCharCode(...bytes.subarray(start + 2, end)).split(' ');
        positions.set([Number(x), Number(y), Number(z)], used);
        used += 3;
      }
      carried = bytes.slice(start);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return positions.subarray(0, used);
  }

  replaceModel(model) {
    if (this.model) {
      this.scene.remove(this.model);
      this.model.traverse((part) => {
        part.geometry?.dispose();
        for (const material of [part.material].flat()) material?.dispose();
      });
    }
    this.model = model;
    this.scene.add(model);
    this.frame();
  }

  // Puts the whole model in view, seen from the front and a little above.
  frame() {
    const box = new THREE.Box3().setFromObject(this.model);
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
      if (this.model) this.frame();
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

// The MTL's materials without their texture maps: the preview draws the greys alone and asks
// for no image file.
function withoutTextures(mtlText) {
  return mtlText.split('\n').filter((line) => !/^\s*map_/i.test(line)).join('\n');
}

const lineFeed = 0x0a;
const letterV = 0x76;
const space = 0x20;

function joined(first, second) {
  if (first.length === 0) return second;
  const both = new Uint8Array(first.length + second.length);
  both.set(first);
  both.set(second, first.length);
  return both;
}

function doubled(array) {
  const larger = new Float32Array(array.length * 2);
  larger.set(array);
  return larger;
}

function pointCloud(positions) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  const material = new THREE.PointsMaterial({color: 0x303840, size: 1.5, sizeAttenuation: false});
  return new THREE.Points(geometry, material);
}
