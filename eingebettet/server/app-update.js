'use strict';
// Neue Versionen der Desktop-App: das neueste signierte Manifest, die Programmdatei dazu und ein
// "update"-Ereignis, sobald scripts/app-veroeffentlichen.js eine Version in den Ordner legt.
const fs = require('fs');
const path = require('path');
const { pipeline } = require('stream');
const { fehler, sendeJson } = require('./router');

const PRUEF_MS = 1000;
// Nur schlichte Dateinamen: kein Pfadtrenner, kein führender Punkt, nichts außerhalb des Ordners.
const DATEINAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$/;

function releaseOrdner(kern, umgebung = process.env) {
  return umgebung.TW_RELEASES ? path.resolve(umgebung.TW_RELEASES) : path.join(kern.konfig.datenOrdner, 'releases');
}

function liesManifest(ordner) {
  try {
    return fs.readFileSync(path.join(ordner, 'latest.json'));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// Öffnet eine Datei, die wirklich im Ordner liegt: Links aufgelöst wie im Drive, nur eine gewöhnliche
// Datei mit nur diesem einen Namen. Ein Link im Release-Ordner führt sonst zu allem, was der Server
// lesen kann (store.json); ein harter Link sieht dabei aus wie eine Datei des Ordners.
// Ergebnis: der Dateideskriptor oder null.
function oeffneImOrdner(ordner, name) {
  let echt;
  let echterOrdner;
  try {
    echterOrdner = fs.realpathSync(ordner);
    echt = fs.realpathSync(path.join(echterOrdner, name));
  } catch (e) {
    return null;
  }
  if (!echt.startsWith(echterOrdner + path.sep)) return null;
  let fd;
  try {
    // Kein Link mehr am Ende des echten Pfads: wer ihn zwischendurch tauscht, bekommt nichts.
    fd = fs.openSync(echt, fs.constants.O_RDONLY | (fs.constants.O_NOFOLLOW || 0));
  } catch (e) {
    return null;
  }
  const info = fs.fstatSync(fd);
  if (info.isFile() && info.nlink === 1) return fd;
  fs.closeSync(fd);
  return null;
}

function versionAus(bytes) {
  try {
    const m = JSON.parse(bytes.toString('utf8'));
    return m && typeof m.version === 'string' ? m.version : '';
  } catch (e) {
    return '';
  }
}

function registriere(router, kern) {
  const ordner = releaseOrdner(kern);

  // Die App fragt ohne Anmeldung: Manifest und Datei sind signiert, die App prüft beides.
  router.route('GET', '/api/app/neueste', (a) => {
    const bytes = liesManifest(ordner);
    if (!bytes) throw fehler(404, 'Keine Version veröffentlicht.');
    a.res.writeHead(200, {
      'Content-Type': 'application/json; charset=utf-8',
      'Content-Length': bytes.length,
      'Cache-Control': 'no-store',
    });
    a.res.end(a.req.method === 'HEAD' ? undefined : bytes);
  }, { oeffentlich: true, roh: true });

  router.route('GET', '/api/app/datei/', (a) => {
    const name = a.pfad.slice('/api/app/datei/'.length);
    const fd = DATEINAME.test(name) && name !== 'latest.json' ? oeffneImOrdner(ordner, name) : null;
    if (fd === null) {
      sendeJson(a.res, 404, { fehler: 'Nicht gefunden' });
      return;
    }
    const groesse = fs.fstatSync(fd).size;
    a.res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': groesse, 'Cache-Control': 'no-store' });
    if (a.req.method === 'HEAD' || groesse === 0) {
      fs.closeSync(fd);
      a.res.end();
      return;
    }
    // Genau die angekündigten Bytes aus der geöffneten Datei, auch wenn sie inzwischen wächst; ein
    // Abbruch des Clients schließt sie wieder.
    pipeline(fs.createReadStream(null, { fd, start: 0, end: groesse - 1 }), a.res, () => {});
  }, { oeffentlich: true, roh: true, praefix: true });

  // Das Skript ersetzt latest.json in einem Schritt; ein Blick je Sekunde genügt.
  let bekannt = versionAus(liesManifest(ordner) || Buffer.alloc(0));
  const beobachter = fs.watchFile(path.join(ordner, 'latest.json'), { interval: PRUEF_MS }, () => {
    let version = '';
    try {
      version = versionAus(liesManifest(ordner) || Buffer.alloc(0));
    } catch (e) {
      return;
    }
    if (!version || version === bekannt) return;
    bekannt = version;
    kern.ereignisse.sende('update', { version });
  });
  if (beobachter && beobachter.unref) beobachter.unref();
}

module.exports = { registriere, releaseOrdner, DATEINAME };
