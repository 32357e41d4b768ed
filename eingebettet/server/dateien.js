'use strict';
// Dateien des Servers: das Drive (Ordner "drive" im Datenordner) zum Auflisten und Laden, und die
// Anhänge des Eingangs (Ordner "anhaenge"), die der Client als rohe Bytes hochlädt.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { fehler, sendeJson, istPlatteVoll, PLATTE_VOLL } = require('./router');
const { relativerPfadFehler, pruefeObjekt } = require('./sicherheit');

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

// Wo nur "/" Pfade trennt, darf ein Name im Drive einen Rückstrich enthalten: so eine Datei lässt
// sich dann auch laden, umbenennen und löschen. Unter Windows trennt er Pfade und bleibt verboten.
function drivePfadFehler(text) {
  return relativerPfadFehler(path.sep === '/' ? String(text).replaceAll('\\', '_') : text);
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
  const f = drivePfadFehler(text);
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
// Upload hinterlässt keine halbe Datei. `ziel()` nennt das Ziel erst nach dem letzten Byte.
function nimmStrom(anfrage, temp, ziel, antwort) {
  const { req, res } = anfrage;
  const laenge = Number(req.headers['content-length'] || 0);
  if (laenge > MAX_ANHANG) throw fehler(413, 'Die Datei ist zu groß (höchstens 512 MiB).');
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
      if (geschrieben > MAX_ANHANG) scheitere(fehler(413, 'Die Datei ist zu groß (höchstens 512 MiB).'));
    });
    req.on('aborted', () => scheitere(fehler(400, 'Upload abgebrochen.')));
    req.on('error', scheitere);
    const nichtSpeicherbar = (e) => (istPlatteVoll(e) ? fehler(507, PLATTE_VOLL) : fehler(500, `Datei nicht speicherbar: ${e.message}`));
    aus.on('error', (e) => scheitere(nichtSpeicherbar(e)));
    aus.on('finish', () => {
      if (vorbei) return;
      vorbei = true;
      let endziel;
      try {
        anfrage.darfSchreiben();  // wurde währenddessen eine Sicherung zurückgespielt, gilt der Upload nicht
        endziel = ziel();
        fs.renameSync(temp, endziel);
      } catch (e) {
        fs.rm(temp, { force: true }, () => {});
        abgelehnt(e.status ? e : nichtSpeicherbar(e));
        return;
      }
      sendeJson(res, 200, antwort(endziel, geschrieben));
      fertig();
    });
    req.pipe(aus);
  });
}

function nimmAnhang(kern, anfrage) {
  const roherName = anfrage.query.get('name');
  if (roherName === null || roherName === '') throw fehler(400, 'Der Dateiname fehlt (?name=).');
  const ordner = anhangOrdner(kern);
  fs.mkdirSync(ordner, { recursive: true });
  const gespeichert = `datei-${crypto.randomBytes(3).toString('hex')}-${sichererName(roherName)}`;
  const temp = path.join(ordner, `.${gespeichert}.${process.pid}.tmp`);
  return nimmStrom(anfrage, temp, () => path.join(ordner, gespeichert),
    (_, groesse) => ({ pfad: `anhaenge/${gespeichert}`, groesse }));
}

// ---- Ändern im Drive ----

function teilePfad(relativ) {
  const text = typeof relativ === 'string' ? relativ : '';
  const f = drivePfadFehler(text);
  if (f) throw fehler(400, `Pfad ${f}.`);
  const teile = text.split('/').filter((t) => t !== '');
  if (teile.length === 0) throw fehler(400, 'Pfad fehlt.');
  return teile;
}

// Ein neuer Eintrag im Drive: der Elternordner muss bestehen (und im Drive liegen), der Name ist
// ein einziger sicherer Pfadteil, und es gibt ihn noch nicht.
function neuImDrive(kern, relativ) {
  const teile = teilePfad(relativ);
  const name = teile.pop();
  if (sichererName(name) !== name) throw fehler(400, `„${name}“ ist als Name nicht erlaubt.`);
  const eltern = imDrive(kern, teile.join('/'));
  if (!fs.statSync(eltern).isDirectory()) throw fehler(400, `„${teile.join('/')}“ ist kein Ordner.`);
  const ziel = path.join(eltern, name);
  if (fs.existsSync(ziel) || istLink(ziel)) throw fehler(409, `„${name}“ gibt es dort schon.`);
  return ziel;
}

function istLink(p) {
  try {
    return fs.lstatSync(p).isSymbolicLink();
  } catch (_) {
    return false;
  }
}

// Ein bestehender Eintrag, ohne ihm zu folgen: auch ein Link wird selbst umbenannt oder gelöscht.
function bestehendImDrive(kern, relativ) {
  const teile = teilePfad(relativ);
  const name = teile.pop();
  const eltern = imDrive(kern, teile.join('/'));
  const ziel = path.join(eltern, name);
  try {
    fs.lstatSync(ziel);
  } catch (_) {
    throw fehler(404, `„${relativ}“ gibt es im Drive nicht.`);
  }
  return ziel;
}

