'use strict';
// The store of a heavy user for the built-in server, with a session for a given token, so that a
// client holding that token starts logged in: 10,000 projects (tasks open and done), inbox and
// change-log entries, 2,000 applications in three tabs, 500 deadlines, 1,000 snippets and 500
// clipboard entries. Token rows, visits and drive files are not held in the store.
// Usage: node bench/schwere_daten.js DATENORDNER TOKEN   (writes DATENORDNER/store.json)
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [ordner, token] = process.argv.slice(2);
if (!ordner || !token) {
  console.error('Aufruf: node bench/schwere_daten.js DATENORDNER TOKEN');
  process.exit(2);
}

const tag = (n) => new Date(Date.now() - n * 86400000).toISOString().slice(0, 10);
const zeit = (n) => `${tag(n)}T10:00:00Z`;
const stati = ['idee', 'läuft', 'läuft', 'pausiert', 'fertig'];

const projekte = [];
const eingang = [];
const verlauf = [];
for (let i = 0; i < 10000; i++) {
  const aufgaben = [];
  for (let a = 0; a < 4; a++) {
    const fertig = (i + a) % 3 === 0;
    aufgaben.push({ id: `a${i}-${a}`, text: `Aufgabe ${a} von Projekt ${i}`, fertig, erstellt: zeit(200 - (i % 100)),
      faellig: a === 1 ? tag(-(i % 30)) : null, ...(fertig ? { erledigt: zeit((i * 7 + a * 11) % 300) } : {}) });
  }
  projekte.push({ id: `p${i}`, name: `Projekt Nummer ${i}`, beschreibung: 'Eine Beschreibung mit Umlauten: äöü',
    status: stati[i % 5], prioritaet: ['hoch', 'mittel', 'niedrig'][i % 3], fortschritt: i % 101,
    naechster: `Nächster Schritt ${i}`, tags: [`tag${i % 40}`, 'web'], archiviert: i % 50 === 49,
    erstellt: zeit(365 - (i % 365)), aktualisiert: zeit(i % 30), notizen: '', aufgaben });
  eingang.push({ id: `e${i}`, text: `Eingang ${i}`, erstellt: zeit(i % 60), wer: i % 2 ? 'claude' : 'ich', art: 'aufgabe',
    wichtigkeit: 'mittel', status: i % 4 ? 'neu' : 'erledigt', anhaenge: [], projekt: `p${i}` });
  verlauf.push({ id: `v${i}`, zeit: zeit(i % 365), wer: i % 2 ? 'claude' : 'ich', text: 'Fortschritt geändert',
    projekt: `p${i}`, art: 'projekt', daten: { fortschritt: i % 100 } });
}

const bewerbungsstati = ['Offen', 'Offen', 'Rückfrage', 'Gespräch', 'Zusage', 'Absage', 'Geplant', 'Zurückgezogen'];
const reiterIds = ['r1', 'r2', '', 'r3'];
const bewerbungen = [];
for (let i = 0; i < 2000; i++) {
  const gesendet = tag(3 + (i % 90));
  bewerbungen.push({ id: `b${i}`, nr: i + 1, firma: `Firma Nummer ${i} GmbH`, ansprechpartner: 'Frau Anna Schmidt',
    ort: '24103 Kiel', email: 'a@b.de', gesendet: i % 8 === 6 ? '' : gesendet, status: bewerbungsstati[i % 8],
    art: i % 5 ? 'Praktikum' : 'Ferienjob', reiter: reiterIds[i % 4], nachfassen: i % 7 ? '' : tag(-5 + (i % 10)),
    termin: i % 8 === 3 ? `${tag(-(i % 4))}T10:00` : '', favorit: i % 13 === 0, notiz: 'Zeile eins\nZeile zwei',
    ereignisse: [{ id: `be${i}`, datum: gesendet, art: 'Gesendet', text: 'Per Mail' },
      { id: `bf${i}`, datum: tag(i % 3), art: i % 3 ? 'Notiz' : 'Bestätigung', text: 'Anruf bei der Personalabteilung' }] });
}

const monate = [0, 1, 3, 6, 12, 24];
const fristen = [];
for (let i = 0; i < 500; i++) {
  fristen.push({ id: `f${i}`, name: `Frist ${i}`, datum: `2024-0${1 + (i % 9)}-15`, art: 'Abo', monate: monate[i % 6],
    betrag: i % 2 ? 9.99 : null, erinnerung: null, notiz: 'Notiz', fertig: i % 11 === 0 });
}

const ablageOrdner = Array.from({ length: 12 }, (_, o) => `Ordner ${o}`);
const arten = ['snippet', 'link', 'prompt', 'befehl'];
const ablage = [];
for (let i = 0; i < 1000; i++) {
  const art = arten[i % 4];
  ablage.push({ id: `s${i}`, titel: `Eintrag ${i}`, art,
    inhalt: art === 'link' ? `https://example.org/doku/${i}` : `echo "Schritt 1 von ${i}"\nnpm run build -- --ziel ordner/${i}`,
    ordner: i % 3 ? ablageOrdner[i % 12] : '', tags: [`tag${i % 7}`, 'werkzeug'], ...(art === 'befehl' ? { sprache: 'bash' } : {}),
    erstellt: zeit(i % 300), aktualisiert: zeit(i % 30) });
}

const apps = ['chrome.exe', 'Code.exe', 'explorer.exe', 'WindowsTerminal.exe'];
const zwischenablage = [];
for (let i = 0; i < 500; i++) {
  const art = i % 9 === 0 ? 'link' : 'text';
  zwischenablage.push({ id: `z${i}`, art, inhalt: art === 'link' ? `https://example.org/artikel/${i}` : `Kopierter Text Nummer ${i} mit Umlauten: äöü ß.`,
    app: apps[i % 4], erstellt: zeit(i % 30), zuletzt: zeit(i % 30), anzahl: 1 + (i % 5), gepinnt: i % 31 === 0 });
}

const store = {
  format: 1,
  abschnitte: {
    projekte: { projekte },
    eingang: { eintraege: eingang },
    verlauf: { eintraege: verlauf },
    bewerbungen: { eintraege: bewerbungen, reiter: [{ id: 'r1', name: 'Praktikum' }, { id: 'r2', name: 'Ausbildung' }, { id: 'r3', name: 'Ferienjob' }] },
    fristen: { eintraege: fristen },
    ablage: { ordner: ablageOrdner, eintraege: ablage },
    zwischenablage: { eintraege: zwischenablage },
    // The server's defaults in the program's default language.
    einstellungen: { theme: 'dunkel', akzent: 'orange', sprache: 'en', schrift: 'tafel', durchsicht: 0, vpsClaude: 'pcAus',
      zwischenablage: { aktiv: true, max: 1000, ausgeschlosseneApps: [] },
      limits: { claude: { tag: null, woche: null }, codex: { tag: null, woche: null }, antigravity: { tag: null, woche: null } },
      pfade: { projektordner: [], obsidianVault: '', claudeLogs: '', codexLogs: '', agyLogs: '' },
      tresor: { leerlaufMin: 15, dauerhaftErlaubt: true } },
  },
  zugang: null,
  sitzungen: [{ id: 's-bench', hash: crypto.createHash('sha256').update(token).digest('hex'), art: 'app', name: 'Bench',
    dauerhaft: true, erstellt: new Date().toISOString() }],
};
fs.mkdirSync(ordner, { recursive: true });
fs.writeFileSync(path.join(ordner, 'store.json'), JSON.stringify(store));
