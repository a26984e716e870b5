// Writes the 3dm files the reader's tests use, with the rhino3dm version
// pinned in package-lock.json:
//   cd platform/quenlar && npm ci && node make-fixtures.js ../../tests/data/3dm
// One model (metres; layers Default, Wall and a hidden layer Hidden; a brep
// box, a quad mesh and a point; a block of one point placed once) saved as
// archive versions 2, 3, 4 and 8 (fixture-vN.3dm), and the same model
// without the box (nobrep-vN.3dm).
'use strict';
const path = require('path');
const fs = require('fs');
const rhino3dm = require('rhino3dm');

function write(rhino, outDir, withBrep, prefix) {
  const doc = new rhino.File3dm();
  doc.settings().modelUnitSystem = rhino.UnitSystem.Meters;

  const layer = (name, visible) => {
    const l = new rhino.Layer();
    l.name = name;
    l.visible = visible;
    return doc.layers().add(l);
  };
  layer('Default', true);
  const wall = layer('Wall', true);
  const hidden = layer('Hidden', false);
  const on = (index, name) => {
    const a = new rhino.ObjectAttributes();
    a.layerIndex = index;
    if (name) a.name = name;
    return a;
  };

  const box = new rhino.Box(new rhino.BoundingBox([0, 0, 0], [1, 2, 3]));
  if (withBrep)
    doc.objects().addBrep(rhino.Brep.createFromBox(box), on(wall, 'box'));

  const mesh = new rhino.Mesh();
  mesh.vertices().add(0, 0, 0);
  mesh.vertices().add(1, 0, 0);
  mesh.vertices().add(1, 1, 0);
  mesh.vertices().add(0, 1, 0);
  mesh.faces().addQuadFace(0, 1, 2, 3);
  doc.objects().addMesh(mesh, on(wall, 'quad'));

  doc.objects().addPoint([1, 2, 3], on(hidden, 'point'));

  const member = new rhino.Point([5, 0, 0]);
  const idefIndex = doc.instanceDefinitions().add('Block', '', '', '', [0, 0, 0], [member], [on(wall)]);
  const idef = doc.instanceDefinitions().get(idefIndex);
  const xform = rhino.Transform.translationXYZ(0, 10, 0);
  doc.objects().addInstanceObject(new rhino.InstanceReference(idef.id, xform), on(wall, 'placed'));

  for (const version of [2, 3, 4, 8]) {
    const options = new rhino.File3dmWriteOptions();
    options.version = version;
    const bytes = doc.toByteArrayOptions(options);
    const file = path.join(outDir, `${prefix}-v${version}.3dm`);
    fs.writeFileSync(file, bytes);
    const back = rhino.File3dm.fromByteArray(fs.readFileSync(file));
    console.log(`${file}: ${bytes.length} bytes, ${back.objects().count} objects, ` +
                `${back.layers().count} layers, ${back.instanceDefinitions().count} blocks`);
  }
}

rhino3dm().then((rhino) => {
  const outDir = process.argv[2] || '.';
  write(rhino, outDir, true, 'fixture');
  write(rhino, outDir, false, 'nobrep');
});
