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

// Was der Server außer den Datenabschnitten hält. Jedes ist ein eigener Teil des Journals, wird
// immer ganz geschrieben und fehlt in älteren Dateien (dann gilt der leere Wert); nur Zugang und
// Sitzungen hatte jede Datei schon immer.
// zugang: Passwort-Hash und 2FA-Geheimnis nach der Einrichtung; sitzungen: nur Hashes der Tokens;
// anmeldedaten: die verschlüsselte Liste mit ihrem verpackten Schlüssel; freigaben: die Links;
// sicherheit: die Schalter; terminalBefehle: die eigenen Befehle.
const ZUSATZ = {
  zugang: { leer: () => null, passt: (w) => w === null || istObjekt(w), immer: true },
  sitzungen: { leer: () => [], passt: (w) => Array.isArray(w), immer: true },
  anmeldedaten: { leer: () => null, passt: (w) => w === null || istObjekt(w) },
  freigaben: { leer: () => [], passt: (w) => Array.isArray(w) },
  sicherheit: { leer: () => ({}), passt: (w) => istObjekt(w) },
  terminalBefehle: { leer: () => [], passt: (w) => Array.isArray(w) },
};

function leererStore(sprache) {
  const abschnitte = {};
  for (const name of ABSCHNITTE) abschnitte[name] = leererAbschnitt(name, sprache);
  const daten = { format: FORMAT, abschnitte };
  for (const [teil, z] of Object.entries(ZUSATZ)) daten[teil] = z.leer();
  return daten;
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
  for (const [teil, z] of Object.entries(ZUSATZ)) {
    if (daten[teil] === undefined && !z.immer) daten[teil] = z.leer();
    if (!z.passt(daten[teil])) throw new Error(`"${teil}" ist ungültig`);
  }
  return daten;
}

const WINDOWS = process.platform === 'win32';

