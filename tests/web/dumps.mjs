// The dumps the browser tests convert, and what the program makes of each: its two outputs
// and its messages, from the program given the file by its bare name in the file's folder.
import {createHash} from 'node:crypto';
import {execFileSync, spawnSync} from 'node:child_process';
import {copyFileSync, existsSync, linkSync, mkdirSync, readFileSync, rmSync, writeFileSync}
    from 'node:fs';
import path from 'node:path';

const env = process.env;

// Malformed and odd inputs, each a file of its own: what was read is kept, the problem told
// with its line.
const handMade = [
  ['cut-in-entry.txt', 'A 3\n0 0 0 0 0\n1 1 1 1 1\n2 2'],
  ['letter-for-number.txt', 'A 2\n0 0 0 0 0\n1 x 1 1 1\n'],
  ['letter-for-count.txt', 'A 1 0 0 0 0 0\nB three 0 0 0 0 0\n'],
  ['count-only.txt', 'A'],
  ['empty.txt', ''],
  ['only-whitespace.txt', ' \t\r\n\v\f '],
  ['crlf-fault.txt', 'A 1\r\n0 0 0 0 0\r\nB 1\r\n0 0 # 0 0\r\n'],
  ['cr-only-fault.txt', 'A 1\r0 0 0 0 0\rB 1\r0 0 0 0 zz\r'],
  ['long-token.txt', `A 1 0 0 ${'y'.repeat(60)} 0 0\n`],
  ['escaped-token.txt', 'A 1 0 "q\\\x01\x7f\xc3\xa9 0 0 0\n'],
  ['count-overflow.txt', 'A 99999999999 0 0 0 0 0\n'],
  ['negative-count.txt', 'A -3 B 1 0 0 0 0 0\n'],
  ['glued-numbers.txt', 'Part.1 3 0.5-1.5-2.5 0 1 1e-7+2 3.25.5 0 1 -4.0-5e+2-6 0.5 0.5\n'],
  ['glued-count.txt', 'A 2.0 1 2 3 4 5 6 7 8 9\n'],
  ['short-blocks.txt', 'Wire 2 0 0 0 0 0 1 1 1 1 1\nLamp 1 2 2 2 0.5 0.5\nEmpty 0\nNone -1\n'],
  ['exponents.txt', 'E 3 1e308 -1e-308 4.9e-324 0 0 1e400 0 0 0 0 123456789 1.23456789e-5 7 1 1\n'],
  ['nul-byte.txt', 'A 1 0 0 0\0 0 0\n'],
  ['same-name-twice.txt', 'Body.1 1 0 0 0 0 0\nBody_1 1 1 1 1 1 1\nBody.1 1 2 2 2 2 2\n'],
  // Valid, beyond what a single float holds: the preview must frame it all the same.
  ['far-out.txt', 'Far 3 1e308 0 0 0 0 -1e307 1 0 1 0 0 5e307 2e307 0 1\n'],
];

// Names as people give them: spaces, other scripts, many dots, a leading dash, no extension,
// an upper-case one; two files whose outputs have the same names; and names a browser would
// not save as they are (see savedStems in page_test.mjs).
const oddNames = [
  'with space.txt', 'naïve modèle.txt', '模型 1.txt', 'many.dots.in.it.txt', '-dash.txt',
  'UPPER.TXT', 'no_extension', 'quote\'s "mark".txt', 'twice.txt', 'twice_txt', 'a<b>c.txt',
  'q?.txt', 'new\nline.txt', 'rtl\u202etxt.exe.txt', ' lead.txt',
];

