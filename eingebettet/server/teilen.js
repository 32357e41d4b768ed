'use strict';
// Freigabe-Links: eine Datei oder ein Ordner des Drive für 1, 7 oder 30 Tage unter "/t/<token>",
// ohne Anmeldung, mit Ablaufdatum und Zähler. Zurückgezogene Links sind sofort tot.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { neueId } = require('./store');
const { imDrive, sendeDateiStrom } = require('./dateien');

const TAGE = [1, 7, 30];
const TAG_MS = 24 * 60 * 60 * 1000;

function liste(kern) {
  return Array.isArray(kern.store.daten.freigaben) ? kern.store.daten.freigaben : [];
}

function abgelaufen(f, t = Date.now()) {
  return !(Date.parse(f.bis) > t);
}

function ohneInterna(f) {
  return {
    id: f.id, token: f.token, name: f.name, pfad: f.pfad, ordner: f.ordner, bis: f.bis,
    downloads: f.downloads, abgelaufen: abgelaufen(f),
  };
}

function legeAn(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, {
    pfad: { typ: 'text', pflicht: true, max: 4096 },
    tage: { typ: 'ganzzahl', pflicht: true, min: 1, bis: 30 },
  });
  if (!TAGE.includes(k.tage)) throw fehler(400, '"tage" muss 1, 7 oder 30 sein.');
  if (k.pfad.split('/').filter(Boolean).length === 0) throw fehler(400, 'Das ganze Drive lässt sich nicht teilen.');
  const echt = imDrive(kern, k.pfad);
  const f = {
    id: neueId('fr'),
    token: crypto.randomBytes(18).toString('base64url'),
    name: path.basename(echt),
    pfad: k.pfad.split('/').filter(Boolean).join('/'),
    ordner: fs.statSync(echt).isDirectory(),
    bis: new Date(Date.now() + k.tage * TAG_MS).toISOString(),
    downloads: 0,
  };
  kern.store.aendere((d) => {
    d.freigaben = [...(Array.isArray(d.freigaben) ? d.freigaben : []), f];
  });
  return ohneInterna(f);
}

function ziehZurueck(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, { id: { typ: 'text', pflicht: true, max: 100 } });
  if (!liste(kern).some((f) => f.id === k.id)) throw fehler(404, 'Diesen Link gibt es nicht.');
  kern.store.aendere((d) => {
    d.freigaben = d.freigaben.filter((f) => f.id !== k.id);
  });
  return {};
}

function html(text) {
  return String(text).replace(/[&<>"']/g, (z) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[z]);
}

// Die Dateien eines geteilten Ordners, rekursiv, als relative Pfade; Links werden nicht verfolgt.
function dateienIn(ordner, praefix = '') {
  const aus = [];
  for (const e of fs.readdirSync(ordner, { withFileTypes: true })) {
    if (e.isDirectory()) aus.push(...dateienIn(path.join(ordner, e.name), `${praefix}${e.name}/`));
    else if (e.isFile()) aus.push(`${praefix}${e.name}`);
  }
  return aus.sort();
}

function seite(res, status, titel, inhalt) {
  const text = `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${html(titel)}</title>` +
    '<meta name="viewport" content="width=device-width, initial-scale=1"></head>' +
    `<body style="font-family:sans-serif;max-width:720px;margin:2em auto"><h1>${html(titel)}</h1>${inhalt}</body></html>`;
  res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(text);
}

function oeffentlich(kern, anfrage) {
  const token = anfrage.pfad.slice('/t/'.length);
  const f = liste(kern).find((x) => x.token === token);
  if (!f) return seite(anfrage.res, 404, 'Link unbekannt', '<p>Diesen Link gibt es nicht (mehr).</p>');
  if (abgelaufen(f)) return seite(anfrage.res, 410, 'Link abgelaufen', `<p>„${html(f.name)}“ war bis ${html(f.bis)} geteilt.</p>`);
  let wurzel;
  try {
    wurzel = imDrive(kern, f.pfad);
  } catch (_) {
    return seite(anfrage.res, 404, 'Nicht mehr da', `<p>„${html(f.name)}“ liegt nicht mehr im Drive.</p>`);
  }
  const datei = anfrage.query.get('datei');
  const zaehle = () => kern.store.aendere((d) => {
    const x = d.freigaben.find((y) => y.id === f.id);
    if (x) x.downloads = (x.downloads || 0) + 1;
  });
  if (!f.ordner) {
    if (datei === null) {
      return seite(anfrage.res, 200, f.name, `<p><a href="?datei=">${html(f.name)} herunterladen</a></p>` +
        `<p>Gültig bis ${html(f.bis)} · ${f.downloads} Abrufe</p>`);
    }
    zaehle();
    return sendeDateiStrom(anfrage, wurzel, f.name);
  }
  const alle = dateienIn(wurzel);
  if (datei === null) {
    const zeilen = alle.map((p) => `<li><a href="?datei=${encodeURIComponent(p)}">${html(p)}</a></li>`).join('');
    return seite(anfrage.res, 200, f.name, `<ul>${zeilen}</ul><p>Gültig bis ${html(f.bis)} · ${f.downloads} Abrufe</p>`);
  }
  // Nur eine der aufgelisteten Dateien: so führt kein "datei=../x" aus dem geteilten Ordner.
  if (!alle.includes(datei)) return seite(anfrage.res, 404, 'Nicht gefunden', '<p>Diese Datei liegt nicht in der Freigabe.</p>');
  zaehle();
  return sendeDateiStrom(anfrage, path.join(wurzel, ...datei.split('/')), path.basename(datei));
}

function registriere(router, kern) {
  router.route('GET', '/api/freigaben', () => ({ eintraege: liste(kern).map(ohneInterna) }));
  router.route('POST', '/api/freigaben', (a) => legeAn(kern, a));
  router.route('POST', '/api/freigaben/loeschen', (a) => ziehZurueck(kern, a));
  router.route('GET', '/t/', (a) => oeffentlich(kern, a), { roh: true, praefix: true, oeffentlich: true });
}

module.exports = { registriere };
