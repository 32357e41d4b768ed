'use strict';
// Sicherungen als zip im Datenordner: anlegen, auflisten, zurückspielen. Eine Sicherung hält alles,
// was der Server für den Benutzer hat, außer Passwort, 2FA und Anmeldungen: in "daten.json" die
// Datenabschnitte, die Anmeldedaten (verschlüsselt wie im Store), die Freigabe-Links, die
// Sicherheits-Schalter und die eigenen Terminal-Befehle, daneben die Dateien des Drive und der
// Anhänge. Zurückgespielt wird erst, wenn alles geprüft und ausgepackt ist, und vorher wird der
// aktuelle Stand gesichert, so lässt sich auch ein Fehlgriff rückgängig machen.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const zlib = require('zlib');
const { Readable, Transform, Writable } = require('stream');
const { pipeline } = require('stream/promises');
const { promisify } = require('util');
const { fehler, istPlatteVoll, PLATTE_VOLL } = require('./router');
const { pruefeObjekt, relativerPfadFehler } = require('./sicherheit');
const { ABSCHNITTE, istObjekt } = require('./store');
const { pruefeAbschnitt, pruefeTexte } = require('./aktionen');
const anmeldedaten = require('./anmeldedaten');
const teilen = require('./teilen');
const sicherheit = require('./sicherheit');
const terminalBefehle = require('./terminal-befehle');
const { driveWurzel, anhangOrdner } = require('./dateien');

const INHALT = 'daten.json';
const FORMAT = 2;  // 1: ältere Sicherungen, nur die Datenabschnitte
const NAME = /^sicherung-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.zip$/;
const MAX_DATEN = 256 * 1024 * 1024;       // daten.json ausgepackt
const MAX_VERZEICHNIS = 64 * 1024 * 1024;  // das Inhaltsverzeichnis eines zip
const MAX_EINTRAEGE = 1000000;
const STUECK = 1 << 20;
const VOLL = 0xFFFFFFFF;
const ZWISCHEN = '.wiederherstellen-';  // ausgepackte Sicherungen, bis sie gelten

// Die Ordner mit Dateien, unter ihrem Namen im zip.
const ORDNER = { drive: driveWurzel, anhaenge: anhangOrdner };

function ordnerVon(kern) {
  return path.join(kern.konfig.datenOrdner, 'sicherungen');
}

function kaputt(grund) {
  return fehler(422, `Sicherung abgelehnt: ${grund}${/[.!?]$/.test(grund) ? '' : '.'}`);
}

// ---- zip schreiben ----

function dosZeit(zeit) {
  return {
    zeit: (zeit.getHours() << 11) | (zeit.getMinutes() << 5) | Math.floor(zeit.getSeconds() / 2),
    datum: (Math.max(zeit.getFullYear(), 1980) - 1980 << 9) | ((zeit.getMonth() + 1) << 5) | zeit.getDate(),
  };
}

// Das zip64-Zusatzfeld mit den Werten, die in ihr 32-Bit-Feld nicht passen.
function zip64Feld(werte) {
  const b = Buffer.alloc(4 + 8 * werte.length);
  b.writeUInt16LE(0x0001, 0);
  b.writeUInt16LE(8 * werte.length, 2);
  werte.forEach((w, i) => b.writeBigUInt64LE(BigInt(w), 4 + 8 * i));
  return b;
}

// Der Kopf vor den Daten eines Eintrags. Ist eine Datei 4 GiB groß oder größer, stehen ihre Größen
// im zip64-Feld; damit es beim Nachtragen dieselbe Länge hat, entscheidet das die Größe vorher.
function lokalerKopf(e) {
  const name = Buffer.from(e.name, 'utf8');
  const extra = e.zip64 ? zip64Feld([e.usize, e.csize]) : Buffer.alloc(0);
  const k = Buffer.alloc(30);
  k.writeUInt32LE(0x04034b50, 0);
  k.writeUInt16LE(e.zip64 ? 45 : 20, 4);
  k.writeUInt16LE(0x0800, 6);  // UTF-8-Namen
  k.writeUInt16LE(e.methode, 8);
  k.writeUInt16LE(e.dos.zeit, 10);
  k.writeUInt16LE(e.dos.datum, 12);
  k.writeUInt32LE(e.crc, 14);
  k.writeUInt32LE(e.zip64 ? VOLL : e.csize, 18);
  k.writeUInt32LE(e.zip64 ? VOLL : e.usize, 22);
  k.writeUInt16LE(name.length, 26);
  k.writeUInt16LE(extra.length, 28);
  return Buffer.concat([k, name, extra]);
}

