'use strict';
// Gespeicherte Anmeldedaten hinter dem Tresor. Die Liste liegt verschlüsselt (AES-256-GCM) im
// Store; der Schlüssel liegt in einer eigenen Datei des Datenordners, so verrät eine Kopie des
// Stores allein nichts. Ein Passwort verlässt den Server nur auf eigene Anfrage.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { fehler } = require('./router');
const { pruefeObjekt } = require('./sicherheit');
const { neueId, schreibeAtomar } = require('./store');

function schluessel(kern) {
  const datei = path.join(kern.konfig.datenOrdner, 'anmeldedaten.schluessel');
  try {
    const k = Buffer.from(fs.readFileSync(datei, 'utf8').trim(), 'base64');
    if (k.length === 32) return k;
    throw new Error('Der Schlüssel der Anmeldedaten ist beschädigt.');
  } catch (e) {
    if (e.code !== 'ENOENT') throw fehler(500, e.message);
  }
  const k = crypto.randomBytes(32);
  schreibeAtomar(datei, k.toString('base64'));
  fs.chmodSync(datei, 0o600);
  return k;
}

function entschluessle(kern) {
  const blob = kern.store.daten.anmeldedaten;
  if (!blob) return [];
  try {
    const d = crypto.createDecipheriv('aes-256-gcm', schluessel(kern), Buffer.from(blob.iv, 'base64'));
    d.setAuthTag(Buffer.from(blob.tag, 'base64'));
    return JSON.parse(Buffer.concat([d.update(Buffer.from(blob.daten, 'base64')), d.final()]).toString('utf8'));
  } catch (e) {
    throw fehler(500, 'Die Anmeldedaten lassen sich nicht entschlüsseln.');
  }
}

function verschluessle(kern, liste) {
  const iv = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', schluessel(kern), iv);
  const daten = Buffer.concat([c.update(JSON.stringify(liste), 'utf8'), c.final()]);
  return { iv: iv.toString('base64'), tag: c.getAuthTag().toString('base64'), daten: daten.toString('base64') };
}

function aendere(kern, fn) {
  const liste = entschluessle(kern);
  const ergebnis = fn(liste);
  const blob = verschluessle(kern, liste);
  kern.store.aendere((d) => {
    d.anmeldedaten = blob;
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

module.exports = { registriere };
