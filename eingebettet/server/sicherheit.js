'use strict';
// Prüfung von Eingaben gegen eine kleine Feldbeschreibung; jede Abweichung wird eine 400 mit klarem Text.
const { fehler } = require('./router');

const TYPEN = {
  text: ['ein Text', (w) => typeof w === 'string'],
  bool: ['true oder false', (w) => typeof w === 'boolean'],
  zahl: ['eine Zahl', (w) => typeof w === 'number' && Number.isFinite(w)],
  ganzzahl: ['eine ganze Zahl', (w) => Number.isInteger(w)],
  texte: ['eine Liste von Texten', (w) => Array.isArray(w) && w.every((e) => typeof e === 'string')],
  objekt: ['ein Objekt', (w) => w !== null && typeof w === 'object' && !Array.isArray(w)],
  textzahl: ['ein Text oder eine Zahl', (w) => typeof w === 'string' || (typeof w === 'number' && Number.isFinite(w))],
};

function istDatum(text) {
  const t = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!t) return false;
  const d = new Date(Date.UTC(Number(t[1]), Number(t[2]) - 1, Number(t[3])));
  return d.getUTCFullYear() === Number(t[1]) && d.getUTCMonth() === Number(t[2]) - 1 && d.getUTCDate() === Number(t[3]);
}

// Prüft ein Feld nach seiner Beschreibung: typ, pflicht, nullErlaubt, max (Länge), min/bis (Zahlen),
// werte (erlaubte Werte), datum (JJJJ-MM-TT), pruefe (eigene Regel, gibt einen Fehlertext oder nichts).
function pruefeFeld(name, wert, regel) {
  if (wert === null && regel.nullErlaubt) return null;
  const [beschreibung, passt] = TYPEN[regel.typ];
  if (!passt(wert)) throw fehler(400, `Feld "${name}" muss ${beschreibung} sein.`);
  if (regel.max !== undefined && (typeof wert === 'string' || Array.isArray(wert)) && wert.length > regel.max) {
    throw fehler(400, `Feld "${name}" ist zu lang (höchstens ${regel.max}).`);
  }
  if (typeof wert === 'number' && ((regel.min !== undefined && wert < regel.min) || (regel.bis !== undefined && wert > regel.bis))) {
    throw fehler(400, `Feld "${name}" muss zwischen ${regel.min} und ${regel.bis} liegen.`);
  }
  if (regel.werte && !regel.werte.includes(wert)) {
    throw fehler(400, `Feld "${name}" hat einen unbekannten Wert (erlaubt: ${regel.werte.map((w) => JSON.stringify(w)).join(', ')}).`);
  }
  if (regel.datum && !(wert === '' && regel.leerErlaubt) && !istDatum(wert)) {
    throw fehler(400, `Feld "${name}" muss ein Datum der Form JJJJ-MM-TT sein.`);
  }
  const text = regel.pruefe ? regel.pruefe(wert) : null;
  if (text) throw fehler(400, `Feld "${name}": ${text}`);
  return wert;
}

// Gibt die vorhandenen, geprüften Felder zurück. Unbekannte Felder werden abgelehnt, damit ein
// Tippfehler im Schlüssel nicht still nichts tut.
function pruefeObjekt(wert, schema, name = 'daten') {
  if (!TYPEN.objekt[1](wert)) throw fehler(400, `"${name}" muss ein JSON-Objekt sein.`);
  for (const k of Object.keys(wert)) {
    if (!Object.prototype.hasOwnProperty.call(schema, k)) throw fehler(400, `Unbekanntes Feld "${k}".`);
  }
  const ergebnis = {};
  for (const [k, regel] of Object.entries(schema)) {
    if (!Object.prototype.hasOwnProperty.call(wert, k)) {
      if (regel.pflicht) throw fehler(400, `Feld "${k}" fehlt.`);
      continue;
    }
    ergebnis[k] = pruefeFeld(k, wert[k], regel);
  }
  return ergebnis;
}

// Ein relativer Pfad ohne ".."-Schritte, damit er später nie aus seinem Ordner herausführt.
function relativerPfadFehler(text) {
  if (text === '') return null;
  if (text.includes('\0') || text.includes('\\') || text.startsWith('/') || /^[A-Za-z]:/.test(text)) {
    return 'muss ein relativer Pfad mit "/" sein';
  }
  if (text.split('/').some((t) => t === '..' || t === '.')) return 'darf kein "." oder ".." enthalten';
  return null;
}

module.exports = { pruefeObjekt, pruefeFeld, istDatum, relativerPfadFehler };