function zentralerKopf(e) {
  const name = Buffer.from(e.name, 'utf8');
  const gross = [e.usize, e.csize, e.stelle].map((w) => w >= VOLL);
  const extra = gross.some(Boolean) ? zip64Feld([e.usize, e.csize, e.stelle].filter((_, i) => gross[i])) : Buffer.alloc(0);
  const k = Buffer.alloc(46);
  k.writeUInt32LE(0x02014b50, 0);
  k.writeUInt16LE((3 << 8) | 45, 4);  // Unix: die Art des Eintrags steht in den Attributen
  k.writeUInt16LE(extra.length ? 45 : 20, 6);
  k.writeUInt16LE(0x0800, 8);
  k.writeUInt16LE(e.methode, 10);
  k.writeUInt16LE(e.dos.zeit, 12);
  k.writeUInt16LE(e.dos.datum, 14);
  k.writeUInt32LE(e.crc, 16);
  k.writeUInt32LE(gross[1] ? VOLL : e.csize, 20);
  k.writeUInt32LE(gross[0] ? VOLL : e.usize, 24);
  k.writeUInt16LE(name.length, 28);
  k.writeUInt16LE(extra.length, 30);
  k.writeUInt32LE(e.ordner ? ((0o40755 << 16) | 0x10) >>> 0 : (0o100644 << 16) >>> 0, 38);
  k.writeUInt32LE(gross[2] ? VOLL : e.stelle, 42);
  return Buffer.concat([k, name, extra]);
}

// Schreibt ein zip Eintrag für Eintrag in eine offene Datei, jedes Stück an seine Stelle und ganz
// (auch wenn das System einmal weniger schreibt); zip64, wo Größen oder Stellen über 4 GiB gehen.
function zipSchreiber(datei) {
  const eintraege = [];
  let stelle = 0;

  async function schreibe(puffer, wo = stelle) {
    for (let ab = 0; ab < puffer.length;) {
      const { bytesWritten } = await datei.write(puffer, ab, puffer.length - ab, wo + ab);
      if (!(bytesWritten > 0)) throw Object.assign(new Error('ENOSPC: die Platte nimmt nichts mehr an'), { code: 'ENOSPC' });
      ab += bytesWritten;
    }
    if (wo === stelle) stelle += puffer.length;
  }

  async function neuerEintrag(e, daten) {
    e.stelle = stelle;
    e.dos = dosZeit(e.zeit || new Date());
    await schreibe(lokalerKopf(e));
    if (daten) await schreibe(daten);
    eintraege.push(e);
  }

  return {
    ordner: (name) => neuerEintrag({ name, methode: 0, crc: 0, csize: 0, usize: 0, ordner: true }),
    async inhalt(name, daten) {
      const gepackt = await promisify(zlib.deflateRaw)(daten);
      await neuerEintrag({ name, methode: 8, crc: zlib.crc32(daten), csize: gepackt.length, usize: daten.length, zip64: daten.length >= VOLL || gepackt.length >= VOLL }, gepackt);
    },
    // Eine Datei, unverändert (meist ist sie schon gepackt); Prüfsumme und Länge kommen nach dem
    // Lesen in den Kopf, so gilt auch eine Datei, die gerade kürzer wurde.
    async datei(name, pfad) {
      const quelle = await fs.promises.open(pfad, 'r');
      try {
        const info = await quelle.stat();
        const e = { name, methode: 0, crc: 0, csize: info.size, usize: info.size, zip64: info.size >= VOLL, zeit: info.mtime };
        await neuerEintrag(e);
        const puffer = Buffer.alloc(Math.min(STUECK, Math.max(1, info.size)));
        let laenge = 0;
        while (laenge < info.size) {
          const { bytesRead } = await quelle.read(puffer, 0, Math.min(puffer.length, info.size - laenge), laenge);
          if (bytesRead === 0) break;
          const stueck = puffer.subarray(0, bytesRead);
          e.crc = zlib.crc32(stueck, e.crc);
          await schreibe(stueck);
          laenge += bytesRead;
        }
        e.csize = laenge;
        e.usize = laenge;
        await schreibe(lokalerKopf(e), e.stelle);
      } finally {
        await quelle.close();
      }
    },
    async schliesse() {
      const zentral = Buffer.concat(eintraege.map(zentralerKopf));
      const start = stelle;
      await schreibe(zentral);
      const n = eintraege.length;
      const gross = n >= 0xFFFF || start >= VOLL || zentral.length >= VOLL;
      if (gross) {
        const z = Buffer.alloc(56 + 20);
        z.writeUInt32LE(0x06064b50, 0);
        z.writeBigUInt64LE(44n, 4);
        z.writeUInt16LE((3 << 8) | 45, 12);
        z.writeUInt16LE(45, 14);
        z.writeBigUInt64LE(BigInt(n), 24);
        z.writeBigUInt64LE(BigInt(n), 32);
        z.writeBigUInt64LE(BigInt(zentral.length), 40);
        z.writeBigUInt64LE(BigInt(start), 48);
        z.writeUInt32LE(0x07064b50, 56);
        z.writeBigUInt64LE(BigInt(stelle), 64);
        z.writeUInt32LE(1, 72);
        await schreibe(z);
      }
      const ende = Buffer.alloc(22);
      ende.writeUInt32LE(0x06054b50, 0);
      ende.writeUInt16LE(gross ? 0xFFFF : n, 8);
      ende.writeUInt16LE(gross ? 0xFFFF : n, 10);
      ende.writeUInt32LE(gross ? VOLL : zentral.length, 12);
      ende.writeUInt32LE(gross ? VOLL : start, 16);
      await schreibe(ende);
    },
  };
}

