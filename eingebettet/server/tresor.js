'use strict';
// Der Tresor: eine zweite Sperre vor Terminal, Remote-Desktop, Anmeldedaten und Co.
// Sie gilt je Sitzung und nur im Speicher, so ist nach einem Neustart alles wieder gesperrt.
//
// Er hält auch den Schlüssel der Anmeldedaten. Im Store liegt der nur verpackt: verschlüsselt mit
// einem Schlüssel, den scrypt aus dem Login-Passwort macht. Ausgepackt wird er beim Entsperren und
// nur gehalten, solange eine Anmeldung entsperrt ist; eine Kopie des Datenordners allein öffnet
// nichts. Der Schlüssel selbst bleibt über die Zeit derselbe, so lassen sich auch ältere
// Sicherungen lesen; ein neues Passwort müsste ihn nur neu verpacken. Ebenso lange hält er das
// Login-Passwort: eine Sicherung von einem anderen Server bringt ihren eigenen verpackten Schlüssel
// mit, und ob er sich damit auspacken lässt, muss feststehen, bevor sie zurückgespielt wird.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const VERPACKUNG = { N: 32768, r: 8, p: 1 };
const ALTE_DATEI = 'anmeldedaten.schluessel';  // so lag der Schlüssel früher neben store.json

function istVerpackung(v) {
  return v !== null && typeof v === 'object' && [v.salz, v.iv, v.tag, v.daten].every((t) => typeof t === 'string') &&
    // Nur Werte, die scrypt in vertretbarer Zeit und mit begrenztem Speicher rechnet.
    [2 ** 14, 2 ** 15, 2 ** 16, 2 ** 17].includes(v.N) && Number.isInteger(v.r) && v.r >= 1 && v.r <= 16 &&
    Number.isInteger(v.p) && v.p >= 1 && v.p <= 4;
}

function leite(passwort, salz, p) {
  return new Promise((erfuellt, abgelehnt) => {
    crypto.scrypt(passwort, salz, 32, { N: p.N, r: p.r, p: p.p, maxmem: 256 * p.N * p.r * p.p },
      (e, k) => (e ? abgelehnt(e) : erfuellt(k)));
  });
}

async function verpacke(schluessel, passwort) {
  const salz = crypto.randomBytes(16);
  const iv = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', await leite(passwort, salz, VERPACKUNG), iv);
  const daten = Buffer.concat([c.update(schluessel), c.final()]);
  return { ...VERPACKUNG, salz: salz.toString('base64'), iv: iv.toString('base64'), tag: c.getAuthTag().toString('base64'), daten: daten.toString('base64') };
}

// Der ausgepackte Schlüssel, oder null, wenn das Passwort nicht passt oder die Verpackung kaputt ist.
async function packeAus(verpackt, passwort) {
  if (!istVerpackung(verpackt)) return null;
  try {
    const kek = await leite(passwort, Buffer.from(verpackt.salz, 'base64'), verpackt);
    const d = crypto.createDecipheriv('aes-256-gcm', kek, Buffer.from(verpackt.iv, 'base64'));
    d.setAuthTag(Buffer.from(verpackt.tag, 'base64'));
    const k = Buffer.concat([d.update(Buffer.from(verpackt.daten, 'base64')), d.final()]);
    return k.length === 32 ? k : null;
  } catch (e) {
    return null;
  }
}

function liesAlteDatei(datei) {
  try {
    const k = Buffer.from(fs.readFileSync(datei, 'utf8').trim(), 'base64');
    return k.length === 32 ? k : null;
  } catch (e) {
    return null;
  }
}

