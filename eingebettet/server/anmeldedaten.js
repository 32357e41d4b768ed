'use strict';
// Gespeicherte Anmeldedaten hinter dem Tresor. Die Liste liegt verschlüsselt (AES-256-GCM) im
// Store, neben ihrem Schlüssel, den nur das Login-Passwort auspackt (tresor.js). Ein Passwort
// verlässt den Server nur auf eigene Anfrage.
const crypto = require('crypto');
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { neueId, istObjekt } = require('./store');
const { istVerpackung } = require('./tresor');

const gesperrt = () => fehler(423, 'Der Tresor ist gesperrt. Bitte erst entsperren.', { gesperrt: true });

function schluessel(kern) {
  const s = kern.tresor.anmeldedatenSchluessel();
  if (s) return s;
  if (kern.tresor.schluesselPasstNicht) throw fehler(409, 'Die Anmeldedaten lassen sich mit diesem Passwort nicht entschlüsseln.');
  // Etwa nach dem Zurückspielen einer Sicherung: erst das nächste Entsperren packt ihren Schlüssel aus.
  throw gesperrt();
}

// Die Liste aus dem Teil des Stores mit diesem Schlüssel; null, wenn er nicht passt.
function entschluesselt(teil, k) {
  try {
    const d = crypto.createDecipheriv('aes-256-gcm', k, Buffer.from(teil.iv, 'base64'));
    d.setAuthTag(Buffer.from(teil.tag, 'base64'));
    const liste = JSON.parse(Buffer.concat([d.update(Buffer.from(teil.daten, 'base64')), d.final()]).toString('utf8'));
    return Array.isArray(liste) ? liste : null;
  } catch (e) {
    return null;
  }
}

function entschluessle(kern) {
  const teil = kern.store.daten.anmeldedaten;
  if (!teil || teil.daten === undefined) return [];
  const liste = entschluesselt(teil, schluessel(kern).schluessel);
  if (!liste) throw fehler(500, 'Die Anmeldedaten lassen sich nicht entschlüsseln.');
  return liste;
}

function verschluessle(k, liste) {
  const iv = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', k, iv);
  const daten = Buffer.concat([c.update(JSON.stringify(liste), 'utf8'), c.final()]);
  return { iv: iv.toString('base64'), tag: c.getAuthTag().toString('base64'), daten: daten.toString('base64') };
}

// Die Liste geht immer mit ihrem verpackten Schlüssel in den Store: keiner kommt ohne den anderen an.
function aendere(kern, fn) {
  const liste = entschluessle(kern);
  const ergebnis = fn(liste);
  const { schluessel: k, verpackt } = schluessel(kern);
  const teil = { schluessel: verpackt, ...verschluessle(k, liste) };
  kern.store.aendere((d) => {
    d.anmeldedaten = teil;
  });
  return ergebnis;
}

const ohnePasswort = (e) => ({ id: e.id, dienst: e.dienst, url: e.url, benutzer: e.benutzer, notiz: e.notiz, hatPasswort: e.passwort !== '' });
const ID = { id: { typ: 'text', pflicht: true, max: 100 } };

function finde(liste, id) {
  const e = liste.find((x) => x.id === id);
  if (!e) throw fehler(404, 'Diesen Eintrag gibt es nicht.');
  return e;
}

function speichere(kern, koerper) {
  const k = pruefeObjekt(koerper, {
    id: { typ: 'text', max: 100 }, dienst: { typ: 'text', pflicht: true, max: 300 },
    url: { typ: 'text', max: 2000 }, benutzer: { typ: 'text', max: 500 },
    passwort: { typ: 'text', max: 2000 }, notiz: { typ: 'text', max: 10000 },
  });
  if (!k.dienst.trim()) throw fehler(400, 'Der Dienst fehlt.');
  return aendere(kern, (liste) => {
    const werte = { dienst: k.dienst, url: k.url || '', benutzer: k.benutzer || '', notiz: k.notiz || '' };
    if (!k.id) {
      const e = { id: neueId('an'), ...werte, passwort: k.passwort || '' };
      liste.push(e);
      return { id: e.id };
    }
    const e = finde(liste, k.id);
    Object.assign(e, werte);
    if (k.passwort) e.passwort = k.passwort; // leer heißt: unverändert
    return { id: e.id };
  });
}

