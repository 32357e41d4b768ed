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

// Ein gespeicherter Zeitpunkt (ISO 8601, wie ihn der Server schreibt): einer, den Date.parse nicht
// liest, ließe sich weder vergleichen noch anzeigen.
function zeitpunktFehler(text) {
  return Number.isNaN(Date.parse(text)) ? 'ist kein Zeitpunkt' : null;
}

// gesehen: Map(Wert -> wo er zuerst stand).
function pruefeEinmal(gesehen, wert, wo) {
  if (gesehen.has(wert)) throw fehler(422, `Feld "${wo}" ist doppelt (wie ${gesehen.get(wert)}).`);
  gesehen.set(wert, wo);
}

// Ein Feld, das in einer gespeicherten Liste jeden Eintrag benennt (Id, Token), steht nur einmal darin.
function pruefeEindeutig(liste, feld, wo) {
  const gesehen = new Map();
  liste.forEach((e, i) => pruefeEinmal(gesehen, e[feld], `${wo}[${i}].${feld}`));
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

// ---- Die Sicherheits-Schalter des Servers: GET/POST /api/sicherheit und die ntfy-Testmeldung ----

const STANDARD = { fern: false, hello: true, dauerhaft: false, appStunden: 24, ntfy: '' };

const SCHALTER = {
  fern: { typ: 'bool' },
  hello: { typ: 'bool' },
  dauerhaft: { typ: 'bool' },
  appStunden: { typ: 'ganzzahl', min: 0, bis: 24 * 365 },
  ntfy: { typ: 'text', max: 500, pruefe: (w) => (w.trim() === '' || /^https?:\/\/[^\s]+$/.test(w.trim()) ? null : 'muss mit http:// oder https:// beginnen') },
};

// Die Schalter einer Sicherung, nach denselben Regeln wie beim Ändern.
function pruefeSicherung(wert) {
  pruefeObjekt(wert, SCHALTER, 'sicherheit');
}

function sicherheitVon(kern) {
  const s = kern.store.daten.sicherheit;
  return { ...STANDARD, ...(s && typeof s === 'object' ? s : {}) };
}

// Eine Nachricht an die ntfy-Adresse; nur http und https, höchstens 10 Sekunden.
function sendeNtfy(adresse, titel, text) {
  const http = require('http');
  const https = require('https');
  return new Promise((erfuellt, abgelehnt) => {
    let ziel;
    try {
      ziel = new URL(adresse);
    } catch (e) {
      abgelehnt(fehler(400, 'Die ntfy-Adresse ist ungültig.'));
      return;
    }
    if (ziel.protocol !== 'http:' && ziel.protocol !== 'https:') {
      abgelehnt(fehler(400, 'Die ntfy-Adresse muss mit http:// oder https:// beginnen.'));
      return;
    }
    const modul = ziel.protocol === 'https:' ? https : http;
    const body = Buffer.from(text, 'utf8');
    const req = modul.request(ziel, {
      method: 'POST', timeout: 10000,
      headers: { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': body.length, Title: encodeURIComponent(titel) },
    }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode < 300 ? erfuellt() : abgelehnt(fehler(502, `ntfy antwortet mit HTTP ${res.statusCode}.`))));
    });
    req.on('timeout', () => req.destroy(new Error('Zeitüberschreitung')));
    req.on('error', (e) => abgelehnt(fehler(502, `ntfy nicht erreichbar: ${e.message}`)));
    req.end(body);
  });
}

function registriere(router, kern) {
  // Die ntfy-Adresse ist ein Geheimnis (wer sie kennt, schreibt aufs Handy): nicht für Schlüssel.
  router.route('GET', '/api/sicherheit', () => sicherheitVon(kern), { tresor: true, nurAnmeldung: true });
  // Genau ein Schalter je Anfrage, so überschreibt keine Seite, was eine andere gerade geändert hat.
  router.route('POST', '/api/sicherheit', (a) => {
    const k = pruefeObjekt(a.koerper, SCHALTER);
    if (Object.keys(k).length !== 1) throw fehler(400, 'Bitte genau eine Einstellung ändern.');
    if (typeof k.ntfy === 'string') k.ntfy = k.ntfy.trim();
    kern.store.aendere((kopie) => {
      kopie.sicherheit = { ...sicherheitVon(kern), ...k };
    });
    return sicherheitVon(kern);
  }, { tresor: true, nurAnmeldung: true });
  router.route('POST', '/api/sicherheit/ntfy-test', async () => {
    const { ntfy } = sicherheitVon(kern);
    if (!ntfy) throw fehler(400, 'Es ist keine ntfy-Adresse gespeichert.');
    await sendeNtfy(ntfy, 'Morva Quellwerk', 'Testmeldung: Meldungen aufs Handy kommen an.');
    return { ok: true };
  }, { tresor: true, ohneSperre: true });  // schreibt nichts
}

module.exports = {
  pruefeObjekt, pruefeFeld, pruefeEinmal, pruefeEindeutig, istDatum, zeitpunktFehler, relativerPfadFehler, registriere, sendeNtfy, pruefeSicherung,
};
