'use strict';
// Freigabe-Links: eine Datei oder ein Ordner des Drive für 1, 7 oder 30 Tage unter "/t/<token>",
// ohne Anmeldung, mit Ablaufdatum und Zähler. Zurückgezogene Links sind sofort tot.
// Ein Link gehört zu seiner Datei, nicht zu ihrem Pfad: er merkt sich, woran das Dateisystem sie
// erkennt ("kennung"), folgt ihr beim Umbenennen im Drive und endet, wenn sie gelöscht, ersetzt oder
// in den Papierkorb gelegt wird, für immer; eine neue Datei unter dem alten Namen bekommt er nie.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { fehler } = require('./router');
const { pruefeObjekt, pruefeEindeutig, zeitpunktFehler, relativerPfadFehler } = require('./sicherheit');
const { neueId, istObjekt } = require('./store');
const { imDrive, sendeDateiStrom } = require('./dateien');

const TAGE = [1, 7, 30];
const TAG_MS = 24 * 60 * 60 * 1000;

function liste(kern) {
  return Array.isArray(kern.store.daten.freigaben) ? kern.store.daten.freigaben : [];
}

function abgelaufen(f, t = Date.now()) {
  return !(Date.parse(f.bis) > t);
}

// Nummer und Entstehungszeit der Datei in ihrem Dateisystem: beides bleibt beim Umbenennen. Die
// Nummer allein genügt nicht: ext4 gibt die einer gelöschten Datei gleich der nächsten neuen.
// (Wo das Dateisystem keine Entstehungszeit kennt, ist sie 0, und es zählt die Nummer.)
function kennungVon(echt) {
  const info = fs.statSync(echt, { bigint: true });
  return `${info.ino}:${info.birthtimeNs}`;
}

// So sah die Kennung früher aus: nur die Nummer.
const NUR_NUMMER = /^\d+$/;

// Der echte Pfad der geteilten Datei, oder null, wenn es sie nicht mehr gibt oder eine andere dort liegt.
function zielVon(kern, f) {
  if (typeof f.kennung !== 'string') return null;
  try {
    const echt = imDrive(kern, f.pfad);
    return kennungVon(echt) === f.kennung ? echt : null;
  } catch (_) {
    return null;
  }
}

function ohneInterna(kern, f) {
  return {
    id: f.id, token: f.token, name: f.name, pfad: f.pfad, ordner: f.ordner, bis: f.bis,
    downloads: f.downloads, abgelaufen: abgelaufen(f) || zielVon(kern, f) === null,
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
    kennung: kennungVon(echt),
  };
  kern.store.aendere((d) => {
    d.freigaben = [...d.freigaben, f];
  });
  return ohneInterna(kern, f);
}

// Im Drive umbenannt (von, nach: relative Pfade): die Links der Datei oder von allem darin ziehen mit.
function umbenannt(kern, von, nach) {
  const betroffen = (f) => f.pfad === von || f.pfad.startsWith(`${von}/`);
  if (!liste(kern).some(betroffen)) return;
  kern.store.aendere((d) => {
    d.freigaben = d.freigaben.map((f) => {
      if (!betroffen(f)) return f;
      const pfad = nach + f.pfad.slice(von.length);
      return { ...f, pfad, name: f.pfad === von ? path.posix.basename(nach) : f.name };
    });
  });
}

// Im Drive gelöscht (relativer Pfad, in den Papierkorb gelegt): die Links der Datei oder von allem
// darin enden, und zwar für immer, auch wenn sie von dort zurückkäme.
function geloescht(kern, relativ) {
  const betroffen = (f) => f.kennung !== null && (f.pfad === relativ || f.pfad.startsWith(`${relativ}/`));
  if (!liste(kern).some(betroffen)) return;
  kern.store.aendere((d) => {
    d.freigaben = d.freigaben.map((f) => (betroffen(f) ? { ...f, kennung: null } : f));
  });
}

// Links von früher kannten nur ihren Pfad oder nur die Nummer ihrer Datei: sie gehören zu der Datei,
// die beim ersten Start dort liegt (mit der Nummer, wenn sie eine kannten).
function uebernimmAlteLinks(kern) {
  const alt = (f) => f.kennung === undefined || (typeof f.kennung === 'string' && NUR_NUMMER.test(f.kennung));
  if (!liste(kern).some(alt)) return;
  kern.store.aendere((d) => {
    d.freigaben = d.freigaben.map((f) => {
      if (!alt(f)) return f;
      let kennung = null;
      try { kennung = kennungVon(imDrive(kern, f.pfad)); } catch (_) { /* schon weg: der Link endet */ }
      if (kennung && f.kennung !== undefined && kennung.split(':')[0] !== f.kennung) kennung = null;
      return { ...f, kennung };
    });
  });
}

