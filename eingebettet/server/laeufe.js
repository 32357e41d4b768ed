'use strict';
// Läufe der KI-Werkzeuge. Dieser Server startet selbst nur die Chat-Befehle (chats.js) und führt
// über sie Buch; Läufe vom PC liefert die PC-Brücke als "laeufe-pc.json" in den Datenordner. Weitere
// Logs liest er nicht.
const fs = require('fs');
const path = require('path');
const { jetzt } = require('./store');

const MAX_LAEUFE = 50;
const MAX_ZEILEN = 40;
const PC_VERALTET_MS = 10 * 60 * 1000; // älter als 10 Minuten: die Brücke meldet sich nicht mehr

function erzeugeLaeufe() {
  const laeufe = []; // neueste zuletzt

  // Ein neuer Lauf des Servers; gibt Funktionen zum Fortschreiben zurück.
  function beginne({ id, name, kommando, pid, hinweis }) {
    const lauf = {
      id, name, quelle: 'Server', art: 'auftrag', status: 'läuft', veraltet: false,
      pid: pid || 0, start: jetzt(), beginnMs: Date.now(), datei: '', kommando, hinweis: hinweis || '',
      fehler: null, zeilen: [],
    };
    laeufe.push(lauf);
    if (laeufe.length > MAX_LAEUFE) laeufe.splice(0, laeufe.length - MAX_LAEUFE);
    return {
      zeile(text) {
        for (const z of String(text).split(/\r?\n/)) if (z.trim() !== '') lauf.zeilen.push(z);
        if (lauf.zeilen.length > MAX_ZEILEN) lauf.zeilen.splice(0, lauf.zeilen.length - MAX_ZEILEN);
      },
      ende(status, fehlerObjekt) {
        lauf.status = status;
        lauf.fehler = fehlerObjekt || null;
        lauf.endeMs = Date.now();
      },
    };
  }

  function alle() {
    const nun = Date.now();
    return laeufe.slice().reverse().map(({ beginnMs, endeMs, ...l }) => ({
      ...l, laufzeit: ((endeMs || nun) - beginnMs) / 1000,
    }));
  }

  return { beginne, alle };
}

// Was die PC-Brücke zuletzt geschickt hat; fehlt die Datei, gibt es keine PC-Quelle.
function liesPc(kern) {
  const datei = path.join(kern.konfig.datenOrdner, 'laeufe-pc.json');
  let text;
  try {
    text = fs.readFileSync(datei, 'utf8');
  } catch (e) {
    return null;
  }
  let wert;
  try {
    wert = JSON.parse(text);
  } catch (e) {
    return { quelle: { quelle: 'PC', veraltet: true, stand: '', hinweise: ['Die Läufe-Daten vom PC sind unlesbar.'] }, laeufe: [] };
  }
  const stand = typeof wert.stand === 'string' ? wert.stand : fs.statSync(datei).mtime.toISOString();
  const veraltet = !(Date.now() - Date.parse(stand) < PC_VERALTET_MS);
  const laeufe = (Array.isArray(wert.laeufe) ? wert.laeufe : [])
    .filter((l) => l && typeof l === 'object')
    .map((l) => ({ ...l, quelle: 'PC', veraltet }));
  const hinweise = Array.isArray(wert.hinweise) ? wert.hinweise.filter((h) => typeof h === 'string') : [];
  return { quelle: { quelle: 'PC', veraltet, stand, hinweise }, laeufe };
}

function antwort(kern) {
  const eigene = {
    quelle: 'Server', veraltet: false, stand: jetzt(),
    hinweise: kern.chatBefehl && kern.chatBefehl() ? [] : ['Kein Chat-Befehl eingerichtet ("chat"."befehl" in config.json): Chats bekommen keine Antwort.'],
  };
  const pc = liesPc(kern);
  return {
    quellen: pc ? [pc.quelle, eigene] : [eigene],
    laeufe: [...(pc ? pc.laeufe : []), ...kern.laeufe.alle()],
  };
}

function registriere(router, kern) {
  if (!kern.laeufe) kern.laeufe = erzeugeLaeufe();
  router.route('GET', '/api/laeufe', () => antwort(kern));
}

module.exports = { registriere, erzeugeLaeufe };
