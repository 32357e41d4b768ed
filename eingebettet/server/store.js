'use strict';
// Der Datenspeicher: eine JSON-Datei im Datenordner, atomar ersetzt; bei großen Stores kommen die
// Änderungen erst in ein Journal daneben (store-journal-N.jsonl) und werden ab und zu verdichtet.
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
// lässt entweder die alte oder die neue Datei zurück, nie eine halbe. Hält nach jedem Stück an,
// damit ein großer Store in Schritten geschrieben werden kann.
function* schreibeAtomarInSchritten(pfad, stuecke) {
  const ordner = path.dirname(pfad);
  const temp = path.join(ordner, `.${path.basename(pfad)}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
  const fd = fs.openSync(temp, 'w', 0o600);
  let fertig = false;
  try {
    try {
      for (const stueck of stuecke) {
        fs.writeSync(fd, stueck);
        yield;
      }
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temp, pfad);
    fertig = true;
  } finally {
    if (!fertig) try { fs.unlinkSync(temp); } catch (_) { /* schon weg */ }
  }
  fsyncOrdner(ordner);
}

function bisZumEnde(schritte) {
  for (;;) if (schritte.next().done) return;
}

function schreibeAtomar(pfad, inhalt) {
  bisZumEnde(schreibeAtomarInSchritten(pfad, [inhalt]));
}

// Reste abgebrochener Schreibvorgänge; sie wurden nie umbenannt und gelten nicht.
function raeumeTempAuf(ordner) {
  for (const name of fs.readdirSync(ordner)) {
    if (name.startsWith(`.${DATEINAME}.`) && name.endsWith('.tmp')) {
      try { fs.unlinkSync(path.join(ordner, name)); } catch (_) { /* egal */ }
    }
  }
}

// Bis zu dieser Größe wird der Store nach jeder Änderung ganz geschrieben; darüber landet nur der
// geänderte Teil im Journal, und das Journal wird ab und zu in store.json verdichtet.
const GANZ_BIS = 1 << 20;
const JOURNAL = /^store-journal-(\d+)\.jsonl$/;

// Die Teile, die einzeln ins Journal gehen: jeder Abschnitt, der Zugang und die Sitzungen.
const TEILE = [...ABSCHNITTE, 'zugang', 'sitzungen'];
const OBEN = new Set(['zugang', 'sitzungen']);

function holeTeil(daten, teil) {
  return OBEN.has(teil) ? daten[teil] : daten.abschnitte[teil];
}

function setzeTeil(daten, teil, wert) {
  if (OBEN.has(teil)) daten[teil] = wert;
  else daten.abschnitte[teil] = wert;
}

function alsText(wert) {
  const text = JSON.stringify(wert);
  return text === undefined ? 'null' : text;
}

// Eine Sicht auf die Daten, die mitschreibt, welche Teile eine Änderung anfasst.
function beobachter(daten, beruehrt) {
  const roh = daten.abschnitte;
  const abschnitte = new Proxy(roh, {
    get(ziel, name) {
      if (Object.hasOwn(LISTEN, name)) beruehrt.add(name);
      return ziel[name];
    },
    set(ziel, name, wert) {
      if (Object.hasOwn(LISTEN, name)) beruehrt.add(name);
      ziel[name] = wert;
      return true;
    },
  });
  return new Proxy(daten, {
    get(ziel, name) {
      if (name === 'abschnitte' && ziel.abschnitte === roh) return abschnitte;
      if (name === 'abschnitte') for (const t of ABSCHNITTE) beruehrt.add(t);
      if (OBEN.has(name)) beruehrt.add(name);
      return ziel[name];
    },
    set(ziel, name, wert) {
      if (name === 'abschnitte') for (const t of ABSCHNITTE) beruehrt.add(t);
      if (OBEN.has(name)) beruehrt.add(name);
      ziel[name] = wert;
      return true;
    },
  });
}

function liesJournale(ordner) {
  return fs.readdirSync(ordner).map((name) => JOURNAL.exec(name)).filter(Boolean)
    .map((t) => ({ nr: Number(t[1]), pfad: path.join(ordner, t[0]) }))
    .sort((a, b) => a.nr - b.nr);
}

function oeffne(ordner, optionen = {}) {
  fs.mkdirSync(ordner, { recursive: true, mode: 0o700 });
  const pfad = path.join(ordner, DATEINAME);
  const ganzBis = optionen.ganzBis ?? GANZ_BIS;
  raeumeTempAuf(ordner);
  let daten;
  let text = null;
  try {
    text = fs.readFileSync(pfad, 'utf8');
  } catch (e) {
    if (e.code !== 'ENOENT') throw new Error(`Datenspeicher ${pfad} ist nicht lesbar: ${e.message}`);
  }
  const beschaedigt = (grund, datei = pfad) => new Error(`Datenspeicher ${datei} ist beschädigt (${grund}). ` +
    'Der Server startet nicht, damit nichts überschrieben wird. Bitte die Datei prüfen oder aus einer Sicherung zurückholen.');
  // stand: bis zu welcher Änderung jeder Teil in store.json steckt; neuere stehen im Journal.
  let stand = {};
  if (text === null) {
    daten = leererStore(optionen.sprache);
  } else {
    try {
      daten = pruefeForm(JSON.parse(text), optionen.sprache);
    } catch (e) {
      throw beschaedigt(e.message);
    }
    if (istObjekt(daten.stand)) stand = daten.stand;
    delete daten.stand;
  }
  let nr = Math.max(0, ...Object.values(stand).filter(Number.isSafeInteger));
  const journale = liesJournale(ordner);
  for (const j of journale) {
    // Eine halb geschriebene Zeile stammt von einer Änderung, die nie bestätigt wurde.
    for (const eintrag of jsonZeilen(fs.readFileSync(j.pfad, 'utf8'))) {
      if (!Number.isSafeInteger(eintrag.nr) || !istObjekt(eintrag.teile)) continue;
      for (const [teil, wert] of Object.entries(eintrag.teile)) {
        if (TEILE.includes(teil) && eintrag.nr > (stand[teil] ?? 0)) setzeTeil(daten, teil, wert);
      }
      nr = Math.max(nr, eintrag.nr);
    }
  }
  try {
    pruefeForm(daten, optionen.sprache);
  } catch (e) {
    throw beschaedigt(e.message, path.join(ordner, 'store-journal-*.jsonl'));
  }

  // Der zuletzt sicher geschriebene Text jedes Teils: daraus kommt der alte Stand zurück, wenn eine
  // Änderung scheitert, und daraus wird store.json verdichtet, ohne den Store neu zu serialisieren.
  const texte = new Map(TEILE.map((t) => [t, alsText(holeTeil(daten, t))]));
  let groesse = 0;
  for (const t of texte.values()) groesse += t.length;
  let generation = journale.length ? journale[journale.length - 1].nr + 1 : 1;
  let journal = null;  // { fd, pfad, laenge }
  let laeuft = null;   // eine Verdichtung in Schritten

  function schliesseJournal() {
    if (journal) fs.closeSync(journal.fd);
    journal = null;
  }

  // Schreibt store.json aus den Texten, einen Abschnitt je Schritt, und löscht danach die Journale,
  // die vor ihrem Beginn schon da waren: ihre Änderungen stecken dann alle in der Datei.
  function* verdichte() {
    schliesseJournal();
    const alte = liesJournale(ordner);
    generation++;
    const neuerStand = {};
    function* stuecke() {
      yield `{"format":${FORMAT},"abschnitte":{`;
      for (const [i, t] of ABSCHNITTE.entries()) {
        neuerStand[t] = nr;
        yield `${i ? ',' : ''}${JSON.stringify(t)}:${texte.get(t)}`;
      }
      neuerStand.zugang = nr;
      neuerStand.sitzungen = nr;
      yield `},"zugang":${texte.get('zugang')},"sitzungen":${texte.get('sitzungen')},"stand":${JSON.stringify(neuerStand)}}`;
    }
    yield* schreibeAtomarInSchritten(pfad, stuecke());
    for (const j of alte) fs.unlinkSync(j.pfad);
  }

  function verdichteSofort() {
    if (laeuft) bisZumEnde(laeuft);
    laeuft = null;
    bisZumEnde(verdichte());
  }

  // Im Hintergrund, ein Abschnitt je Runde der Ereignisschleife, damit Anfragen dazwischen drankommen.
  function verdichteNebenher() {
    if (laeuft) return;
    laeuft = verdichte();
    const schritt = () => {
      if (!laeuft) return;
      try {
        if (!laeuft.next().done) return void setImmediate(schritt);
      } catch (e) {
        console.error(`Datenspeicher ${pfad}: Verdichten gescheitert (${e.message}); das Journal bleibt.`);
      }
      laeuft = null;
    };
    setImmediate(schritt);
  }

  function haengeAn(zeile) {
    if (!journal) {
      const jp = path.join(ordner, `store-journal-${generation}.jsonl`);
      const fd = fs.openSync(jp, 'a', 0o600);
      journal = { fd, pfad: jp, laenge: fs.fstatSync(fd).size };
      fsyncOrdner(ordner);
    }
    try {
      fs.writeSync(journal.fd, zeile);
      fs.fdatasyncSync(journal.fd);
    } catch (e) {
      // Eine halbe Zeile am Ende wäre harmlos, aber die nächste hinge an ihr: abschneiden.
      try { fs.ftruncateSync(journal.fd, journal.laenge); } catch (_) { /* bleibt unlesbar und fällt weg */ }
      throw e;
    }
    journal.laenge += Buffer.byteLength(zeile);
  }

  if (text === null || journale.length) verdichteSofort();

  const store = {
    pfad,
    get daten() { return daten; },
    // Ändert die Daten an Ort und Stelle und schreibt die berührten Teile. Wirft fn (etwa eine
    // abgelehnte Anfrage) oder scheitert das Schreiben, gilt wieder der zuletzt geschriebene Stand.
    aendere(fn) {
      const beruehrt = new Set();
      const vorher = { nr, groesse, texte: new Map() };
      try {
        const ergebnis = fn(beobachter(daten, beruehrt));
        const neu = new Map();
        for (const t of beruehrt) neu.set(t, alsText(holeTeil(daten, t)));
        if (!neu.size) return ergebnis;
        for (const [t, n] of neu) {
          vorher.texte.set(t, texte.get(t));
          groesse += n.length - texte.get(t).length;
        }
        const ganz = groesse <= ganzBis;
        if (!ganz) haengeAn(`{"nr":${nr + 1},"teile":{${[...neu].map(([t, n]) => `${JSON.stringify(t)}:${n}`).join(',')}}}\n`);
        nr++;
        for (const [t, n] of neu) texte.set(t, n);
        if (ganz) verdichteSofort();
        else if (journal.laenge > Math.max(groesse, ganzBis)) verdichteNebenher();
        return ergebnis;
      } catch (e) {
        ({ nr, groesse } = vorher);
        for (const [t, n] of vorher.texte) texte.set(t, n);
        for (const t of beruehrt) setzeTeil(daten, t, JSON.parse(texte.get(t)));
        throw e;
      }
    },
    // Beim Beenden: alles in store.json, kein Journal bleibt liegen.
    schliesse() {
      if (journal || laeuft || liesJournale(ordner).length) verdichteSofort();
      schliesseJournal();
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
