'use strict';
// Token-Verbrauch der KI-Werkzeuge aus Log-Ordnern, die in den Einstellungen unter "pfade"
// stehen. Jede Quelle schreibt eine JSON-Zeile pro Anfrage in Dateien *.jsonl (Format im
// README). Das Ergebnis wird gehalten; "?neu=1" liest die Ordner noch einmal.
const fs = require('fs');
const path = require('path');
const { heute, jetzt, jsonZeilen } = require('../store');

const QUELLEN = [require('./claude'), require('./codex'), require('./antigravity'), require('./rtk')];

function zahl(w) {
  return typeof w === 'number' && Number.isFinite(w) ? w : 0;
}

// Liest alle *.jsonl eines Ordners; jede lesbare Zeile geht an `zeile`.
function liesOrdner(ordner, zeile) {
  if (!ordner) return { ok: false, fehler: 'Kein Log-Ordner eingetragen' };
  let namen;
  try {
    namen = fs.readdirSync(ordner).filter((n) => n.endsWith('.jsonl')).sort();
  } catch (e) {
    return { ok: false, fehler: `Ordner nicht lesbar: ${ordner}` };
  }
  let datensaetze = 0;
  for (const name of namen) {
    let text;
    try {
      text = fs.readFileSync(path.join(ordner, name), 'utf8');
    } catch (e) {
      continue;
    }
    for (const wert of jsonZeilen(text)) if (zeile(wert)) datensaetze += 1;
  }
  return { ok: true, dateien: namen.length, datensaetze };
}

function liesAlles(kern) {
  const pfade = (kern.store.daten.abschnitte.einstellungen || {}).pfade || {};
  const gruppen = new Map();
  const sitzungen = new Map(); // Tag -> Set der Sitzungen
  const rtk = new Map(); // Tag -> gespart
  const quellen = {};
  for (const q of QUELLEN) {
    const erg = { limit: null, gesamt: 0 };
    const bericht = liesOrdner(pfade[q.pfad], (z) => {
      const d = new Date(z.zeit);
      if (Number.isNaN(d.getTime())) return false;
      const tag = heute(d);
      if (q.schluessel === 'rtk') {
        erg.gesamt += zahl(z.gespart);
        rtk.set(tag, (rtk.get(tag) || 0) + zahl(z.gespart));
        return true;
      }
      if (z.limit && typeof z.limit === 'object') {
        if (!erg.limit || String(z.zeit) > erg.limit.zeit) erg.limit = { prozent: zahl(z.limit.prozent), zeit: String(z.zeit) };
        return false;
      }
      const projekt = typeof z.projekt === 'string' && z.projekt ? z.projekt : '~ohne';
      const modell = typeof z.modell === 'string' ? z.modell : '';
      const schluessel = [tag, d.getHours(), q.schluessel, modell, projekt].join('\u0000');
      let g = gruppen.get(schluessel);
      if (!g) {
        g = [tag, d.getHours(), q.schluessel, modell, projekt, 0, 0, 0, 0, 0];
        gruppen.set(schluessel, g);
      }
      g[5] += zahl(z.input);
      g[6] += zahl(z.output);
      g[7] += zahl(z.cacheSchreiben);
      g[8] += zahl(z.cacheLesen);
      g[9] += 1;
      if (z.sitzung !== undefined) {
        if (!sitzungen.has(tag)) sitzungen.set(tag, new Set());
        sitzungen.get(tag).add(`${q.schluessel}:${z.sitzung}`);
      }
      return true;
    });
    if (q.experimentell) bericht.experimentell = true;
    if (q.schluessel === 'rtk' && bericht.ok) bericht.gesamt = erg.gesamt;
    if (erg.limit) bericht.limit = erg.limit;
    quellen[q.schluessel] = bericht;
  }
  const zeilen = [...gruppen.values()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] - b[1]));
  return {
    stand: jetzt(),
    zeilen,
    quellen,
    sitzungen: Object.fromEntries([...sitzungen].map(([t, s]) => [t, s.size])),
    rtk: [...rtk].sort().map(([tag, gespart]) => ({ tag, gespart })),
  };
}

function registriere(router, kern) {
  let gehalten = null;
  router.route('GET', '/api/tokens', (a) => {
    if (!gehalten || a.query.get('neu') === '1') gehalten = liesAlles(kern);
    return gehalten;
  });
}

module.exports = { registriere, liesAlles };