// ---- zip lesen ----

const UTF8 = new TextDecoder('utf-8', { fatal: true });

async function lies(datei, stelle, laenge) {
  const puffer = Buffer.alloc(laenge);
  let n = 0;
  while (n < laenge) {
    const { bytesRead } = await datei.read(puffer, n, laenge - n, stelle + n);
    if (bytesRead === 0) throw kaputt('sie ist abgeschnitten.');
    n += bytesRead;
  }
  return puffer;
}

// Die Werte des zip64-Felds für die Felder, die in ihrem 32-Bit-Feld voll sind.
function zip64Werte(extra, voll) {
  for (let i = 0; i + 4 <= extra.length;) {
    const id = extra.readUInt16LE(i);
    const laenge = extra.readUInt16LE(i + 2);
    if (id === 0x0001) {
      let j = i + 4;
      return voll.map((v) => {
        if (v < VOLL) return v;
        if (j + 8 > i + 4 + laenge || j + 8 > extra.length) throw kaputt('ein zip64-Feld ist zu kurz.');
        const w = Number(extra.readBigUInt64LE(j));
        j += 8;
        return w;
      });
    }
    i += 4 + laenge;
  }
  if (voll.some((v) => v >= VOLL)) throw kaputt('ein zip64-Feld fehlt.');
  return voll;
}

// Was ein Eintrag sein darf: daten.json, oder ein Ordner oder eine gewöhnliche Datei unter einem der
// Ordner; kein Link, kein Pfad hinaus, nichts Verschlüsseltes. Ein Fehlertext oder null.
function eintragFehler(e) {
  if (e.flags & 0x1) return 'ist verschlüsselt';
  if (e.methode !== 0 && e.methode !== 8) return 'ist mit einem unbekannten Verfahren gepackt';
  const art = (e.extern >>> 16) & 0o170000;
  if ((e.erzeugt >> 8) === 3 && art !== 0 && art !== 0o100000 && art !== 0o040000) return 'ist ein Link oder keine gewöhnliche Datei';
  if (e.name === INHALT) return null;
  const teile = e.name.split('/');
  if (!Object.hasOwn(ORDNER, teile[0])) return 'gehört nicht in eine Sicherung';
  const rest = teile.slice(1, e.ordner ? -1 : undefined);
  if ((art === 0o040000) !== e.ordner && art !== 0) return 'ist zugleich Ordner und Datei';
  if (!e.ordner && rest.length === 0) return 'hat keinen Namen';
  if (rest.some((t) => t === '') || relativerPfadFehler(rest.join('/'))) return 'führt aus seinem Ordner hinaus';
  if (process.platform === 'win32' && rest.some((t) => t.includes(':'))) return 'hat einen Namen, den Windows nicht kennt';
  if (teile[0] === 'anhaenge' && rest.length > 1) return 'liegt nicht direkt im Ordner der Anhänge';
  if (e.ordner && e.usize !== 0) return 'ist ein Ordner mit Inhalt';
  return null;
}

