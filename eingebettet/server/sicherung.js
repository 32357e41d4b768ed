'use strict';
// Sicherungen aller Daten als zip im Datenordner: anlegen, auflisten, zurückspielen. Das Zurückspielen
// sichert vorher den aktuellen Stand, damit sich auch ein Fehlgriff rückgängig machen lässt.
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { ABSCHNITTE, istObjekt, schreibeAtomar } = require('./store');

const INHALT = 'daten.json';
const NAME = /^sicherung-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.zip$/;
const MAX_ZIP = 512 * 1024 * 1024;

function ordnerVon(kern) {
  return path.join(kern.konfig.datenOrdner, 'sicherungen');
}

// Ein zip mit einer Datei (deflate), wie es jedes Entpackprogramm öffnet.
function baueZip(name, inhalt, zeit = new Date()) {
  const gepackt = zlib.deflateRawSync(inhalt);
  const crc = zlib.crc32(inhalt);
  const dosZeit = (zeit.getHours() << 11) | (zeit.getMinutes() << 5) | Math.floor(zeit.getSeconds() / 2);
  const dosDatum = ((zeit.getFullYear() - 1980) << 9) | ((zeit.getMonth() + 1) << 5) | zeit.getDate();
  const dateiname = Buffer.from(name, 'utf8');
  const lokal = Buffer.alloc(30);
  lokal.writeUInt32LE(0x04034b50, 0);
  lokal.writeUInt16LE(20, 4);
  lokal.writeUInt16LE(0x0800, 6); // UTF-8-Namen
  lokal.writeUInt16LE(8, 8);
  lokal.writeUInt16LE(dosZeit, 10);
  lokal.writeUInt16LE(dosDatum, 12);
  lokal.writeUInt32LE(crc, 14);
  lokal.writeUInt32LE(gepackt.length, 18);
  lokal.writeUInt32LE(inhalt.length, 22);
  lokal.writeUInt16LE(dateiname.length, 26);
  const zentral = Buffer.alloc(46);
  zentral.writeUInt32LE(0x02014b50, 0);
  zentral.writeUInt16LE(20, 4);
  zentral.writeUInt16LE(20, 6);
  lokal.copy(zentral, 8, 6, 30); // Flags bis Namenslänge stimmen überein
  const ende = Buffer.alloc(22);
  ende.writeUInt32LE(0x06054b50, 0);
  ende.writeUInt16LE(1, 8);
  ende.writeUInt16LE(1, 10);
  ende.writeUInt32LE(46 + dateiname.length, 12);
  ende.writeUInt32LE(30 + dateiname.length + gepackt.length, 16);
  return Buffer.concat([lokal, dateiname, gepackt, zentral, dateiname, ende]);
}

// Die eine Datei aus einem zip, das baueZip geschrieben hat; null, wenn es nicht passt.
function liesZip(zip, name) {
  if (zip.length < 30 || zip.readUInt32LE(0) !== 0x04034b50) return null;
  const methode = zip.readUInt16LE(8);
  const crc = zip.readUInt32LE(14);
  const groesse = zip.readUInt32LE(18);
  const namenslaenge = zip.readUInt16LE(26);
  const extra = zip.readUInt16LE(28);
  if (zip.subarray(30, 30 + namenslaenge).toString('utf8') !== name) return null;
  const start = 30 + namenslaenge + extra;
  if (start + groesse > zip.length) return null;
  const roh = zip.subarray(start, start + groesse);
  let inhalt;
  try {
    inhalt = methode === 8 ? zlib.inflateRawSync(roh, { maxOutputLength: MAX_ZIP }) : methode === 0 ? roh : null;
  } catch (e) {
    return null;
  }
  if (!inhalt || zlib.crc32(inhalt) !== crc) return null;
  return inhalt;
}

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

// Gesichert werden die Datenabschnitte; Passwort, 2FA und Anmeldungen bleiben draußen.
function sichere(kern) {
  const ordner = ordnerVon(kern);
  fs.mkdirSync(ordner, { recursive: true, mode: 0o700 });
  const name = freierName(ordner);
  const daten = { format: kern.store.daten.format, abschnitte: kern.store.daten.abschnitte };
  schreibeAtomar(path.join(ordner, name), baueZip(INHALT, Buffer.from(JSON.stringify(daten), 'utf8')));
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

function stelleWiederHer(kern, name) {
  // Nur Namen, die der Server selbst vergibt: kein Pfad führt aus dem Ordner hinaus.
  if (!NAME.test(name)) throw fehler(400, 'Unbekannte Sicherung.');
  const datei = path.join(ordnerVon(kern), name);
  let zip;
  try {
    zip = fs.readFileSync(datei);
  } catch (e) {
    throw fehler(404, 'Diese Sicherung gibt es nicht.');
  }
  const inhalt = liesZip(zip, INHALT);
  let daten = null;
  try {
    daten = inhalt ? JSON.parse(inhalt.toString('utf8')) : null;
  } catch (e) {
    daten = null;
  }
  if (!istObjekt(daten) || !istObjekt(daten.abschnitte) ||
      ABSCHNITTE.some((a) => daten.abschnitte[a] !== undefined && !istObjekt(daten.abschnitte[a]))) {
    throw fehler(422, 'Die Sicherung ist beschädigt und wurde nicht zurückgespielt.');
  }
  const vorher = sichere(kern);
  kern.store.aendere((kopie) => {
    for (const a of ABSCHNITTE) if (daten.abschnitte[a] !== undefined) kopie.abschnitte[a] = daten.abschnitte[a];
  });
  for (const a of ABSCHNITTE) kern.ereignisse.aenderung(a, 'ich', null);
  return vorher;
}

function registriere(router, kern) {
  router.route('GET', '/api/sicherungen', () => liste(kern), { tresor: true });
  router.route('POST', '/api/sichern', () => ({ name: sichere(kern) }), { tresor: true });
  router.route('POST', '/api/wiederherstellen', (a) => {
    const k = pruefeObjekt(a.koerper, { name: { typ: 'text', pflicht: true, max: 200 } });
    return { vorher: stelleWiederHer(kern, k.name) };
  }, { tresor: true });
}

module.exports = { registriere, baueZip, liesZip };
