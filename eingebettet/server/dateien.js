'use strict';
// Dateien des Servers: das Drive (Ordner "drive" im Datenordner) zum Auflisten und Laden, und die
// Anhänge des Eingangs (Ordner "anhaenge"), die der Client als rohe Bytes hochlädt.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { fehler, sendeJson } = require('./router');
const { relativerPfadFehler } = require('./sicherheit');

const MAX_ANHANG = 512 * 1024 * 1024; // 512 MiB: Fotos und Videos im Original, aber kein volles Laufwerk
const MAX_NAME = 120; // Bytes des Originalnamens im gespeicherten Namen

// Ein Dateiname, der auf jedem System genau ein Pfadteil bleibt: Steuer- und Sonderzeichen werden "_",
// reine Punkt-Namen und Windows-Gerätenamen werden entschärft, die Länge wird begrenzt (UTF-8-sicher).
function sichererName(roh) {
  let name = String(roh || '').normalize('NFC').replace(/[\u0000-\u001f\u007f-\u009f<>:"/\\|?*]/g, '_');
  name = name.replace(/[. ]+$/, ''); // Windows streicht Punkte und Leerzeichen am Ende
  if (/^[. ]*$/.test(name)) name = 'datei';
  if (/^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])( *\.|$)/i.test(name)) name = `_${name}`;
  let bytes = Buffer.from(name, 'utf8');
  if (bytes.length > MAX_NAME) {
    const punkt = name.lastIndexOf('.');
    const endung = punkt > 0 && name.length - punkt <= 16 ? name.slice(punkt) : '';
    let stamm = endung ? name.slice(0, punkt) : name;
    while (Buffer.byteLength(stamm + endung, 'utf8') > MAX_NAME) stamm = [...stamm].slice(0, -1).join('');
    name = stamm + endung;
  }
  return name;
}

function driveWurzel(kern) {
  return path.join(kern.konfig.datenOrdner, 'drive');
}

function anhangOrdner(kern) {
  return path.join(kern.konfig.datenOrdner, 'anhaenge');
}

// Ein relativer Drive-Pfad als Datei- oder Ordnerpfad innerhalb der Wurzel. Der echte Pfad wird
// nachgeprüft, damit auch ein symbolischer Link nicht aus dem Drive herausführt.
function imDrive(kern, relativ) {
  const text = relativ === null ? '' : String(relativ);
  const f = relativerPfadFehler(text);
  if (f) throw fehler(400, `Pfad ${f}.`);
  const wurzel = driveWurzel(kern);
  fs.mkdirSync(wurzel, { recursive: true });
  const teile = text.split('/').filter((t) => t !== '');
  const ziel = path.join(wurzel, ...teile);
  let echt;
  try {
    echt = fs.realpathSync(ziel);
  } catch (e) {
    throw fehler(404, `„${text}“ gibt es im Drive nicht.`);
  }
  const echteWurzel = fs.realpathSync(wurzel);
  if (echt !== echteWurzel && !echt.startsWith(echteWurzel + path.sep)) throw fehler(403, 'Der Pfad führt aus dem Drive heraus.');
  return echt;
}

function liste(kern, anfrage) {
  const relativ = anfrage.query.get('pfad') || '';
  const ordner = imDrive(kern, relativ);
  if (!fs.statSync(ordner).isDirectory()) throw fehler(400, `„${relativ}“ ist kein Ordner.`);
  const eintraege = [];
  for (const e of fs.readdirSync(ordner, { withFileTypes: true })) {
    let info;
    try {
      info = fs.statSync(path.join(ordner, e.name));
    } catch (_) {
      continue; // verschwunden oder ein kaputter Link
    }
    const istOrdner = info.isDirectory();
    const eintrag = { name: e.name, ordner: istOrdner, geaendert: info.mtime.toISOString() };
    if (!istOrdner) eintrag.groesse = info.size;
    eintraege.push(eintrag);
  }
  // Ordner zuerst, dann nach Namen: so liest man es aus jedem Dateimanager.
  eintraege.sort((a, b) => (a.ordner === b.ordner ? a.name.localeCompare(b.name, 'de') : a.ordner ? -1 : 1));
  return { pfad: relativ, eintraege };
}