function fsyncOrdner(ordner) {
  if (WINDOWS) return;  // Windows kann Ordner nicht fsyncen; dort genügt das rename.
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

// Schreibt alle Bytes. Auf einer fast vollen Platte schreibt das System auch einmal weniger, als
// verlangt war, ohne Fehler: dann geht es mit dem Rest weiter, bis alles steht oder ein Fehler kommt.
function schreibeGanz(fd, daten) {
  const puffer = typeof daten === 'string' ? Buffer.from(daten, 'utf8') : daten;
  for (let ab = 0; ab < puffer.length;) {
    const n = fs.writeSync(fd, puffer, ab, puffer.length - ab);
    if (!(n > 0)) throw Object.assign(new Error('ENOSPC: die Platte nimmt nichts mehr an'), { code: 'ENOSPC' });
    ab += n;
  }
  return puffer.length;
}

// Temporäre Datei schreiben, auf die Platte zwingen, dann umbenennen: ein Absturz mittendrin
// lässt entweder die alte oder die neue Datei zurück, nie eine halbe. Hält nach jedem Stück von
// höchstens einem Megabyte an, damit ein großer Store in Schritten geschrieben werden kann; das
// fsync gibt es dem Aufrufer ({ fsync: fd }), der es auch nebenher laufen lassen kann.
const STUECK = 1 << 20;
function* schreibeAtomarInSchritten(pfad, stuecke) {
  const ordner = path.dirname(pfad);
  const temp = path.join(ordner, `.${path.basename(pfad)}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
  const fd = fs.openSync(temp, 'w', 0o600);
  let fertig = false;
  try {
    try {
      for (const stueck of stuecke) {
        const bytes = typeof stueck === 'string' ? Buffer.from(stueck, 'utf8') : stueck;
        for (let i = 0; i < bytes.length; i += STUECK) {
          schreibeGanz(fd, bytes.subarray(i, i + STUECK));
          yield null;
        }
      }
      yield { fsync: fd };
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temp, pfad);
    fertig = true;
  } finally {
    if (!fertig) try { fs.unlinkSync(temp); } catch (_) { /* schon weg */ }
  }
  // Windows kann Ordner nicht fsyncen (öffnen geht, fsync scheitert mit EPERM); dort genügt
  // das rename.
  let ordnerFd = null;
  if (!WINDOWS) {
    try {
      ordnerFd = fs.openSync(ordner, 'r');
    } catch (e) {
      // ohne Ordner-fsync weiter, wie unter Windows
    }
  }
  if (ordnerFd !== null) {
    try {
      yield { fsync: ordnerFd };
    } catch (e) {
      // wie oben
    } finally {
      fs.closeSync(ordnerFd);
    }
  }
}

// Führt die Schritte eines Schreibvorgangs gleich aus; fsync und Löschen ({ loesche: pfad })
// geschehen dabei hier, ohne Ereignisschleife. Ein gescheitertes fsync geht an den Schreibvorgang
// zurück, der dann seine temporäre Datei wegräumt. Was gelöscht werden sollte, ist nach dem
// Umbenennen schon überholt: bleibt es liegen, schadet es nicht.
function bisZumEnde(schritte) {
  let s = schritte.next();
  while (!s.done) {
    let fehler = null;
    if (s.value && s.value.fsync !== undefined) {
      try { fs.fsyncSync(s.value.fsync); } catch (e) { fehler = e; }
    } else if (s.value) {
      try { fs.unlinkSync(s.value.loesche); } catch (_) { /* beim nächsten Verdichten wieder */ }
    }
    s = fehler ? schritte.throw(fehler) : schritte.next();
  }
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
// So groß werden die Stücke des Lesetexts einer Liste: wenige Stücke je Antwort, und was eine
// Änderung kopiert, bleibt klein.
const BLOCK = 256 * 1024;
const KLEIN = 64 * 1024;
const NOCHMAL_MS = 5000;  // so oft versucht der Store, was nur im Speicher steht, noch einmal zu schreiben
const JOURNAL = /^store-journal-(\d+)\.jsonl$/;

// Die Teile, die einzeln ins Journal gehen: jeder Abschnitt und alles Übrige oben in den Daten.
const OBEN = new Set(Object.keys(ZUSATZ));
const TEILE = [...ABSCHNITTE, ...OBEN];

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

function istWert(wert) {
  return wert !== null && typeof wert === 'object';
}

// Sichten auf die Daten, die mitschreiben, welche Teile eine Änderung anfasst und welche Einträge
// der Listen sie ändert; nur die kommen ins Journal. In die Daten selbst gelangt nie eine Sicht.
// Die Sichten der Einträge bleiben über Änderungen hinweg bestehen: sie für jede Änderung neu
// anzulegen, kostete bei zehntausend Einträgen mehr als das Schreiben.
function beobachter() {
  const ziele = new WeakMap();
  const eintraege = new WeakMap();
  let jetzt = { beruehrt: new Set(), geaendert: new Set(), sichten: new Map() };
  const entpacke = (wert) => {
    if (!istWert(wert)) return wert;
    const ziel = ziele.get(wert);
    if (ziel) return ziel;
    // Nur eigene Objekte und Listen durchgehen; Buffer, Datum und Ähnliches bleiben, wie sie sind.
    if (Array.isArray(wert)) for (let i = 0; i < wert.length; i++) wert[i] = entpacke(wert[i]);
    else if ([Object.prototype, null].includes(Object.getPrototypeOf(wert))) for (const k of Object.keys(wert)) wert[k] = entpacke(wert[k]);
    return wert;
  };
  const neueSicht = (ziel, handler) => {
    const p = new Proxy(ziel, handler);
    ziele.set(p, ziel);
    return p;
  };
  const sicht = (ziel, handler) => {
    let p = jetzt.sichten.get(ziel);
    if (!p) jetzt.sichten.set(ziel, p = neueSicht(ziel, handler));
    return p;
  };
  const schreibend = (vorher) => ({
    set(ziel, k, wert) { vorher(); ziel[k] = entpacke(wert); return true; },
    deleteProperty(ziel, k) { vorher(); delete ziel[k]; return true; },
  });
  // Alles in einem Eintrag: jede Änderung markiert den Eintrag.
  const innen = (ziel, besitzer) => sicht(ziel, {
    get(z, k) { const v = z[k]; return istWert(v) ? innen(v, besitzer) : v; },
    ...schreibend(() => jetzt.geaendert.add(besitzer)),
  });
  const eintrag = (ziel) => {
    let p = eintraege.get(ziel);
    if (!p) {
      eintraege.set(ziel, p = neueSicht(ziel, {
        get(z, k) { const v = z[k]; return istWert(v) ? innen(v, z) : v; },
        ...schreibend(() => jetzt.geaendert.add(ziel)),
      }));
    }
    return p;
  };
  // Vorn einfügen, anhängen und herausschneiden direkt an der Liste: über die Sicht ginge jede
  // Verschiebung der zehntausend Einträge einzeln durch sie hindurch.
  const direkt = {
    unshift: (z) => (...neu) => z.unshift(...neu.map(entpacke)),
    push: (z) => (...neu) => z.push(...neu.map(entpacke)),
    splice: (z) => (...a) => z.splice(...a.slice(0, 2), ...a.slice(2).map(entpacke)).map((v) => (istWert(v) ? eintrag(v) : v)),
  };
  const liste = (ziel) => sicht(ziel, {
    get(z, k) {
      if (Object.hasOwn(direkt, k) && z[k] === Array.prototype[k]) return direkt[k](z);
      const v = z[k];
      return istWert(v) && typeof k === 'string' ? eintrag(v) : v;
    },
    ...schreibend(() => {}),
  });
  const abschnitt = (name, ziel) => sicht(ziel, {
    get(z, k) { const v = z[k]; return Array.isArray(v) && LISTEN[name].includes(k) ? liste(v) : v; },
    ...schreibend(() => {}),
  });
  const abschnitte = (ziel) => sicht(ziel, {
    get(z, name) {
      const v = z[name];
      if (!Object.hasOwn(LISTEN, name)) return v;
      jetzt.beruehrt.add(name);
      return istObjekt(v) ? abschnitt(name, v) : v;
    },
    ...schreibend(() => { for (const t of ABSCHNITTE) jetzt.beruehrt.add(t); }),
    set(z, name, wert) {
      if (Object.hasOwn(LISTEN, name)) jetzt.beruehrt.add(name);
      z[name] = entpacke(wert);
      return true;
    },
  });
  return {
    entpacke,
    // Eine neue Änderung: ab jetzt zählt, was über die Sicht auf diese Daten geschieht.
    beginne(daten) {
      // Was über eine alte Sicht außerhalb einer Änderung geschah, gehört zur nächsten.
      jetzt = { beruehrt: new Set(), geaendert: jetzt.geaendert, sichten: new Map() };
      const { beruehrt, geaendert } = jetzt;
      // Oben gibt es nur die bekannten Teile: was daneben läge, käme nie in die Datei.
      const teilVon = (name) => {
        if (name === 'abschnitte') return ABSCHNITTE;
        if (OBEN.has(name)) return [name];
        throw new Error(`"${String(name)}" ist kein Teil des Datenspeichers`);
      };
      const sichtAufDaten = sicht(daten, {
        get(z, name) {
          if (name === 'abschnitte') return istObjekt(z.abschnitte) ? abschnitte(z.abschnitte) : z.abschnitte;
          if (OBEN.has(name)) jetzt.beruehrt.add(name);
          return z[name];
        },
        set(z, name, wert) {
          for (const t of teilVon(name)) jetzt.beruehrt.add(t);
          z[name] = entpacke(wert);
          return true;
        },
        deleteProperty(z, name) {
          for (const t of teilVon(name)) jetzt.beruehrt.add(t);
          delete z[name];
          return true;
        },
      });
      return { sicht: sichtAufDaten, beruehrt, geaendert };
    },
    ende() {
      jetzt = { beruehrt: new Set(), geaendert: new Set(), sichten: new Map() };
    },
  };
}

// Ein Teil aus dem Journal: ganz ({"ganz": Wert}) oder ein Abschnitt, dessen Listen aus Stücken
// der vorigen Liste ([von, anzahl]) und neuen Einträgen ({"n": Eintrag}) bestehen.
function wendeAn(daten, teil, wert) {
  if (!istObjekt(wert)) return;
  if (Object.hasOwn(wert, 'ganz')) {
    setzeTeil(daten, teil, wert.ganz);
    return;
  }
  if (OBEN.has(teil) || !istObjekt(wert.rest) || !istObjekt(wert.listen)) return;
  const alt = daten.abschnitte[teil];
  const neu = wert.rest;
  for (const [name, folge] of Object.entries(wert.listen)) {
    const vorige = istObjekt(alt) && Array.isArray(alt[name]) ? alt[name] : [];
    const liste = [];
    for (const stueck of Array.isArray(folge) ? folge : []) {
      if (!Array.isArray(stueck)) liste.push(istObjekt(stueck) ? stueck.n : null);
      else for (let i = stueck[0]; i < stueck[0] + stueck[1] && i < vorige.length; i++) liste.push(vorige[i]);
    }
    neu[name] = liste;
  }
  daten.abschnitte[teil] = neu;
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
        if (TEILE.includes(teil) && eintrag.nr > (stand[teil] ?? 0)) wendeAn(daten, teil, wert);
      }
      nr = Math.max(nr, eintrag.nr);
    }
  }
  try {
    pruefeForm(daten, optionen.sprache);
  } catch (e) {
    throw beschaedigt(e.message, path.join(ordner, 'store-journal-*.jsonl'));
  }

  // Was zuletzt sicher geschrieben wurde: der Text jedes Eintrags der Listen, der übrigen Felder
  // jedes Abschnitts, der Teile oben, und die Listen selbst. Daraus kommt der alte Stand
  // zurück, wenn eine Änderung scheitert, und daraus wird store.json verdichtet.
  const eintragText = new WeakMap();
  const sichten = beobachter();
  const texte = new Map();
  const vorige = new Map();
  const textVon = (e) => {
    if (!istWert(e)) return alsText(e);
    let t = eintragText.get(e);
    if (t === undefined) eintragText.set(e, t = alsText(e));
    return t;
  };
  const istListe = (name, k, v) => Array.isArray(v) && LISTEN[name].includes(k);
  const restVon = (name, ab) => {
    const rest = {};
    for (const k of Object.keys(ab)) if (!istListe(name, k, ab[k])) rest[k] = ab[k];
    return rest;
  };
  function merke(teil) {
    if (OBEN.has(teil)) return;
    const ab = daten.abschnitte[teil];
    for (const l of LISTEN[teil]) vorige.set(`${teil}.${l}`, istObjekt(ab) && Array.isArray(ab[l]) ? ab[l].slice() : null);
  }
  for (const t of TEILE) {
    const wert = holeTeil(daten, t);
    texte.set(t, OBEN.has(t) ? alsText(wert) : alsText(restVon(t, wert)));
    merke(t);
    if (!OBEN.has(t)) for (const l of LISTEN[t]) for (const e of wert[l]) textVon(e);
  }

  function abschnittText(name) {
    const ab = daten.abschnitte[name];
    if (!istObjekt(ab)) return alsText(ab);
    const felder = [];
    for (const k of Object.keys(ab)) {
      const v = ab[k];
      if (istListe(name, k, v)) felder.push(`${JSON.stringify(k)}:[${v.map(textVon).join(',')}]`);
      else if (v !== undefined) felder.push(`${JSON.stringify(k)}:${alsText(v)}`);
    }
    return `{${felder.join(',')}}`;
  }

  // Ein berührter Abschnitt fürs Journal: die übrigen Felder ganz, jede Liste als Folge aus Stücken
  // der zuletzt geschriebenen Liste und neuen oder geänderten Einträgen; ganz, wenn die zuletzt
  // geschriebene Liste nicht in der Datei steht.
  function kodiere(name, geaendert, ganz = false) {
    const ab = daten.abschnitte[name];
    if (!istObjekt(ab)) return { text: `{"ganz":${alsText(ab)}}`, rest: 'null' };
    const rest = alsText(restVon(name, ab));
    if (ganz) return { text: `{"ganz":${abschnittText(name)}}`, rest };
    const listen = [];
    for (const l of LISTEN[name]) {
      if (!Array.isArray(ab[l])) continue;
      const alt = vorige.get(`${name}.${l}`) || [];
      // Meist kommt vorn oder hinten etwas dazu: die Stelle in der alten Liste weiterzählen genügt;
      // nur wenn Einträge umgestellt wurden, wird ein Verzeichnis gebaut.
      let index = null;
      const stelle = (e, j) => {
        if (alt[j] === e) return j;
        if (alt[j + 1] === e) return j + 1;  // hinter einem an Ort und Stelle geänderten Eintrag
        if (!index) {
          index = new Map();
          for (let i = alt.length - 1; i >= 0; i--) if (istWert(alt[i])) index.set(alt[i], i);
        }
        return index.get(e);
      };
      const stuecke = [];
      let lauf = null;
      let weiter = 0;
      for (const e of ab[l]) {
        // Neue und geänderte Einträge haben keinen geschriebenen Text. Meist steht der Eintrag genau
        // dort, wo der vorige aufhörte: das allein zu prüfen, spart bei zehntausend Einträgen das meiste.
        const i = istWert(e) && alt[weiter] === e && !(geaendert.size && geaendert.has(e)) ? weiter
          : istWert(e) && eintragText.has(e) ? stelle(e, weiter) : undefined;
        if (i !== undefined) weiter = i + 1;
        if (i === undefined) {
          lauf = null;
          stuecke.push(`{"n":${textVon(e)}}`);
        } else if (lauf && lauf[0] + lauf[1] === i) {
          lauf[1]++;
        } else {
          lauf = [i, 1];
          stuecke.push(lauf);
        }
      }
      listen.push(`${JSON.stringify(l)}:[${stuecke.map((x) => (typeof x === 'string' ? x : `[${x[0]},${x[1]}]`)).join(',')}]`);
    }
    return { text: `{"rest":${rest},"listen":{${listen.join(',')}}}`, rest };
  }

  // Der JSON-Text jedes Abschnitts, wie ihn die Lesezugriffe senden, als Folge von Buffern: einmal je
  // Änderung zusammengestellt und bis zur nächsten für jeden Abruf dieselbe, so hält kein großer
  // Abruf die übrigen auf. Die Einträge der Listen stehen darin in Blöcken; jeder Eintrag weiß seinen
  // Block und seine Stelle darin. Folgen Einträge so aufeinander wie in ihrem Block, ist ihr Text ein
  // Ausschnitt des Blocks, ohne Kopie; nur neue und geänderte Einträge und kurze Reste werden neu zu
  // Text. So kostet eine Änderung den nächsten Abruf nur, was sie berührt, nicht die ganze Liste.
  // Wie der Text jedes Eintrags gilt auch das nur, weil ein Eintrag in genau einer Liste steht.
  const lesestuecke = new Map();
  const blockVon = new WeakMap();  // Eintrag -> { b: { eintraege, bytes, grenzen }, k: seine Stelle }

  // Geänderte Einträge fallen aus ihrem Block: ihr Text darin gilt nicht mehr. An ihrer Stelle steht
  // dann etwas, das in keiner Liste stehen kann.
  const GEAENDERT = Symbol('geändert');
  function blockeAendern(eintraege) {
    for (const e of eintraege) {
      const ort = blockVon.get(e);
      if (!ort) continue;
      ort.b.eintraege[ort.k] = GEAENDERT;
      blockVon.delete(e);
    }
  }

  // Die Stücke einer Liste. Ein Ausschnitt ab KLEIN Bytes geht für sich, wie er ist. Kleinere und die
  // Texte neuer Einträge sammeln sich, bis sie BLOCK Bytes haben, und werden ein neuer Block, in den
  // ihre Bytes kopiert werden: so kopiert eine Änderung wenig, und die Stücke zerfallen nicht. Sind
  // es mit der Zeit doch doppelt so viele, wie die Länge braucht, wird die Liste neu gepackt (packe).
  function listenStuecke(liste, packe = false) {
    const stuecke = [];
    let teile = [];  // { b, von, bis }: Ausschnitt eines Blocks; { eintraege, texte }: neue Einträge
    let laenge = 0;
    // Jeder Eintrag steht mit dem Komma davor im Block; das erste Stück der Liste lässt es weg.
    const gib = (bytes) => stuecke.push(stuecke.length ? bytes : bytes.subarray(1));
    const schliesse = () => {
      if (teile.length === 1 && teile[0].b) {
        const { b, von, bis } = teile[0];
        gib(b.bytes.subarray(b.grenzen[von], b.grenzen[bis]));
      } else if (teile.length) {
        const eintraege = [];
        const grenzen = [0];
        const bytes = [];
        for (const t of teile) {
          if (t.b) {
            for (let k = t.von; k < t.bis; k++) {
              eintraege.push(t.b.eintraege[k]);
              grenzen.push(grenzen[grenzen.length - 1] + t.b.grenzen[k + 1] - t.b.grenzen[k]);
            }
            bytes.push(t.b.bytes.subarray(t.b.grenzen[t.von], t.b.grenzen[t.bis]));
            continue;
          }
          for (const [k, text] of t.texte.entries()) {
            eintraege.push(t.eintraege[k]);
            grenzen.push(grenzen[grenzen.length - 1] + 1 + Buffer.byteLength(text, 'utf8'));
          }
          bytes.push(Buffer.from(`,${t.texte.join(',')}`, 'utf8'));
        }
        const b = { eintraege, bytes: Buffer.concat(bytes, grenzen[grenzen.length - 1]), grenzen };
        eintraege.forEach((e, k) => {
          if (!istWert(e)) return;
          // Ein Eintrag gilt nur in seinem neuen Block: im alten fiele eine spätere Änderung nicht auf.
          const alt = blockVon.get(e);
          if (alt) alt.b.eintraege[alt.k] = GEAENDERT;
          blockVon.set(e, { b, k });
        });
        gib(b.bytes);
      }
      teile = [];
      laenge = 0;
    };
    const neuerText = (e) => {
      let neu = teile[teile.length - 1];
      if (!neu || neu.b) teile.push(neu = { eintraege: [], texte: [] });
      const text = textVon(e);
      neu.eintraege.push(e);
      neu.texte.push(text);
      laenge += text.length + 1;
      if (laenge >= BLOCK) schliesse();
    };
    for (let i = 0; i < liste.length;) {
      const ort = istWert(liste[i]) ? blockVon.get(liste[i]) : undefined;
      if (!ort) {
        neuerText(liste[i++]);
        continue;
      }
      const { b } = ort;
      let k = ort.k;
      while (i < liste.length && k < b.eintraege.length && liste[i] === b.eintraege[k]) {
        i++;
        k++;
      }
      if (k === ort.k) {
        neuerText(liste[i++]);  // kann nicht sein: der Eintrag steht an seiner Stelle
        continue;
      }
      const ausschnitt = { b, von: ort.k, bis: k };
      const bytes = b.grenzen[k] - b.grenzen[ort.k];
      if (bytes >= KLEIN && !packe) schliesse();
      teile.push(ausschnitt);
      laenge += bytes;
      if (laenge >= BLOCK || (bytes >= KLEIN && !packe)) schliesse();
    }
    schliesse();
    const summe = stuecke.reduce((n, t) => n + t.length, 0);
    if (!packe && stuecke.length > 2 * Math.ceil(summe / BLOCK) + 2) return listenStuecke(liste, true);
    return stuecke;
  }

  // Dieselben Bytes wie JSON.stringify des Abschnitts.
  function abschnittStuecke(name) {
    const ab = daten.abschnitte[name];
    if (!istObjekt(ab)) return [Buffer.from(alsText(ab), 'utf8')];
    const stuecke = [];
    let text = '{';
    let erstes = true;
    for (const k of Object.keys(ab)) {
      const v = ab[k];
      const wert = istListe(name, k, v) ? null : JSON.stringify(v);
      if (wert === undefined) continue;
      text += `${erstes ? '' : ','}${JSON.stringify(k)}:`;
      erstes = false;
      if (wert !== null) {
        text += wert;
        continue;
      }
      stuecke.push(Buffer.from(`${text}[`, 'utf8'));
      stuecke.push(...listenStuecke(v));
      text = ']';
    }
    stuecke.push(Buffer.from(`${text}}`, 'utf8'));
    return stuecke;
  }

  function leseStuecke(name) {
    let s = lesestuecke.get(name);
    if (!s) lesestuecke.set(name, s = abschnittStuecke(name));
    return s;
  }

  let groesse = text === null ? 0 : text.length;  // Länge von store.json nach dem letzten Verdichten
  let generation = journale.length ? journale[journale.length - 1].nr + 1 : 1;
  let journal = null;  // { fd, pfad, laenge }
  let laeuft = null;   // eine Verdichtung in Schritten

  function schliesseJournal() {
    if (journal) fs.closeSync(journal.fd);
    journal = null;
  }

  // Schreibt store.json, einen Abschnitt je Schritt, und löscht danach die Journale, die vor ihrem
  // Beginn schon da waren: ihre Änderungen stecken dann alle in der Datei.
  function* verdichte() {
    schliesseJournal();
    const alte = liesJournale(ordner);
    generation++;
    const neuerStand = {};
    let laenge = 0;
    function* stuecke() {
      // Die Abschnitte aus den Stücken ihres Lesetexts: dieselben Bytes, und nur, was sich seit dem
      // letzten Abruf geändert hat, wird neu zu Text.
      for (const [i, t] of ABSCHNITTE.entries()) {
        neuerStand[t] = nr;
        const kopf = `${i ? ',' : `{"format":${FORMAT},"abschnitte":{`}${JSON.stringify(t)}:`;
        const teile = leseStuecke(t);
        laenge += kopf.length;
        yield kopf;
        for (const teil of teile) {
          laenge += teil.length;
          yield teil;
        }
      }
      let oben = '';
      for (const t of OBEN) {
        neuerStand[t] = nr;
        oben += `,${JSON.stringify(t)}:${texte.get(t)}`;
      }
      yield `}${oben},"stand":${JSON.stringify(neuerStand)}}`;
    }
    yield* schreibeAtomarInSchritten(pfad, stuecke());
    for (const j of alte) yield { loesche: j.pfad };
    groesse = laenge;
  }

  // Eine Verdichtung in Schritten wird dabei aufgegeben (sie räumt ihre temporäre Datei weg): diese
  // schreibt ohnehin alles.
  function verdichteSofort() {
    const g = laeuft;
    laeuft = null;
    if (g) try { g.return(); } catch (_) { /* ihre Reste räumt der nächste Start weg */ }
    bisZumEnde(verdichte());
  }

  // Im Hintergrund, ein Abschnitt je Runde der Ereignisschleife, damit Anfragen dazwischen drankommen.
  function verdichteNebenher() {
    if (laeuft) return;
    const g = laeuft = verdichte();
    const schritt = (fehler) => {
      if (laeuft !== g) return;  // inzwischen auf einmal zu Ende geführt
      try {
        const s = fehler ? g.throw(fehler) : g.next();
        if (s.done) laeuft = null;
        else if (s.value && s.value.fsync !== undefined) {
          fs.fsync(s.value.fsync, (e) => { if (laeuft === g) schritt(e); });
        } else if (s.value) {
          fs.unlink(s.value.loesche, () => schritt(null));
        } else setImmediate(schritt);
      } catch (e) {
        console.error(`Datenspeicher ${pfad}: Verdichten gescheitert (${e.message}); das Journal bleibt.`);
        laeuft = null;
      }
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
    let laenge;
    try {
      laenge = schreibeGanz(journal.fd, zeile);
      fs.fdatasyncSync(journal.fd);
    } catch (e) {
      // Eine halbe Zeile am Ende wäre harmlos, aber die nächste hinge an ihr: abschneiden.
      try { fs.ftruncateSync(journal.fd, journal.laenge); } catch (_) { /* bleibt unlesbar und fällt weg */ }
      throw e;
    }
    journal.laenge += laenge;
  }

  // Scheitert das Verdichten beim Start (etwa auf einer vollen Platte), startet der Server mit dem,
  // was er gelesen hat: das Journal bleibt und wird beim nächsten Schreiben mit verdichtet.
  if (text === null || journale.length) {
    try {
      verdichteSofort();
    } catch (e) {
      console.error(`Datenspeicher ${pfad}: beim Start nicht verdichtet (${e.message}); das Journal bleibt.`);
    }
  }

  // Die Teile mit Änderungen, die nur im Speicher stehen (aendere mit "halten"). Jedes Schreiben nimmt
  // sie ganz mit, denn die Listen, gegen die das Journal sonst kodiert, stehen so nie in der Datei;
  // bis dahin versucht es der Store alle paar Sekunden von selbst.
  const ungeschrieben = new Set();
  let nochmal = null;
  function planeNochmal() {
    if (nochmal) return;
    nochmal = setTimeout(() => {
      nochmal = null;
      if (!ungeschrieben.size) return;
      const teile = [...ungeschrieben];
      // Eine Änderung, die die Teile nur anfasst: so schreibt sie genau diese.
      try {
        store.aendere((d) => { for (const t of teile) holeTeil(d, t); });
      } catch (e) {
        planeNochmal();
      }
    }, NOCHMAL_MS);
    nochmal.unref();
  }

  const store = {
    pfad,
    get daten() { return daten; },
    // Ändert die Daten an Ort und Stelle und schreibt die berührten Teile. Wirft fn (etwa eine
    // abgelehnte Anfrage) oder scheitert das Schreiben, gilt wieder der zuletzt geschriebene Stand.
    // optionen.halten(fehler): true, wenn die Änderung bei diesem Schreibfehler trotzdem gelten und
    // im Speicher bleiben soll, bis sich wieder schreiben lässt.
    aendere(fn, optionen = {}) {
      const { sicht, beruehrt, geaendert } = sichten.beginne(daten);
      const alteTexte = new Map();
      const vorher = { nr, texte: new Map() };
      const neu = new Map();
      let ergebnis;
      let imSchreiben = false;
      try {
        ergebnis = sichten.entpacke(fn(sicht));
        if (!beruehrt.size) return ergebnis;
        // Vor dem Schreiben, denn das Verdichten schreibt den Lesetext.
        blockeAendern(geaendert);
        for (const t of beruehrt) lesestuecke.delete(t);
        for (const e of geaendert) {
          if (eintragText.has(e)) alteTexte.set(e, eintragText.get(e));
          eintragText.delete(e);
        }
        const teile = [];
        for (const t of new Set([...beruehrt, ...ungeschrieben])) {
          let k;
          if (OBEN.has(t)) k = { text: `{"ganz":${alsText(daten[t])}}`, rest: alsText(daten[t]) };
          else k = kodiere(t, geaendert, ungeschrieben.has(t));
          neu.set(t, k.rest);
          teile.push(`${JSON.stringify(t)}:${k.text}`);
        }
        imSchreiben = true;
        const ganz = groesse + (journal ? journal.laenge : 0) <= ganzBis;
        if (!ganz) haengeAn(`{"nr":${nr + 1},"teile":{${teile.join(',')}}}\n`);
        nr++;
        for (const [t, rest] of neu) {
          vorher.texte.set(t, texte.get(t));
          texte.set(t, rest);
        }
        if (ganz) verdichteSofort();
        else if (journal.laenge > Math.max(groesse, ganzBis)) verdichteNebenher();
        ungeschrieben.clear();
        for (const t of beruehrt) merke(t);
        sichten.ende();
        return ergebnis;
      } catch (e) {
        sichten.ende();
        if (imSchreiben && optionen.halten && optionen.halten(e)) {
          // Gilt, als wäre es geschrieben; nur die Datei hat es noch nicht.
          if (nr === vorher.nr) {
            nr++;
            for (const [t, rest] of neu) texte.set(t, rest);
          }
          for (const t of beruehrt) {
            merke(t);
            ungeschrieben.add(t);
          }
          planeNochmal();
          return ergebnis;
        }
        nr = vorher.nr;
        for (const [t, text] of vorher.texte) texte.set(t, text);
        // Geänderte Einträge an Ort und Stelle zurück, dann die Listen und übrigen Felder.
        for (const e of geaendert) {
          const text = alteTexte.get(e) ?? eintragText.get(e);
          if (text === undefined) continue;
          if (Array.isArray(e)) e.length = 0;
          else for (const k of Object.keys(e)) delete e[k];
          Object.assign(e, JSON.parse(text));
          eintragText.set(e, text);
        }
        for (const t of beruehrt) {
          if (OBEN.has(t)) {
            daten[t] = JSON.parse(texte.get(t));
            continue;
          }
          const ab = JSON.parse(texte.get(t));
          for (const l of LISTEN[t]) {
            const alt = vorige.get(`${t}.${l}`);
            if (alt) ab[l] = alt.slice();
          }
          daten.abschnitte[t] = ab;
        }
        // Ein Verdichten mittendrin kann den Lesetext aus dem abgelehnten Stand gemacht haben, auch
        // die Blöcke mit den Texten der geänderten Einträge.
        blockeAendern(geaendert);
        for (const t of beruehrt) lesestuecke.delete(t);
        throw e;
      }
    },
    // Der Abschnitt als JSON-Text, wie er zuletzt geschrieben wurde: in Stücken (Buffer) für Antworten,
    // die sie nacheinander senden, oder in einem Buffer.
    leseStuecke,
    leseText: (name) => Buffer.concat(leseStuecke(name)),
    // Beim Beenden: alles in store.json, kein Journal bleibt liegen; geht das nicht, gilt es beim
    // nächsten Start.
    schliesse() {
      try {
        if (journal || laeuft || ungeschrieben.size || liesJournale(ordner).length) verdichteSofort();
      } catch (e) {
        console.error(`Datenspeicher ${pfad}: beim Beenden nicht verdichtet (${e.message}); das Journal bleibt.`);
      }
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