function erzeugeTresor(kern) {
  const offen = new Map(); // sitzungId -> {dauerhaft, zuletzt}
  const beobachter = new Set(); // fn(sitzungId, 'gesperrt' | 'abgemeldet')
  // Der Schlüssel der Anmeldedaten und seine Verpackung, solange eine Anmeldung entsperrt ist;
  // passtNicht: er ließ sich mit dem Passwort des letzten Entsperrens nicht auspacken.
  let schluessel = null;
  let verpackt = null;
  let passtNicht = false;
  let loginPasswort = null;  // Buffer: das Passwort des letzten Entsperrens
  let bereitet = null;  // das Auspacken, das gerade läuft

  // Ist keine Anmeldung mehr entsperrt (auch nach Leerlauf), geht der Schlüssel aus dem Speicher.
  function raeumeAuf() {
    for (const id of [...offen.keys()]) istOffen(id);
    if (offen.size === 0) vergissSchluessel();
  }
  setInterval(raeumeAuf, 10 * 1000).unref();

  function vergissSchluessel() {
    if (schluessel) schluessel.fill(0);
    if (loginPasswort) loginPasswort.fill(0);
    schluessel = null;
    verpackt = null;
    passtNicht = false;
    loginPasswort = null;
  }

  // Beim Entsperren: den verpackten Schlüssel auspacken. Liegt noch keiner im Store, wird einer
  // verpackt: der aus der Datei von früher (dann gleich gespeichert und die Datei gelöscht) oder
  // ein neuer, der mit den ersten Anmeldedaten in den Store kommt.
  async function bereite(passwort) {
    const teil = kern.store.daten.anmeldedaten;
    const datei = path.join(kern.konfig.datenOrdner, ALTE_DATEI);
    if (teil && teil.schluessel !== undefined) {
      const k = await packeAus(teil.schluessel, passwort);
      if (kern.store.daten.anmeldedaten !== teil) return;  // inzwischen zurückgespielt: beim nächsten Mal
      passtNicht = !k;
      if (k) [schluessel, verpackt] = [k, teil.schluessel];
      // Eine Datei von früher, die beim Verpacken nicht gelöscht werden konnte: der Store hat ihn jetzt.
      if (k) try { fs.rmSync(datei, { force: true }); } catch (_) { /* beim nächsten Mal */ }
      return;
    }
    const alt = liesAlteDatei(datei);
    const k = alt || crypto.randomBytes(32);
    const v = await verpacke(k, passwort);
    if (kern.store.daten.anmeldedaten !== teil) return;
    [schluessel, verpackt, passtNicht] = [k, v, false];
    if (!alt) return;
    try {
      kern.store.aendere((d) => { d.anmeldedaten = { ...(d.anmeldedaten || {}), schluessel: v }; });
      fs.unlinkSync(datei);
    } catch (e) {
      // Beim nächsten Entsperren wieder; bis dahin gilt der Schlüssel im Speicher.
      console.error(`Schlüssel der Anmeldedaten nicht verpackt gespeichert: ${e.message}`);
    }
  }

  function melde(sitzungId, art) {
    for (const fn of beobachter) fn(sitzungId, art);
  }

  function einstellungen() {
    const t = kern.store.daten.abschnitte.einstellungen.tresor || {};
    return {
      leerlaufMin: Number.isInteger(t.leerlaufMin) && t.leerlaufMin > 0 ? t.leerlaufMin : 15,
      dauerhaftErlaubt: t.dauerhaftErlaubt !== false,
    };
  }

  function leerlaufMs() {
    if (kern.konfig.tresorLeerlaufS) return kern.konfig.tresorLeerlaufS * 1000;
    return einstellungen().leerlaufMin * 60 * 1000;
  }

  function leerlaufMin() {
    if (kern.konfig.tresorLeerlaufS) return Math.ceil(kern.konfig.tresorLeerlaufS / 60);
    return einstellungen().leerlaufMin;
  }

  // Offen heißt: entsperrt und nicht länger als die Leerlaufzeit unbenutzt (außer dauerhaft).
  function istOffen(sitzungId, t = Date.now()) {
    const z = offen.get(sitzungId);
    if (!z) return false;
    if (!z.dauerhaft && t - z.zuletzt > leerlaufMs()) {
      offen.delete(sitzungId);
      return false;
    }
    return true;
  }

  return {
    status(sitzung) {
      const entsperrt = istOffen(sitzung.id);
      const antwort = {
        verfuegbar: true,
        entsperrt,
        dauerhaft: entsperrt && offen.get(sitzung.id).dauerhaft,
        leerlaufMin: leerlaufMin(),
      };
      // Ohne 2FA eingerichtet: Entsperren nimmt dann einen leeren Code, und der Client fragt keinen ab.
      const zugang = kern.store.daten.zugang;
      if (zugang && !zugang.totp) antwort.zweiFaktor = false;
      return antwort;
    },
    // passwort: das eben geprüfte Login-Passwort, für den Schlüssel der Anmeldedaten.
    async entsperre(sitzung, dauerhaft, passwort) {
      const d = dauerhaft === true && einstellungen().dauerhaftErlaubt;
      offen.set(sitzung.id, { dauerhaft: d, zuletzt: Date.now() });
      if (loginPasswort) loginPasswort.fill(0);
      loginPasswort = Buffer.from(passwort, 'utf8');
      if (!schluessel) {
        if (!bereitet) bereitet = bereite(passwort).finally(() => { bereitet = null; });
        await bereitet;
      }
      return d;
    },
    sperre(sitzung) {
      offen.delete(sitzung.id);
      if (offen.size === 0) vergissSchluessel();
      melde(sitzung.id, 'gesperrt');
    },
    // Der Schlüssel der Anmeldedaten mit seiner Verpackung; null, solange keiner ausgepackt ist
    // (dann sagt passtNicht, ob das Passwort nicht zu ihm passte).
    anmeldedatenSchluessel() {
      raeumeAuf();
      return schluessel ? { schluessel, verpackt } : null;
    },
    get schluesselPasstNicht() { return passtNicht; },
    // Ein verpackter Schlüssel (aus einer Sicherung), mit dem Passwort des letzten Entsperrens
    // ausgepackt; null, wenn es nicht passt, undefined, solange keins da ist (gesperrt, oder seit
    // dem letzten Entsperren ein anderer Schlüssel zurückgespielt).
    async packeAusMitPasswort(fremd) {
      raeumeAuf();
      if (!loginPasswort) return undefined;
      const kopie = Buffer.from(loginPasswort);  // ein Sperren mittendrin löscht das gehaltene
      try {
        return await packeAus(fremd, kopie);
      } finally {
        kopie.fill(0);
      }
    },
    // Ein zurückgespielter Store bringt einen anderen verpackten Schlüssel: er gilt nach dem nächsten Entsperren.
    vergissSchluessel,
    // Für geschützte Anfragen: prüft und zählt die Anfrage als Nutzung.
    pruefe(sitzung) {
      if (!istOffen(sitzung.id)) return false;
      offen.get(sitzung.id).zuletzt = Date.now();
      return true;
    },
    vergiss(sitzungId) {
      offen.delete(sitzungId);
      if (offen.size === 0) vergissSchluessel();
      melde(sitzungId, 'abgemeldet');
    },
    leerlaufMs,
    leerlaufMin,
    // Wer an der Entsperrung hängt (Terminal, Remote-Desktop), hört hier von Sperren und Abmelden.
    beobachte(fn) {
      beobachter.add(fn);
      return () => beobachter.delete(fn);
    },
  };
}

module.exports = { erzeugeTresor, istVerpackung };