// Unter diesem Schlüssel ist ein Name im Dateisystem eindeutig (Windows unterscheidet keine Groß- und
// Kleinschreibung); ein Ordner ohne seinen Schrägstrich am Ende.
function namensSchluessel(name) {
  const ohne = name.replace(/\/$/, '');
  return process.platform === 'win32' ? ohne.toLowerCase() : ohne;
}

// Das Inhaltsverzeichnis eines zip, geprüft: Einträge mit der Stelle ihrer Daten, ohne Überlappung.
async function verzeichnis(datei) {
  const { size: groesse } = await datei.stat();
  const hinten = await lies(datei, Math.max(0, groesse - 22 - 0xFFFF), Math.min(groesse, 22 + 0xFFFF));
  let ende = -1;
  for (let i = hinten.length - 22; i >= 0; i--) {
    if (hinten.readUInt32LE(i) === 0x06054b50 && i + 22 + hinten.readUInt16LE(i + 20) === hinten.length) {
      ende = i;
      break;
    }
  }
  if (ende < 0) throw kaputt('sie ist kein zip.');
  let anzahl = hinten.readUInt16LE(ende + 10);
  let laenge = hinten.readUInt32LE(ende + 12);
  let start = hinten.readUInt32LE(ende + 16);
  if (anzahl === 0xFFFF || laenge === VOLL || start === VOLL) {
    const stelleEnde = groesse - hinten.length + ende;
    if (stelleEnde < 20) throw kaputt('sie ist kein zip.');
    const zeiger = await lies(datei, stelleEnde - 20, 20);
    if (zeiger.readUInt32LE(0) !== 0x07064b50) throw kaputt('sie ist kein zip.');
    const z = await lies(datei, Number(zeiger.readBigUInt64LE(8)), 56);
    if (z.readUInt32LE(0) !== 0x06064b50) throw kaputt('sie ist kein zip.');
    [anzahl, laenge, start] = [Number(z.readBigUInt64LE(32)), Number(z.readBigUInt64LE(40)), Number(z.readBigUInt64LE(48))];
  }
  if (anzahl > MAX_EINTRAEGE || laenge > MAX_VERZEICHNIS || start + laenge > groesse) throw kaputt('ihr Inhaltsverzeichnis ist zu groß oder beschädigt.');
  const v = await lies(datei, start, laenge);
  const eintraege = [];
  const namen = new Set();
  for (let i = 0, n = 0; n < anzahl; n++) {
    if (i + 46 > v.length || v.readUInt32LE(i) !== 0x02014b50) throw kaputt('ihr Inhaltsverzeichnis ist beschädigt.');
    const nl = v.readUInt16LE(i + 28);
    const el = v.readUInt16LE(i + 30);
    const kl = v.readUInt16LE(i + 32);
    if (i + 46 + nl + el + kl > v.length) throw kaputt('ihr Inhaltsverzeichnis ist beschädigt.');
    let name;
    try {
      name = UTF8.decode(v.subarray(i + 46, i + 46 + nl));
    } catch (_) {
      throw kaputt('ein Name ist kein gültiges UTF-8.');
    }
    const [usize, csize, stelle] = zip64Werte(v.subarray(i + 46 + nl, i + 46 + nl + el),
      [v.readUInt32LE(i + 24), v.readUInt32LE(i + 20), v.readUInt32LE(i + 42)]);
    const e = {
      name, erzeugt: v.readUInt16LE(i + 4), flags: v.readUInt16LE(i + 8), methode: v.readUInt16LE(i + 10),
      crc: v.readUInt32LE(i + 16), csize, usize, extern: v.readUInt32LE(i + 38), stelle, ordner: name.endsWith('/'),
    };
    const f = eintragFehler(e);
    if (f) throw kaputt(`„${name}“ ${f}.`);
    const schluessel = namensSchluessel(name);
    if (namen.has(schluessel)) throw kaputt(`„${name}“ steht zweimal darin.`);
    namen.add(schluessel);
    if (e.methode === 0 && e.csize !== e.usize) throw kaputt(`„${name}“ ist beschädigt.`);
    eintraege.push(e);
    i += 46 + nl + el + kl;
  }
  // Kein Eintrag liegt unter einer Datei: "drive/a" und "drive/a/b" gehen nicht beide auszupacken.
  const dateien = new Set(eintraege.filter((e) => !e.ordner).map((e) => namensSchluessel(e.name)));
  for (const e of eintraege) {
    const teile = e.name.replace(/\/$/, '').split('/');
    for (let n = 1; n < teile.length; n++) {
      const oben = teile.slice(0, n).join('/');
      if (dateien.has(namensSchluessel(oben))) throw kaputt(`„${oben}“ ist zugleich Ordner und Datei.`);
    }
  }
  // Die Daten jedes Eintrags liegen hinter seinem Kopf und vor dem nächsten: zwei Einträge, die
  // dieselben Bytes nennen, machen aus einem kleinen zip ein riesiges.
  const geordnet = [...eintraege].sort((a, b) => a.stelle - b.stelle);
  for (const [j, e] of geordnet.entries()) {
    const kopf = await lies(datei, e.stelle, 30);
    if (kopf.readUInt32LE(0) !== 0x04034b50) throw kaputt(`„${e.name}“ ist beschädigt.`);
    const nl = kopf.readUInt16LE(26);
    const name = await lies(datei, e.stelle + 30, nl);
    if (!name.equals(Buffer.from(e.name, 'utf8'))) throw kaputt(`„${e.name}“ ist beschädigt.`);
    e.daten = e.stelle + 30 + nl + kopf.readUInt16LE(28);
    const grenze = j + 1 < geordnet.length ? geordnet[j + 1].stelle : start;
    if (e.daten + e.csize > grenze) throw kaputt(`„${e.name}“ überlappt andere Einträge.`);
  }
  return eintraege;
}