function ziehZurueck(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, { id: { typ: 'text', pflicht: true, max: 100 } });
  if (!liste(kern).some((f) => f.id === k.id)) throw fehler(404, 'Diesen Link gibt es nicht.');
  kern.store.aendere((d) => {
    d.freigaben = d.freigaben.filter((f) => f.id !== k.id);
  });
  return {};
}

// ---- Sicherungen ----

// Die Links für eine Sicherung: einer, dessen Datei fehlt oder ersetzt ist, bleibt dort beendet.
function fuerSicherung(kern) {
  return liste(kern).map((f) => ({ ...f, kennung: zielVon(kern, f) ? f.kennung : null }));
}

// Nach dem Auspacken (drive: der ausgepackte Ordner) gehört jeder Link, der beim Sichern galt, zu
// der Datei, die jetzt unter seinem Pfad liegt.
function nachWiederherstellung(freigaben, drive) {
  return freigaben.map((f) => {
    if (f.kennung === null) return f;
    let kennung = null;
    try { kennung = kennungVon(path.join(drive, ...f.pfad.split('/').filter(Boolean))); } catch (_) { /* nicht in der Sicherung */ }
    return { ...f, kennung };
  });
}

const LINK = {
  id: { typ: 'text', pflicht: true, max: 100 },
  token: { typ: 'text', pflicht: true, pruefe: (w) => (/^[A-Za-z0-9_-]{16,200}$/.test(w) ? null : 'ist kein Link-Token') },
  name: { typ: 'text', max: 4096 },
  pfad: { typ: 'text', pflicht: true, max: 4096, pruefe: (w) => relativerPfadFehler(w) || (w.split('/').some(Boolean) ? null : 'darf nicht leer sein') },
  ordner: { typ: 'bool' },
  bis: { typ: 'text', pflicht: true, pruefe: zeitpunktFehler },
  downloads: { typ: 'ganzzahl', min: 0, bis: Number.MAX_SAFE_INTEGER },
  kennung: { typ: 'text', nullErlaubt: true, max: 100 },
};

// Die Links einer Sicherung: so, wie der Server sie anlegt, mit Pfaden im Drive, jeder mit eigener Id
// und eigenem Token.
function pruefeSicherung(freigaben) {
  if (!Array.isArray(freigaben)) throw fehler(422, '„freigaben“ ist keine Liste.');
  freigaben.forEach((f, i) => {
    if (!istObjekt(f)) throw fehler(422, `„freigaben[${i}]“ ist kein Objekt.`);
    try {
      pruefeObjekt(f, LINK);
    } catch (e) {
      throw fehler(422, `„freigaben[${i}]“: ${e.message}`);
    }
  });
  for (const feld of ['id', 'token']) pruefeEindeutig(freigaben, feld, 'freigaben');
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
  const wurzel = zielVon(kern, f);
  if (!wurzel) return seite(anfrage.res, 404, 'Nicht mehr da', `<p>„${html(f.name)}“ liegt nicht mehr im Drive.</p>`);
  const datei = anfrage.query.get('datei');
  // Der Zähler ist niemandem bestätigt: lässt er sich nicht schreiben (volle Platte), gibt es die Datei trotzdem.
  const zaehle = () => {
    try {
      kern.store.aendere((d) => {
        const x = d.freigaben.find((y) => y.id === f.id);
        if (x) x.downloads = (x.downloads || 0) + 1;
      });
    } catch (e) {
      console.error(`Abruf von „${f.name}“ nicht gezählt: ${e.message}`);
    }
  };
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
  kern.freigaben = { umbenannt: (von, nach) => umbenannt(kern, von, nach), geloescht: (relativ) => geloescht(kern, relativ) };
  try {
    uebernimmAlteLinks(kern);
  } catch (e) {
    console.error(`Alte Freigabe-Links nicht übernommen: ${e.message}`);  // beim nächsten Start wieder
  }
  router.route('GET', '/api/freigaben', () => ({ eintraege: liste(kern).map((f) => ohneInterna(kern, f)) }));
  router.route('POST', '/api/freigaben', (a) => legeAn(kern, a));
  router.route('POST', '/api/freigaben/loeschen', (a) => ziehZurueck(kern, a));
  router.route('GET', '/t/', (a) => oeffentlich(kern, a), { roh: true, praefix: true, oeffentlich: true });
}

module.exports = { registriere, fuerSicherung, nachWiederherstellung, pruefeSicherung };
