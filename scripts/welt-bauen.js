#!/usr/bin/env node
'use strict';
// Builds eingebettet/web/welt.json, the land outlines of the Besucher page's world map, from
// Natural Earth's 1:110m land polygons (public domain) as the npm package world-atlas ships them
// (TopoJSON). Every polygon becomes a Polygon feature of its own, because the map's reader takes
// the coordinates of a feature as a list of rings and does not unpack MultiPolygons.
//
//   npm pack world-atlas@2.0.2 && tar xzf world-atlas-2.0.2.tgz
//   node scripts/welt-bauen.js package/land-110m.json eingebettet/web/welt.json
//
// The result is committed, so the build stays offline. Version 2.0.2 gives 125 polygons,
// 126 rings and 5,123 positions.
const fs = require('fs');

const [quelle, ziel] = process.argv.slice(2);
if (!quelle || !ziel) {
  console.error('Aufruf: node scripts/welt-bauen.js land-110m.json welt.json');
  process.exit(2);
}
const topo = JSON.parse(fs.readFileSync(quelle, 'utf8'));
const [sx, sy] = topo.transform.scale;
const [tx, ty] = topo.transform.translate;

// The arcs are delta-encoded, quantised positions.
const boegen = topo.arcs.map((bogen) => {
  let x = 0;
  let y = 0;
  return bogen.map(([dx, dy]) => {
    x += dx;
    y += dy;
    return [+(x * sx + tx).toFixed(6), +(y * sy + ty).toFixed(6)];
  });
});

// A ring is a list of arc indices; a negative index ~i walks arc i backwards. Joined arcs share
// their end point, so every arc after the first drops its first position.
function ring(indizes) {
  const punkte = [];
  for (const i of indizes) {
    const bogen = i < 0 ? boegen[~i].slice().reverse() : boegen[i];
    punkte.push(...(punkte.length ? bogen.slice(1) : bogen));
  }
  return punkte;
}

const features = [];
for (const g of topo.objects.land.geometries) {
  const polygone = g.type === 'MultiPolygon' ? g.arcs : g.type === 'Polygon' ? [g.arcs] : [];
  for (const p of polygone) {
    features.push({ type: 'Feature', properties: {}, geometry: { type: 'Polygon', coordinates: p.map(ring) } });
  }
}
fs.writeFileSync(ziel, JSON.stringify({ type: 'FeatureCollection', features }));
const ringe = features.reduce((n, f) => n + f.geometry.coordinates.length, 0);
const positionen = features.reduce((n, f) => n + f.geometry.coordinates.reduce((m, r) => m + r.length, 0), 0);
console.log(`${features.length} Polygone, ${ringe} Ringe, ${positionen} Positionen`);
