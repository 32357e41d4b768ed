'use strict';
// The built-in server's store with 10,000 projects, inbox and change-log entries: one change
// (min / median of 20), beside what a copy of the whole store and its text cost.
// Usage: node bench/bench_store.js (run by hand; figures depend on the machine)
const fs = require('fs');
const os = require('os');
const path = require('path');
const store = require('../eingebettet/server/store');

const ms = (t) => Number(process.hrtime.bigint() - t) / 1e6;
const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'qw-store-'));
const s = store.oeffne(ordner);
s.aendere((d) => {
  for (let i = 0; i < 10000; i++) {
    d.abschnitte.projekte.projekte.push({
      id: `p${i}`, name: `Projekt Nummer ${i}`, beschreibung: 'Eine Beschreibung mit Umlauten: äöü', status: 'idee',
      prioritaet: 'hoch', fortschritt: i % 101, naechster: `Nächster Schritt ${i}`, tags: [`tag${i % 40}`, 'web'],
      archiviert: false, erstellt: '2026-01-01T00:00:00Z', aktualisiert: '2026-05-01T12:00:00Z', notizen: '',
      aufgaben: [{ id: `a${i}`, text: `Aufgabe ${i}`, fertig: false, erstellt: '2026-05-01T10:00:00Z', faellig: '2026-06-01' }],
    });
    d.abschnitte.eingang.eintraege.push({ id: `e${i}`, text: `Eingang ${i}`, erstellt: '2026-05-02T10:00:00Z', wer: 'ich',
      art: 'aufgabe', wichtigkeit: 'mittel', status: 'neu', anhaenge: [], projekt: `p${i}` });
    d.abschnitte.verlauf.eintraege.push({ id: `v${i}`, zeit: '2026-05-03T10:00:00Z', wer: 'claude', text: 'Änderung',
      projekt: `p${i}`, art: 'projekt', daten: null });
  }
});
const zeiten = [];
for (let r = 0; r < 20; r++) {
  const t = process.hrtime.bigint();
  s.aendere((d) => {
    d.abschnitte.eingang.eintraege.unshift({ id: `x${r}`, text: 'neu' });
    d.abschnitte.verlauf.eintraege.unshift({ id: `vx${r}`, zeit: store.jetzt(), text: 'neu' });
  });
  zeiten.push(ms(t));
}
zeiten.sort((a, b) => a - b);
let t = process.hrtime.bigint();
structuredClone(s.daten);
const kopie = ms(t);
t = process.hrtime.bigint();
const text = JSON.stringify(s.daten);
const textzeit = ms(t);
console.log(`store ${(text.length / 1e6).toFixed(1)} MB; one change: min ${zeiten[0].toFixed(1)} ms, median ${zeiten[10].toFixed(1)} ms; ` +
  `a structured copy of the store ${kopie.toFixed(1)} ms, its text ${textzeit.toFixed(1)} ms`);
s.schliesse();
fs.rmSync(ordner, { recursive: true, force: true });