// Der Teil einer Sicherung: keiner, oder die verschlüsselte Liste mit oder ohne ihren verpackten
// Schlüssel (ohne: aus der Zeit, als er in einer eigenen Datei lag). Ein Fehlertext oder null.
function pruefeSicherung(teil) {
  if (teil === null) return null;
  if (!istObjekt(teil)) return 'ist kein Objekt';
  const unbekannt = Object.keys(teil).find((k) => !['schluessel', 'iv', 'tag', 'daten'].includes(k));
  if (unbekannt) return `hat ein unbekanntes Feld "${unbekannt}"`;
  const liste = ['iv', 'tag', 'daten'].map((k) => teil[k]);
  if (liste.some((w) => w !== undefined) && !liste.every((w) => typeof w === 'string' && /^[A-Za-z0-9+/]*={0,2}$/.test(w))) {
    return 'ist unvollständig';
  }
  if (teil.schluessel !== undefined && !istVerpackung(teil.schluessel)) return 'hat keinen lesbaren Schlüssel';
  return null;
}

// Was vom Teil einer Sicherung in den Store kommt. Passt die Liste zum Schlüssel, der gerade
// ausgepackt ist (dieselbe Installation, der Schlüssel ändert sich nie), bleibt dessen Verpackung,
// und sie ist sofort lesbar; sonst kommt sie mit ihrem eigenen verpackten Schlüssel, und erst das
// nächste Entsperren packt ihn aus (gleicherSchluessel: false).
function fuerWiederherstellung(kern, teil) {
  if (teil === null || teil.daten === undefined) return { teil: null, gleicherSchluessel: true };
  const jetzt = kern.tresor.anmeldedatenSchluessel();
  if (jetzt && entschluesselt(teil, jetzt.schluessel)) return { teil: { ...teil, schluessel: jetzt.verpackt }, gleicherSchluessel: true };
  return { teil, gleicherSchluessel: false };
}

// Ob sich die Anmeldedaten einer Sicherung nach dem Zurückspielen lesen lassen: mit dem Schlüssel,
// der gerade ausgepackt ist (dieselbe Installation), oder mit ihrem eigenen, den das Login-Passwort
// auspackt (ein anderer Server, dasselbe Passwort). Sonst antworteten sie danach für immer mit 409.
// Ein Fehlertext oder null.
async function pruefeWiederherstellung(kern, teil) {
  if (teil === null || teil.daten === undefined) return null;
  const jetzt = kern.tresor.anmeldedatenSchluessel();
  if (jetzt && entschluesselt(teil, jetzt.schluessel)) return null;
  if (teil.schluessel !== undefined) {
    const eigener = await kern.tresor.packeAusMitPasswort(teil.schluessel);
    if (eigener === undefined) throw gesperrt();
    const lesbar = eigener && entschluesselt(teil, eigener);
    if (eigener) eigener.fill(0);
    if (lesbar) return null;
  }
  return 'ihre Anmeldedaten lassen sich mit dem Login-Passwort dieses Servers nicht entschlüsseln';
}

function registriere(router, kern) {
  // Geheimnisse bekommt nur eine Anmeldung, kein Schlüssel, auch nicht mit entsperrtem Tresor.
  const geschuetzt = { tresor: true, nurAnmeldung: true };
  router.route('GET', '/api/anmeldedaten', () => ({ eintraege: entschluessle(kern).map(ohnePasswort) }), geschuetzt);
  router.route('POST', '/api/anmeldedaten/passwort', (a) => {
    const k = pruefeObjekt(a.koerper, ID);
    return { passwort: finde(entschluessle(kern), k.id).passwort };
  }, geschuetzt);
  router.route('POST', '/api/anmeldedaten/speichern', (a) => speichere(kern, a.koerper), geschuetzt);
  router.route('POST', '/api/anmeldedaten/loeschen', (a) => {
    const k = pruefeObjekt(a.koerper, ID);
    aendere(kern, (liste) => liste.splice(liste.indexOf(finde(liste, k.id)), 1));
    return {};
  }, geschuetzt);
}

module.exports = { registriere, pruefeSicherung, pruefeWiederherstellung, fuerWiederherstellung };
