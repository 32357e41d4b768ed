'use strict';
// Neue Versionen der Desktop-App: das neueste signierte Manifest, die Programmdatei dazu und ein
// "update"-Ereignis, sobald scripts/app-veroeffentlichen.js eine Version in den Ordner legt.
const fs = require('fs');
const path = require('path');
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
    const ziel = path.join(ordner, name);
    let info = null;
    if (DATEINAME.test(name) && name !== 'latest.json') {
      try { info = fs.statSync(ziel); } catch (e) { info = null; }
    }
    if (!info || !info.isFile()) {
      sendeJson(a.res, 404, { fehler: 'Nicht gefunden' });
      return;
    }
    a.res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': info.size, 'Cache-Control': 'no-store' });
    if (a.req.method === 'HEAD') {
      a.res.end();
      return;
    }
    fs.createReadStream(ziel).on('error', () => a.res.destroy()).pipe(a.res);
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
