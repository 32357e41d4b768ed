'use strict';
// The built-in server's store with 10,000 projects, inbox and change-log entries: one change
// (min / median of 20), beside what a copy of the whole store and its text cost, and the longest
// turn of the event loop while the journal is compacted.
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

// What a GET would wait for: the longest stretch without a turn of the event loop, while actions
// arrive one per turn and the journal is compacted in between.
(async () => {
  const luecken = [];
  const vorher = fs.statSync(s.pfad).mtimeMs;
  let letzte = process.hrtime.bigint();
  // After the 200 turns with actions, turns go on until the compaction is through (at most 5000).
  for (let r = 0; r < 200 || (r < 5000 && fs.statSync(s.pfad).mtimeMs === vorher); r++) {
    await new Promise((fertig) => setImmediate(fertig));
    const jetzt = process.hrtime.bigint();
    luecken.push(Number(jetzt - letzte) / 1e6);
    // Big entries, so that the journal outgrows the store and is compacted during the run.
    if (r < 200 && r % 2 === 0) s.aendere((d) => { d.abschnitte.eingang.eintraege[r % 50].text = `${r}`.repeat(50000); });
    letzte = process.hrtime.bigint();
  }
  luecken.sort((a, b) => a - b);
  const verdichtet = fs.statSync(s.pfad).mtimeMs !== vorher;
  console.log(`longest wait between turns of the event loop (${verdichtet ? 'journal compacted in steps' : 'no compaction'}): ${luecken[luecken.length - 1].toFixed(1)} ms`);
  s.schliesse();
  fs.rmSync(ordner, { recursive: true, force: true });
})();