// Packt einen Eintrag in ein Ziel (einen Strom) aus; nie mehr Bytes, als er angibt, sonst bricht
// es ab: so bleibt auch ein zip, das beim Auspacken riesig würde, in seinen angegebenen Grenzen.
async function packeAus(pfad, e, ziel) {
  const quelle = e.csize === 0 ? Readable.from([]) : fs.createReadStream(pfad, { start: e.daten, end: e.daten + e.csize - 1, highWaterMark: STUECK });
  let laenge = 0;
  let crc = 0;
  const zaehler = new Transform({
    transform(stueck, _, weiter) {
      laenge += stueck.length;
      if (laenge > e.usize) return weiter(kaputt(`„${e.name}“ ist größer, als es angibt.`));
      crc = zlib.crc32(stueck, crc);
      return weiter(null, stueck);
    },
  });
  try {
    await pipeline(...[quelle, e.methode === 8 ? zlib.createInflateRaw() : null, zaehler, ziel].filter(Boolean));
  } catch (err) {
    if (err.status || istPlatteVoll(err)) throw err;
    throw kaputt(`„${e.name}“ ist beschädigt.`);
  }
  if (laenge !== e.usize || crc !== e.crc) throw kaputt(`„${e.name}“ ist beschädigt.`);
}

async function liesInhalt(pfad, e) {
  if (e.usize > MAX_DATEN) throw kaputt(`„${e.name}“ ist zu groß.`);
  const teile = [];
  await packeAus(pfad, e, new Writable({ write(stueck, _, weiter) { teile.push(stueck); weiter(); } }));
  let daten;
  try {
    daten = JSON.parse(UTF8.decode(Buffer.concat(teile)));
  } catch (_) {
    throw kaputt(`„${e.name}“ ist kein gültiges JSON.`);
  }
  if (!istObjekt(daten)) throw kaputt(`„${e.name}“ ist kein JSON-Objekt.`);
  return daten;
}

// Prüft daten.json mit denselben Regeln, nach denen der Server ändert, jeden Eintrag jedes Teils;
// wirft beim ersten Fehler und nennt seinen Ort.
function pruefeDaten(daten) {
  if (daten.format !== 1 && daten.format !== FORMAT) throw kaputt(`unbekanntes Format ${JSON.stringify(daten.format)}.`);
  if (!istObjekt(daten.abschnitte)) throw kaputt('die Datenabschnitte fehlen.');
  const teile = daten.format === 1 ? [] : ['anmeldedaten', 'freigaben', 'sicherheit', 'terminalBefehle'];
  for (const t of [...ABSCHNITTE, ...teile]) {
    const wert = ABSCHNITTE.includes(t) ? daten.abschnitte[t] : daten[t];
    if (wert === undefined) throw kaputt(`„${t}“ fehlt.`);
    try {
      if (ABSCHNITTE.includes(t)) pruefeAbschnitt(t, wert);
      else {
        pruefeTexte(wert, t);
        if (t === 'anmeldedaten') {
          const f = anmeldedaten.pruefeSicherung(wert);
          if (f) throw fehler(422, `„anmeldedaten“ ${f}.`);
        } else if (t === 'freigaben') teilen.pruefeSicherung(wert);
        else if (t === 'sicherheit') sicherheit.pruefeSicherung(wert);
        else terminalBefehle.pruefeSicherung(wert);
      }
    } catch (e) {
      if (!e.status) throw e;
      throw kaputt(e.message.includes(t) ? e.message : `„${t}“: ${e.message}`);
    }
  }
}

