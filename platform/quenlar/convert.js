// Rewrites a 3dm file as an archive of version 4, which Orvath's own 3dm
// reader reads, with the rhino3dm version pinned in package-lock.json.
//   node convert.js <input.3dm> <output.3dm>
// The rewrite is read back before it is left in place: exit status 0 means
// the output exists and reads with as many objects as the input file holds
// (counted in its object table, so a damaged file whose objects rhino3dm
// skips is not passed on as a smaller model); anything else leaves no output
// and a one-line reason on stderr. Header versions other than the known
// ones (1 to 8, 50, 60, 70, 80) are refused.
'use strict';
const fs = require('fs');

function fail(message) {
  process.stderr.write(`quenlar: ${message}\n`);
  process.exit(1);
}

if (process.argv.length !== 4)
  fail('usage: node convert.js <input.3dm> <output.3dm>');
const [input, output] = process.argv.slice(2);

let rhino3dm;
try {
  rhino3dm = require('rhino3dm');
} catch (e) {
  fail(`rhino3dm is not installed (cd platform/quenlar && npm ci): ${e.message}`);
}

const kObjectTable = 0x10000013;
const kObjectRecord = 0x20008070;
const kShortChunk = 0x80000000;

// The header's version and the object records of the file's object table,
// read from the chunk frames alone (lengths of 8 bytes from version 50 on).
// count is -1 without an object table; damaged when a frame runs past its
// container.
function scanArchive(bytes) {
  const version = /^ *[0-9]{1,8}$/.test(bytes.toString('latin1', 24, 32))
    ? parseInt(bytes.toString('latin1', 24, 32), 10) : NaN;
  const wide = version >= 50;
  const frame = wide ? 12 : 8;
  const lengthAt = (p) => (wide ? Number(bytes.readBigInt64LE(p + 4)) : bytes.readInt32LE(p + 4));
  let count = -1;
  const walk = (begin, end, inTable) => {
    let p = begin;
    while (p + frame <= end) {
      const code = bytes.readUInt32LE(p);
      const length = lengthAt(p);
      p += frame;
      if (inTable && code === kObjectRecord)
        ++count;
      if ((code & kShortChunk) !== 0)
        continue;
      if (!Number.isSafeInteger(length) || length < 0 || length > end - p)
        return false;
      if (!inTable && code === kObjectTable) {
        count = 0;
        if (!walk(p, p + length, true))
          return false;
      }
      p += length;
    }
    return true;
  };
  const damaged = bytes.length < 32 || !walk(32, bytes.length, false);
  return { version, count, damaged };
}

rhino3dm().then((rhino) => {
  let bytes;
  try {
    bytes = fs.readFileSync(input);
  } catch (e) {
    fail(`cannot read ${input}: ${e.message}`);
  }
  const archive = scanArchive(bytes);
  const known = (v) => (v >= 1 && v <= 8) || v === 50 || v === 60 || v === 70 || v === 80;
  if (!known(archive.version))
    fail(`${input}: unknown 3dm version ${bytes.toString('latin1', 24, 32).trim()}`);
  if (archive.damaged)
    fail(`${input} is damaged: a chunk runs past the end of what holds it`);
  const doc = rhino.File3dm.fromByteArray(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
  if (!doc)
    fail(`${input} is not a 3dm file rhino3dm can read`);
  if (archive.count >= 0 && doc.objects().count < archive.count)
    fail(`${input}: read ${doc.objects().count} of the ${archive.count} objects the file holds`);
  const options = new rhino.File3dmWriteOptions();
  options.version = 4;
  const rewritten = doc.toByteArrayOptions(options);
  if (!rewritten || rewritten.length < 32)
    fail('rhino3dm wrote no version 4 archive');
  const back = rhino.File3dm.fromByteArray(rewritten);
  if (!back || back.objects().count !== doc.objects().count)
    fail('the version 4 archive does not read back with every object');
  try {
    fs.writeFileSync(output, rewritten);
  } catch (e) {
    try { fs.unlinkSync(output); } catch (_) { /* nothing was written */ }
    fail(`cannot write ${output}: ${e.message}`);
  }
}).catch((e) => fail(e && e.message ? e.message : String(e)));
