'use strict';
// Der QR-Erzeuger der Einrichtungsseite gegen Matrizen eines unabhängigen Erzeugers (qrencode 4.1.1, -l M -8).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const h = require('./hilfen');

const QR = require(path.join(h.BAUM, 'vendor', 'qr.js'));
const referenz = require('./qr-referenz.json');

const alsZeilen = (qr) => qr.module.map((zeile) => zeile.map((d) => (d ? '#' : '.')).join(''));

test('gleiche Module wie der Referenzerzeuger (Version 1 und Version 8 mit Versionsfeld)', () => {
  for (const fall of referenz.faelle) {
    const qr = QR.erzeuge(fall.text);
    assert.equal(qr.groesse, fall.zeilen.length, fall.text);
    assert.deepEqual(alsZeilen(qr), fall.zeilen, fall.text);
  }
});

test('die kleinste passende Version nach den Kapazitäten der Stufe M im Byte-Modus', () => {
  for (const [bytes, version] of [[1, 1], [14, 1], [15, 2], [26, 2], [27, 3], [106, 6], [107, 7], [122, 7], [123, 8], [213, 10], [214, 11], [2331, 40]]) {
    assert.equal(QR.erzeuge('a'.repeat(bytes)).version, version, `${bytes} Bytes`);
  }
  assert.equal(QR.erzeuge('ä'.repeat(7)).version, 1, 'UTF-8: 14 Bytes');
  assert.equal(QR.erzeuge('ä'.repeat(8)).version, 2, 'UTF-8: 16 Bytes');
  assert.throws(() => QR.erzeuge('a'.repeat(2332)), /zu lang/);
});

test('das SVG zeichnet genau die dunklen Module mit Ruhezone', () => {
  const qr = QR.erzeuge('Morva');
  const svg = QR.alsSvg(qr, 4);
  assert.match(svg, /viewBox="0 0 29 29"/);
  const rechtecke = [...svg.matchAll(/M(\d+),(\d+)h1v1h-1z/g)].map((m) => [Number(m[1]) - 4, Number(m[2]) - 4]);
  const dunkel = [];
  qr.module.forEach((zeile, y) => zeile.forEach((d, x) => { if (d) dunkel.push([x, y]); }));
  assert.deepEqual(rechtecke, dunkel);
});