function legeOrdnerAn(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, { pfad: { typ: 'text', pflicht: true, max: 4096 } });
  fs.mkdirSync(neuImDrive(kern, k.pfad));
  return {};
}

function benenneUm(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, {
    von: { typ: 'text', pflicht: true, max: 4096 }, nach: { typ: 'text', pflicht: true, max: 4096 },
  });
  const von = bestehendImDrive(kern, k.von);
  if (k.von === k.nach) return {};
  const nach = neuImDrive(kern, k.nach);
  if (nach.startsWith(von + path.sep)) throw fehler(400, 'Ein Ordner kann nicht in sich selbst liegen.');
  fs.renameSync(von, nach);
  // Freigabe-Links ziehen mit; lässt sich das nicht speichern, gilt das Umbenennen auch nicht.
  try {
    if (kern.freigaben) kern.freigaben.umbenannt(teilePfad(k.von).join('/'), teilePfad(k.nach).join('/'));
  } catch (e) {
    fs.renameSync(nach, von);
    throw e;
  }
  return {};
}

// Gelöschtes wandert in den Papierkorb neben dem Drive, nicht ins Nichts.
function loesche(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, { pfad: { typ: 'text', pflicht: true, max: 4096 }, ordner: { typ: 'bool' } });
  const ziel = bestehendImDrive(kern, k.pfad);
  const istOrdner = fs.lstatSync(ziel).isDirectory();
  if (k.ordner !== undefined && k.ordner !== istOrdner) {
    throw fehler(409, istOrdner ? `„${k.pfad}“ ist ein Ordner.` : `„${k.pfad}“ ist kein Ordner.`);
  }
  const korb = path.join(kern.konfig.datenOrdner, 'papierkorb');
  fs.mkdirSync(korb, { recursive: true });
  fs.renameSync(ziel, path.join(korb, `${Date.now()}-${crypto.randomBytes(3).toString('hex')}-${path.basename(ziel)}`));
  return {};
}

// Der erste freie Name im Ordner: "name", dann "name (2).ext", "name (3).ext" …
function freierName(ordner, name) {
  const punkt = name.lastIndexOf('.');
  const stamm = punkt > 0 ? name.slice(0, punkt) : name;
  const endung = punkt > 0 ? name.slice(punkt) : '';
  for (let n = 1; ; n++) {
    const kandidat = n === 1 ? name : `${stamm} (${n})${endung}`;
    if (!fs.existsSync(path.join(ordner, kandidat)) && !istLink(path.join(ordner, kandidat))) return kandidat;
  }
}

// Ein Upload legt seinen Zielordner selbst an ("Senden" nennt einen neuen Ordner als Ziel) und
// überschreibt nichts: eine Datei gleichen Namens bekommt "(2)" angehängt.
function ladeHoch(kern, anfrage) {
  const roherName = anfrage.query.get('name');
  if (roherName === null || roherName === '') throw fehler(400, 'Der Dateiname fehlt (?name=).');
  const relativ = anfrage.query.get('pfad') || '';
  const f = drivePfadFehler(relativ);
  if (f) throw fehler(400, `Pfad ${f}.`);
  const teile = relativ.split('/').filter((t) => t !== '');
  let ordner = imDrive(kern, '');
  for (let i = 0; i < teile.length; i++) {
    if (sichererName(teile[i]) !== teile[i]) throw fehler(400, `„${teile[i]}“ ist als Ordnername nicht erlaubt.`);
    const weiter = path.join(ordner, teile[i]);
    if (!fs.existsSync(weiter) && !istLink(weiter)) fs.mkdirSync(weiter);
    ordner = imDrive(kern, teile.slice(0, i + 1).join('/'));
    if (!fs.statSync(ordner).isDirectory()) throw fehler(400, `„${teile.slice(0, i + 1).join('/')}“ ist kein Ordner.`);
  }
  const name = sichererName(roherName);
  // Die halbe Datei liegt außerhalb des Drive, so zeigt keine Liste sie während des Uploads.
  const zwischen = path.join(kern.konfig.datenOrdner, 'hochladen');
  fs.mkdirSync(zwischen, { recursive: true });
  const temp = path.join(zwischen, `${crypto.randomBytes(8).toString('hex')}.tmp`);
  return nimmStrom(anfrage, temp, () => path.join(ordner, freierName(ordner, name)),
    (ziel, groesse) => ({ name: path.basename(ziel), groesse }));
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
  router.route('POST', '/api/dateien/ordner', (a) => legeOrdnerAn(kern, a));
  router.route('POST', '/api/dateien/umbenennen', (a) => benenneUm(kern, a));
  router.route('POST', '/api/dateien/loeschen', (a) => loesche(kern, a));
  router.route('POST', '/api/dateien/hochladen', (a) => ladeHoch(kern, a), { roh: true, strom: true });
  router.route('POST', '/api/anhang/roh', (a) => nimmAnhang(kern, a), { roh: true, strom: true });
  router.route('GET', '/anhaenge/', (a) => gibAnhang(kern, a), { roh: true, praefix: true });
}

module.exports = { registriere, sichererName, imDrive, sendeDateiStrom, driveWurzel, anhangOrdner };