function sendeDateiStrom(anfrage, datei, name) {
  const info = fs.statSync(datei);
  if (!info.isFile()) throw fehler(400, 'Das ist keine Datei.');
  const { res, req } = anfrage;
  res.writeHead(200, {
    'Content-Type': 'application/octet-stream',
    'Content-Length': info.size,
    'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
    'Cache-Control': 'no-store',
  });
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const strom = fs.createReadStream(datei);
  strom.on('error', () => res.destroy());
  strom.pipe(res);
}

function lade(kern, anfrage) {
  const relativ = anfrage.query.get('pfad') || '';
  if (relativ === '') throw fehler(400, 'Pfad fehlt.');
  const datei = imDrive(kern, relativ);
  sendeDateiStrom(anfrage, datei, path.basename(datei));
}

// Der rohe Körper landet in einer Temp-Datei und wird erst vollständig umbenannt: ein abgebrochener
// Upload hinterlässt keinen halben Anhang.
function nimmAnhang(kern, anfrage) {
  const { req, res } = anfrage;
  const roherName = anfrage.query.get('name');
  if (roherName === null || roherName === '') throw fehler(400, 'Der Dateiname fehlt (?name=).');
  const laenge = Number(req.headers['content-length'] || 0);
  if (laenge > MAX_ANHANG) throw fehler(413, 'Der Anhang ist zu groß (höchstens 512 MiB).');
  const ordner = anhangOrdner(kern);
  fs.mkdirSync(ordner, { recursive: true });
  const gespeichert = `datei-${crypto.randomBytes(3).toString('hex')}-${sichererName(roherName)}`;
  const ziel = path.join(ordner, gespeichert);
  const temp = path.join(ordner, `.${gespeichert}.${process.pid}.tmp`);
  return new Promise((fertig, abgelehnt) => {
    const aus = fs.createWriteStream(temp, { flags: 'wx', mode: 0o600 });
    let geschrieben = 0;
    let vorbei = false;
    const scheitere = (e) => {
      if (vorbei) return;
      vorbei = true;
      aus.destroy();
      fs.rm(temp, { force: true }, () => {});
      if (!req.complete) req.resume();
      abgelehnt(e);
    };
    req.on('data', (stueck) => {
      geschrieben += stueck.length;
      if (geschrieben > MAX_ANHANG) scheitere(fehler(413, 'Der Anhang ist zu groß (höchstens 512 MiB).'));
    });
    req.on('aborted', () => scheitere(fehler(400, 'Upload abgebrochen.')));
    req.on('error', scheitere);
    aus.on('error', (e) => scheitere(fehler(500, `Anhang nicht speicherbar: ${e.message}`)));
    aus.on('finish', () => {
      if (vorbei) return;
      vorbei = true;
      try {
        fs.renameSync(temp, ziel);
      } catch (e) {
        fs.rm(temp, { force: true }, () => {});
        abgelehnt(fehler(500, `Anhang nicht speicherbar: ${e.message}`));
        return;
      }
      sendeJson(res, 200, { pfad: `anhaenge/${gespeichert}`, groesse: geschrieben });
      fertig();
    });
    req.pipe(aus);
  });
}

function gibAnhang(kern, anfrage) {
  let name;
  try {
    name = decodeURIComponent(anfrage.pfad.slice('/anhaenge/'.length));
  } catch (e) {
    throw fehler(400, 'Ungültiger Pfad.');
  }
  if (name === '' || name === '.' || name === '..' || /[/\\\0]/.test(name)) throw fehler(404, 'Nicht gefunden');
  // Der echte Pfad zählt: ein Link im Anhang-Ordner führt nicht zu Dateien außerhalb.
  let datei;
  let ordner;
  try {
    ordner = fs.realpathSync(anhangOrdner(kern));
    datei = fs.realpathSync(path.join(ordner, name));
  } catch (e) {
    throw fehler(404, 'Nicht gefunden');
  }
  if (!datei.startsWith(ordner + path.sep)) throw fehler(404, 'Nicht gefunden');
  sendeDateiStrom(anfrage, datei, name);
}

function registriere(router, kern) {
  router.route('GET', '/api/dateien', (a) => liste(kern, a));
  router.route('GET', '/api/dateien/laden', (a) => lade(kern, a), { roh: true });
  router.route('POST', '/api/anhang/roh', (a) => nimmAnhang(kern, a), { roh: true, strom: true });
  router.route('GET', '/anhaenge/', (a) => gibAnhang(kern, a), { roh: true, praefix: true });
}

module.exports = { registriere, sichererName, imDrive };
