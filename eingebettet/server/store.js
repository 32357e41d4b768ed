'use strict';
// Der Datenspeicher: eine JSON-Datei im Datenordner, immer als Ganzes atomar ersetzt.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const DATEINAME = 'store.json';
const FORMAT = 1;

const ABSCHNITTE = ['projekte', 'eingang', 'ablage', 'zwischenablage', 'verlauf', 'einstellungen',
  'meldungen', 'bewerbungen', 'fristen', 'chats'];

// Welche Listen jeder Abschnitt hält; die Form, die der Client liest.
const LISTEN = {
  projekte: ['projekte'],
  eingang: ['eintraege'],
  ablage: ['ordner', 'eintraege'],
  zwischenablage: ['eintraege'],
  verlauf: ['eintraege'],
  einstellungen: [],
  meldungen: ['eintraege'],
  bewerbungen: ['eintraege', 'reiter'],
  fristen: ['eintraege'],
  chats: ['eintraege'],
};

function standardEinstellungen(sprache) {
  const ohneLimit = () => ({ tag: null, woche: null });
  return {
    theme: 'dunkel',
    akzent: 'orange',
    sprache: sprache || 'de',
    schrift: 'tafel',
    durchsicht: 0,
    vpsClaude: 'pcAus',
    zwischenablage: { aktiv: true, max: 1000, ausgeschlosseneApps: [] },
    limits: { claude: ohneLimit(), codex: ohneLimit(), antigravity: ohneLimit() },
    pfade: { projektordner: [], obsidianVault: '', claudeLogs: '', codexLogs: '', agyLogs: '' },
    tresor: { leerlaufMin: 15, dauerhaftErlaubt: true },
  };
}

function leererAbschnitt(name, sprache) {
  if (name === 'einstellungen') return standardEinstellungen(sprache);
  const abschnitt = {};
  for (const liste of LISTEN[name]) abschnitt[liste] = [];
  return abschnitt;
}

function leererStore(sprache) {
  const abschnitte = {};
  for (const name of ABSCHNITTE) abschnitte[name] = leererAbschnitt(name, sprache);
  // zugang: Passwort-Hash und 2FA-Geheimnis nach der Einrichtung; sitzungen: nur Hashes der Tokens.
  return { format: FORMAT, abschnitte, zugang: null, sitzungen: [] };
}

function istObjekt(wert) {
  return wert !== null && typeof wert === 'object' && !Array.isArray(wert);
}

// Prüft die Form eines gelesenen Stores; fehlende Abschnitte (ältere Dateien) werden ergänzt.
function pruefeForm(daten, sprache) {
  if (!istObjekt(daten)) throw new Error('kein JSON-Objekt');
  if (daten.format !== FORMAT) throw new Error(`unbekanntes Format ${JSON.stringify(daten.format)}`);
  if (!istObjekt(daten.abschnitte)) throw new Error('"abschnitte" fehlt');
  for (const name of ABSCHNITTE) {
    if (daten.abschnitte[name] === undefined) {
      daten.abschnitte[name] = leererAbschnitt(name, sprache);
      continue;
    }
    const abschnitt = daten.abschnitte[name];
    if (!istObjekt(abschnitt)) throw new Error(`Abschnitt "${name}" ist kein Objekt`);
    for (const liste of LISTEN[name]) {
      if (!Array.isArray(abschnitt[liste])) throw new Error(`"${name}.${liste}" ist keine Liste`);
    }
  }
  if (daten.zugang !== null && !istObjekt(daten.zugang)) throw new Error('"zugang" ist ungültig');
  if (!Array.isArray(daten.sitzungen)) throw new Error('"sitzungen" ist keine Liste');
  return daten;
}