// ---- Sicherungen ----

function zweistellig(n) {
  return String(n).padStart(2, '0');
}

function freierName(ordner, t = new Date()) {
  const stamm = `sicherung-${t.getFullYear()}${zweistellig(t.getMonth() + 1)}${zweistellig(t.getDate())}-` +
    `${zweistellig(t.getHours())}${zweistellig(t.getMinutes())}${zweistellig(t.getSeconds())}`;
  let name = `${stamm}.zip`;
  for (let i = 2; fs.existsSync(path.join(ordner, name)); i++) name = `${stamm}-${i}.zip`;
  return name;
}

// daten.json aus dem Store, in einem Zug: die Abschnitte als ihr fertiger Text.
function datenText(kern) {
  const d = kern.store.daten;
  const stuecke = [`{"format":${FORMAT},"abschnitte":{`];
  ABSCHNITTE.forEach((a, i) => stuecke.push(`${i ? ',' : ''}${JSON.stringify(a)}:`, kern.store.leseText(a)));
  stuecke.push(`},"anmeldedaten":${JSON.stringify(d.anmeldedaten)},"freigaben":${JSON.stringify(teilen.fuerSicherung(kern))},` +
    `"sicherheit":${JSON.stringify(d.sicherheit)},"terminalBefehle":${JSON.stringify(d.terminalBefehle)}}`);
  return Buffer.concat(stuecke.map((s) => (typeof s === 'string' ? Buffer.from(s, 'utf8') : s)));
}

// Ordner und gewöhnliche Dateien unter einem Ordner, sortiert; Links werden nicht verfolgt.
async function* baum(ordner, praefix) {
  let eintraege;
  try {
    eintraege = await fs.promises.readdir(ordner, { withFileTypes: true });
  } catch (e) {
    if (e.code === 'ENOENT') return;
    throw e;
  }
  eintraege.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const e of eintraege) {
    const pfad = path.join(ordner, e.name);
    if (e.isDirectory()) {
      yield { name: `${praefix}${e.name}/`, ordner: true };
      yield* baum(pfad, `${praefix}${e.name}/`);
    } else if (e.isFile()) {
      yield { name: `${praefix}${e.name}`, pfad };
    }
  }
}

async function fsyncOrdner(ordner) {
  if (process.platform === 'win32') return;  // Windows kann Ordner nicht fsyncen; dort genügt das rename
  let h;
  try {
    h = await fs.promises.open(ordner, 'r');
    await h.sync();
  } catch (_) {
    // wie unter Windows
  } finally {
    if (h) await h.close();
  }
}

async function sichere(kern) {
  const ordner = ordnerVon(kern);
  fs.mkdirSync(ordner, { recursive: true, mode: 0o700 });
  const inhalt = datenText(kern);  // der Stand dieses Augenblicks, bevor etwas anderes drankommt
  const name = freierName(ordner);
  const temp = path.join(ordner, `.${name}.${crypto.randomBytes(4).toString('hex')}.tmp`);
  const datei = await fs.promises.open(temp, 'wx', 0o600);
  try {
    try {
      const zip = zipSchreiber(datei);
      await zip.inhalt(INHALT, inhalt);
      for (const [praefix, wurzel] of Object.entries(ORDNER)) {
        await zip.ordner(`${praefix}/`);
        for await (const e of baum(wurzel(kern), `${praefix}/`)) {
          if (e.ordner) await zip.ordner(e.name);
          else await zip.datei(e.name, e.pfad);
        }
      }
      await zip.schliesse();
      await datei.sync();
    } finally {
      await datei.close();
    }
    await fs.promises.rename(temp, path.join(ordner, name));
  } catch (e) {
    await fs.promises.rm(temp, { force: true });
    throw e;
  }
  await fsyncOrdner(ordner);
  return name;
}

