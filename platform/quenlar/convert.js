// Rewrites a 3dm file as an archive of version 4, which Orvath's own 3dm
// reader reads, with the rhino3dm version pinned in package-lock.json.
//   node convert.js <input.3dm> <output.3dm>
// The rewrite is read back before it is left in place: exit status 0 means
// the output exists and reads with as many objects as the input; anything
// else leaves no output and a one-line reason on stderr.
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

rhino3dm().then((rhino) => {
  let bytes;
  try {
    bytes = fs.readFileSync(input);
  } catch (e) {
    fail(`cannot read ${input}: ${e.message}`);
  }
  const doc = rhino.File3dm.fromByteArray(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
  if (!doc)
    fail(`${input} is not a 3dm file rhino3dm can read`);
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