function fsyncOrdner(ordner) {
  let fd;
  try {
    fd = fs.openSync(ordner, 'r');
    fs.fsyncSync(fd);
  } catch (e) {
    // Windows kann Ordner nicht fsyncen; dort genügt das rename.
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Temporäre Datei schreiben, auf die Platte zwingen, dann umbenennen: ein Absturz mittendrin
// lässt entweder die alte oder die neue Datei zurück, nie eine halbe.
function schreibeAtomar(pfad, inhalt) {
  const ordner = path.dirname(pfad);
  const temp = path.join(ordner, `.${path.basename(pfad)}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
  const fd = fs.openSync(temp, 'w', 0o600);
  try {
    fs.writeSync(fd, inhalt);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  try {
    fs.renameSync(temp, pfad);
  } catch (e) {
    try { fs.unlinkSync(temp); } catch (_) { /* schon weg */ }
    throw e;
  }
  fsyncOrdner(ordner);
}

// Reste abgebrochener Schreibvorgänge; sie wurden nie umbenannt und gelten nicht.
function raeumeTempAuf(ordner) {
  for (const name of fs.readdirSync(ordner)) {
    if (name.startsWith(`.${DATEINAME}.`) && name.endsWith('.tmp')) {
      try { fs.unlinkSync(path.join(ordner, name)); } catch (_) { /* egal */ }
    }
  }
}

function oeffne(ordner, optionen = {}) {
  fs.mkdirSync(ordner, { recursive: true, mode: 0o700 });
  const pfad = path.join(ordner, DATEINAME);
  raeumeTempAuf(ordner);
  let daten;
  let text = null;
  try {
    text = fs.readFileSync(pfad, 'utf8');
  } catch (e) {
    if (e.code !== 'ENOENT') throw new Error(`Datenspeicher ${pfad} ist nicht lesbar: ${e.message}`);
  }
  if (text === null) {
    daten = leererStore(optionen.sprache);
    schreibeAtomar(pfad, JSON.stringify(daten));
  } else {
    try {
      daten = pruefeForm(JSON.parse(text), optionen.sprache);
    } catch (e) {
      throw new Error(`Datenspeicher ${pfad} ist beschädigt (${e.message}). ` +
        'Der Server startet nicht, damit nichts überschrieben wird. Bitte die Datei prüfen oder aus einer Sicherung zurückholen.');
    }
  }

  // Der Text, der zuletzt sicher auf der Platte landete: daraus kommt der alte Stand zurück,
  // wenn eine Änderung scheitert. Eine Kopie des ganzen Stores vor jeder Änderung kostete bei
  // zehntausend Einträgen mehr als das Schreiben selbst.
  let geschrieben = text === null ? JSON.stringify(daten) : text;
  const store = {
    pfad,
    get daten() { return daten; },
    // Ändert die Daten an Ort und Stelle und schreibt sie atomar. Wirft fn (etwa eine abgelehnte
    // Anfrage) oder scheitert das Schreiben, gilt wieder der zuletzt geschriebene Stand.
    aendere(fn) {
      try {
        const ergebnis = fn(daten);
        const neu = JSON.stringify(daten);
        schreibeAtomar(pfad, neu);
        geschrieben = neu;
        return ergebnis;
      } catch (e) {
        daten = pruefeForm(JSON.parse(geschrieben), optionen.sprache);
        throw e;
      }
    },
  };
  return store;
}

function neueId(praefix) {
  return `${praefix}-${Date.now().toString(36)}-${crypto.randomBytes(4).toString('hex')}`;
}

function jetzt() {
  return new Date().toISOString();
}

// Heutiges Datum in Ortszeit als "JJJJ-MM-TT".
function heute(datum = new Date()) {
  const z = (n) => String(n).padStart(2, '0');
  return `${datum.getFullYear()}-${z(datum.getMonth() + 1)}-${z(datum.getDate())}`;
}

// Die Objekte einer Datei mit einer JSON-Zeile je Eintrag; leere und unlesbare Zeilen (etwa eine
// halb geschriebene am Ende) fallen weg.
function jsonZeilen(text) {
  const werte = [];
  for (const roh of text.split(/\r?\n/)) {
    if (!roh.trim()) continue;
    try {
      const wert = JSON.parse(roh);
      if (istObjekt(wert)) werte.push(wert);
    } catch (e) {
      // übergangen
    }
  }
  return werte;
}

module.exports = {
  oeffne, schreibeAtomar, neueId, jetzt, heute, jsonZeilen, standardEinstellungen, istObjekt,
  ABSCHNITTE, DATEINAME,
};