function liste(kern) {
  const ordner = ordnerVon(kern);
  let namen = [];
  try {
    namen = fs.readdirSync(ordner).filter((n) => NAME.test(n));
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
  }
  const eintraege = [];
  for (const name of namen) {
    try {
      const info = fs.statSync(path.join(ordner, name));
      if (info.isFile()) eintraege.push({ name, zeit: info.mtime.toISOString(), groesse: info.size });
    } catch (e) {
      // inzwischen gelöscht
    }
  }
  eintraege.sort((a, b) => (a.name < b.name ? 1 : a.name > b.name ? -1 : 0));
  return { ordner, liste: eintraege };
}

// Was das System an einem Pfad ablehnt, den die Prüfung durchließ: zu lang, oder ein Name, der
// anders geschrieben schon als Ordner oder Datei dasteht (ein System ohne Groß- und Kleinschreibung).
function pfadFehler(err, e) {
  if (err.code === 'ENAMETOOLONG') return kaputt(`„${e.name}“ hat einen Pfad, der für dieses System zu lang ist.`);
  if (['EEXIST', 'ENOTDIR', 'EISDIR'].includes(err.code)) return kaputt(`„${e.name}“ ist zugleich Ordner und Datei.`);
  return err;
}

function oeffneNeu(ziel) {
  return new Promise((offen, abgelehnt) => {
    const aus = fs.createWriteStream(ziel, { flags: 'wx', mode: 0o600 });
    aus.once('open', () => offen(aus));
    aus.once('error', abgelehnt);
  });
}

// Packt die Dateien einer Sicherung in einen Ordner neben dem Drive aus, je Ordner ein Unterordner.
async function packeDateienAus(pfad, eintraege, zwischen) {
  for (const name of Object.keys(ORDNER)) fs.mkdirSync(path.join(zwischen, name), { recursive: true });
  for (const e of eintraege) {
    if (e.name === INHALT) continue;
    const ziel = path.join(zwischen, ...e.name.split('/').filter(Boolean));
    let aus;
    try {
      fs.mkdirSync(e.ordner ? ziel : path.dirname(ziel), { recursive: true });
      if (!e.ordner) aus = await oeffneNeu(ziel);
    } catch (err) {
      throw pfadFehler(err, e);
    }
    if (aus) await packeAus(pfad, e, aus);
  }
}

// Tauscht die Ordner gegen die ausgepackten; die bisherigen landen im Zwischenordner. Gibt zurück,
// wie es sich rückgängig machen lässt.
function tausche(kern, zwischen) {
  const getauscht = [];
  const zurueck = () => {
    for (const g of getauscht.reverse()) {
      fs.renameSync(g.ort, g.neu);
      if (fs.existsSync(g.alt)) fs.renameSync(g.alt, g.ort);
    }
  };
  try {
    for (const [name, wurzel] of Object.entries(ORDNER)) {
      const g = { ort: wurzel(kern), neu: path.join(zwischen, name), alt: path.join(zwischen, `alt-${name}`) };
      if (fs.existsSync(g.ort)) fs.renameSync(g.ort, g.alt);
      try {
        fs.renameSync(g.neu, g.ort);
      } catch (e) {
        if (fs.existsSync(g.alt)) fs.renameSync(g.alt, g.ort);
        throw e;
      }
      getauscht.push(g);
    }
  } catch (e) {
    zurueck();
    throw e;
  }
  return zurueck;
}

function freierPlatz(ordner) {
  try {
    const s = fs.statfsSync(ordner);
    return s.bavail * s.bsize;
  } catch (_) {
    return Infinity;
  }
}