// The program's messages for one file, without its "dump2obj: ".
function programRun(program, folder, name) {
  const run = spawnSync(program, [name], {cwd: folder, encoding: 'buffer'});
  const told = run.stderr.toString('utf8').split('\n').filter((line) => line !== '');
  return {status: run.status, problems: told.map((line) => line.replace(/^dump2obj: /, ''))};
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

function generate(generator, args) {
  execFileSync(generator, args, {stdio: 'ignore'});
}

// Writes the inputs into scratch/inputs, in the order they are to be given, and converts each
// with the program in scratch/program. Returns [{name, file, size, problems, outputs:
// [{name, sha256, bytes, head, restSha256}]}]: head an output's first line (the OBJ's mtllib
// line), restSha256 the digest of the bytes after it.
export function makeDumps({withW1}) {
  const scratch = env.DUMP2OBJ_SCRATCH;
  const inputs = path.join(scratch, 'inputs');
  const programDir = path.join(scratch, 'program');
  rmSync(scratch, {recursive: true, force: true});
  mkdirSync(inputs, {recursive: true});
  mkdirSync(programDir, {recursive: true});
  const names = [];
  const add = (name, write) => {
    write(path.join(inputs, name));
    names.push(name);
  };

  for (const example of ['chair.txt', 'car.txt', 'signpost.txt']) {
    add(example, (to) => copyFileSync(path.join(env.DUMP2OBJ_SOURCE, 'examples', example), to));
  }
  const corpus = path.join(env.DUMP2OBJ_SOURCE, 'fuzz', 'corpus');
  for (const seed of ['bad_count', 'count_too_big', 'cr_only', 'crlf', 'cut_entry',
                      'cut_exponent', 'glued_words', 'huge_count', 'merged_names',
                      'negative_counts', 'nul_bytes', 'number_forms', 'only_space',
                      'stream_stops']) {
    add(`seed-${seed}`, (to) => copyFileSync(path.join(corpus, seed), to));
  }
  for (const [name, text] of handMade) {
    add(name, (to) => writeFileSync(to, Buffer.from(text, 'latin1')));
  }
  oddNames.forEach((name, i) => {
    add(name, (to) => writeFileSync(to, `Odd.${i} 3 0 0 ${i} 0 0 1 0 ${i} 1 0 0 1 ${i} 0 1\n`));
  });
  // Bytes that are no dump at all, the same on every run.
  add('random-bytes.bin', (to) => {
    const bytes = Buffer.alloc(64 << 10);
    for (let i = 0, seed = 1; i < bytes.length; ++i) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      bytes[i] = seed >>> 24;
    }
    writeFileSync(to, bytes);
  });
  add('odd-valid.txt', (to) => generate(env.DUMP2OBJ_ODD_GENERATOR, [to, '300000']));
  add('glued-w1-shape.txt', (to) => generate(env.DUMP2OBJ_GENERATOR, [to, '20000', '8', '100', '1000']));
  // Small files of W1's shape, given all at once.
  for (let i = 0; i < 330; ++i) {
    add(`small-${String(i).padStart(3, '0')}.txt`, (to) => generate(
        env.DUMP2OBJ_GENERATOR, [to, String(1 + 37 * i), String(1 + (i % 9)), String(1 + (i % 13))]));
  }
  if (withW1) add('w1.txt', (to) => generate(env.DUMP2OBJ_GENERATOR, [to, '2000000', '8', '100']));

  return names.map((name) => {
    const file = path.join(inputs, name);
    // The program refuses a name with a line break, which its OBJ's mtllib line would have to
    // hold; the page saves such a pair under names of its own, so its reference is the program's
    // conversion of the same bytes under the name with each line break made an underscore.
    const programName = name.replace(/[\r\n]/g, '_');
    const copy = path.join(programDir, programName);
    linkSync(file, copy);
    const {problems} = programRun(env.DUMP2OBJ_PROGRAM, programDir, programName);
    const stem = programName.replaceAll('.', '_');
    const outputs = [`${stem}.obj`, `${stem}.mtl`].filter((output) =>
        existsSync(path.join(programDir, output))).map((output) => {
      const bytes = readFileSync(path.join(programDir, output));
      rmSync(path.join(programDir, output));
      // The OBJ's mtllib line ends after the MTL's name, which may hold a line feed.
      const lineEnd = output.endsWith('.obj') ? Buffer.byteLength(`mtllib ${stem}.mtl\n`) :
                                                bytes.indexOf(0x0a) + 1;
      return {name: output, sha256: sha256(bytes), bytes: bytes.length,
              head: bytes.subarray(0, lineEnd).toString('utf8'),
              restSha256: sha256(bytes.subarray(lineEnd))};
    });
    rmSync(copy);
    return {name, file, size: readFileSync(file).length, problems, outputs};
  });
}