async function stelleWiederHer(kern, schreibsperre, name, sitzungId) {
  // Nur Namen, die der Server selbst vergibt: kein Pfad führt aus dem Ordner hinaus.
  if (!NAME.test(name)) throw fehler(400, 'Unbekannte Sicherung.');
  const pfad = path.join(ordnerVon(kern), name);
  let datei;
  try {
    datei = await fs.promises.open(pfad, 'r');
  } catch (e) {
    throw fehler(404, 'Diese Sicherung gibt es nicht.');
  }
  let eintraege;
  try {
    eintraege = await verzeichnis(datei);
  } finally {
    await datei.close();
  }
  const inhalt = eintraege.find((e) => e.name === INHALT);
  if (!inhalt) throw kaputt(`„${INHALT}“ fehlt.`);
  const daten = await liesInhalt(pfad, inhalt);
  pruefeDaten(daten);
  const mitDateien = daten.format === FORMAT;
  if (!mitDateien && eintraege.length > 1) throw kaputt('eine Sicherung dieses Formats hat keine Dateien.');
  if (mitDateien && !Object.keys(ORDNER).every((o) => eintraege.some((e) => e.name === `${o}/`))) throw kaputt('ein Ordner fehlt.');
  if (mitDateien) {
    const f = await anmeldedaten.pruefeWiederherstellung(kern, daten.anmeldedaten);
    if (f) throw kaputt(f);
  }

  // Alles ausgepackt und geprüft, bevor etwas ersetzt wird.
  const zwischen = path.join(kern.konfig.datenOrdner, `${ZWISCHEN}${crypto.randomBytes(6).toString('hex')}`);
  try {
    let freigaben = null;
    if (mitDateien) {
      const noetig = eintraege.reduce((n, e) => n + e.usize, 0);
      if (noetig > freierPlatz(kern.konfig.datenOrdner)) throw fehler(507, PLATTE_VOLL);
      await packeDateienAus(pfad, eintraege, zwischen);
      freigaben = teilen.nachWiederherstellung(daten.freigaben, path.join(zwischen, 'drive'));
    }
    // Ab hier ändert keine Anfrage mehr etwas, bis der neue Stand gilt: was 200 bekam, steht dann in
    // der Sicherung des Stands davor oder kam erst danach.
    await schreibsperre.sperre();
    let vorher;
    try {
      vorher = await sichere(kern);
      const zurueck = mitDateien ? tausche(kern, zwischen) : () => {};
      let gleicherSchluessel = true;
      try {
        kern.store.aendere((d) => {
          for (const a of ABSCHNITTE) d.abschnitte[a] = daten.abschnitte[a];
          if (!mitDateien) return;
          const a = anmeldedaten.fuerWiederherstellung(kern, daten.anmeldedaten);
          gleicherSchluessel = a.gleicherSchluessel;
          d.anmeldedaten = a.teil;
          d.freigaben = freigaben;
          d.sicherheit = daten.sicherheit;
          d.terminalBefehle = daten.terminalBefehle;
        });
      } catch (e) {
        zurueck();
        throw e;
      }
      if (!gleicherSchluessel) kern.tresor.vergissSchluessel();
    } finally {
      schreibsperre.gibFrei();
    }
    // Das Zurückspielen ist die eigene Änderung dieser Anmeldung: ihr Client meldet sie nicht als fremd.
    for (const a of ABSCHNITTE) kern.ereignisse.aenderung(a, 'ich', sitzungId);
    return vorher;
  } finally {
    await fs.promises.rm(zwischen, { recursive: true, force: true }).catch((e) => console.error(`${zwischen} nicht gelöscht: ${e.message}`));
  }
}

// Eine Sicherung oder ein Zurückspielen nach dem anderen.
let reihe = Promise.resolve();
function nacheinander(fn) {
  const lauf = reihe.then(fn);
  reihe = lauf.catch(() => {});
  return lauf;
}

function registriere(router, kern) {
  // Reste eines Zurückspielens, das abbrach, bevor es galt.
  for (const n of fs.readdirSync(kern.konfig.datenOrdner)) {
    if (n.startsWith(ZWISCHEN)) fs.promises.rm(path.join(kern.konfig.datenOrdner, n), { recursive: true, force: true }).catch(() => {});
  }
  // Sichern und Auflisten ändern keine Geheimnisse und Rechte, das darf auch ein Schlüssel (etwa ein
  // Skript, das nachts sichert); herunterladen lässt sich eine Sicherung über keinen Weg, so auch nicht
  // die noch verschlüsselten Anmeldedaten darin. Ein Sichern wartet, bis ein Zurückspielen fertig
  // ist, statt abgelehnt zu werden.
  router.route('GET', '/api/sicherungen', () => liste(kern), { tresor: true });
  router.route('POST', '/api/sichern', async () => ({ name: await nacheinander(() => sichere(kern)) }), { tresor: true, ohneSperre: true });
  // Ein Zurückspielen ersetzt Anmeldedaten, Links und Sicherheits-Schalter: das darf nur die Anmeldung.
  router.route('POST', '/api/wiederherstellen', async (a) => {
    const k = pruefeObjekt(a.koerper, { name: { typ: 'text', pflicht: true, max: 200 } });
    return { vorher: await nacheinander(() => stelleWiederHer(kern, router.schreibsperre, k.name, a.sitzung.id)) };
  }, { tresor: true, nurAnmeldung: true, ohneSperre: true });
}

module.exports = { registriere };
