'use strict';
// Anmeldung: Passwort-Hash (scrypt), 2FA nach RFC 6238, Bearer-Tokens und Schutz vor Durchprobieren.
const crypto = require('crypto');
const { fehler } = require('./router');
const { jetzt, neueId } = require('./store');
const { pruefeObjekt } = require('./sicherheit');

const SCRYPT = { N: 32768, r: 8, p: 1, laenge: 64 };
const TOTP_SCHRITT_S = 30;
const TOTP_STELLEN = 6;
const TOTP_TOLERANZ = 1; // ein Schritt davor und danach, gegen Uhrabweichung

// Fehlversuche je Client-Adresse: 5 innerhalb von 15 Minuten sperren die Adresse für 60 Sekunden.
const MAX_FEHLVERSUCHE = 5;
const FENSTER_MS = 15 * 60 * 1000;
const SPERRE_MS = 60 * 1000;
const MAX_ADRESSEN = 10000; // begrenzt den Speicher, falls viele Adressen es versuchen

const SITZUNG_KURZ_MS = 12 * 60 * 60 * 1000; // Anmeldungen ohne "dauerhaft"
const FALSCH = 'Passwort oder 2FA-Code falsch';
const CODE_FALSCH = Symbol('code falsch');

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function base32(bytes) {
  let bits = 0;
  let wert = 0;
  let text = '';
  for (const b of bytes) {
    wert = (wert << 8) | b;
    bits += 8;
    while (bits >= 5) {
      text += BASE32[(wert >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) text += BASE32[(wert << (5 - bits)) & 31];
  return text;
}

function ausBase32(text) {
  let bits = 0;
  let wert = 0;
  const bytes = [];
  for (const z of text.replace(/=+$/, '').toUpperCase()) {
    const i = BASE32.indexOf(z);
    if (i < 0) throw new Error('kein Base32');
    wert = (wert << 5) | i;
    bits += 5;
    if (bits >= 8) {
      bytes.push((wert >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return Buffer.from(bytes);
}

function totp(geheimnis, schritt) {
  const zaehler = Buffer.alloc(8);
  zaehler.writeBigUInt64BE(BigInt(schritt));
  const h = crypto.createHmac('sha1', ausBase32(geheimnis)).update(zaehler).digest();
  const o = h[h.length - 1] & 0xf;
  const n = ((h[o] & 0x7f) << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3];
  return String(n % 10 ** TOTP_STELLEN).padStart(TOTP_STELLEN, '0');
}

function aktuellerSchritt(ms = Date.now()) {
  return Math.floor(ms / 1000 / TOTP_SCHRITT_S);
}

function gleich(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

// Sucht den Zeitschritt, zu dem der Code passt und der noch nicht benutzt wurde; sonst null.
function findeSchritt(zugang, code, schritt = aktuellerSchritt()) {
  if (!/^\d{6}$/.test(code)) return null;
  const benutzt = new Set(zugang.benutzteSchritte || []);
  for (let s = schritt - TOTP_TOLERANZ; s <= schritt + TOTP_TOLERANZ; s++) {
    if (gleich(totp(zugang.totp.geheimnis, s), code) && !benutzt.has(s)) return s;
  }
  return null;
}

// Merkt sich den Schritt; ältere als das Toleranzfenster braucht niemand mehr.
function verbrauche(zugang, schritt) {
  const grenze = aktuellerSchritt() - TOTP_TOLERANZ - 1;
  zugang.benutzteSchritte = (zugang.benutzteSchritte || []).filter((s) => s >= grenze).concat([schritt]);
}

function scrypt(passwort, salz, p) {
  return new Promise((erfuellt, abgelehnt) => {
    crypto.scrypt(passwort, salz, p.laenge, { N: p.N, r: p.r, p: p.p, maxmem: 128 * p.N * p.r * 2 },
      (e, schluessel) => (e ? abgelehnt(e) : erfuellt(schluessel)));
  });
}

async function hashePasswort(passwort) {
  const salz = crypto.randomBytes(16);
  const hash = await scrypt(passwort, salz, SCRYPT);
  return { ...SCRYPT, salz: salz.toString('base64'), hash: hash.toString('base64') };
}

async function pruefePasswort(gespeichert, passwort) {
  const soll = Buffer.from(gespeichert.hash, 'base64');
  const ist = await scrypt(passwort, Buffer.from(gespeichert.salz, 'base64'), gespeichert);
  return soll.length === ist.length && crypto.timingSafeEqual(soll, ist);
}

function tokenHash(token) {
  return crypto.createHash('sha256').update(token).digest('hex');
}

function neuesGeheimnis() {
  return base32(crypto.randomBytes(20));
}

// Schlüssel der PC-Brücke (aus der Anmeldung) und API-Schlüssel (aus /api/zugang/schluessel).
function istSchluessel(sitzung) {
  return sitzung.art === 'bruecke' || sitzung.art === 'schluessel';
}

function abgelaufen(sitzung) {
  return !sitzung.dauerhaft && Date.now() - Date.parse(sitzung.erstellt) > SITZUNG_KURZ_MS;
}

function erzeugeBegrenzer() {
  const adressen = new Map(); // adresse -> {anzahl, seit, gesperrtBis}

  function raeumeAuf(t) {
    for (const [a, z] of adressen) if (z.gesperrtBis <= t && t - z.seit > FENSTER_MS) adressen.delete(a);
  }

  return {
    gesperrt(adresse, t = Date.now()) {
      const z = adressen.get(adresse);
      return Boolean(z && z.gesperrtBis > t);
    },
    // Gibt true zurück, wenn dieser Fehlversuch die Adresse sperrt.
    fehlversuch(adresse, t = Date.now()) {
      if (adressen.size >= MAX_ADRESSEN) raeumeAuf(t);
      let z = adressen.get(adresse);
      if (!z || t - z.seit > FENSTER_MS) {
        z = { anzahl: 0, seit: t, gesperrtBis: 0 };
        adressen.set(adresse, z);
      }
      z.anzahl += 1;
      if (z.anzahl >= MAX_FEHLVERSUCHE) {
        z.gesperrtBis = t + SPERRE_MS;
        z.anzahl = 0;
        z.seit = t;
        return true;
      }
      return false;
    },
    erfolg(adresse) {
      adressen.delete(adresse);
    },
  };
}

// Ohne 2FA nur ein Server, der nur auf diesem PC lauscht; ein Domain-Server verlangt sie immer.
function ohne2faErlaubt(konfig) {
  return konfig.modus === 'lokal' && ['127.0.0.1', '::1', 'localhost'].includes(konfig.host);
}

function erzeugeLogin(kern) {
  const begrenzer = erzeugeBegrenzer();
  const zuletzt = new Map(); // sitzungId -> Zeit der letzten Anfrage

  // Prüft Passwort und 2FA-Code gegen Durchprobieren geschützt; bei Erfolg läuft aendere(kopie)
  // im selben Schreibvorgang, der den Code als verbraucht merkt.
  async function pruefeZugang(adresse, passwort, code, fehlerStatus, aendere) {
    if (!kern.store.daten.zugang) {
      throw fehler(403, 'Der Server ist noch nicht eingerichtet. Bitte zuerst /einrichtung.html im Browser öffnen.');
    }
    if (begrenzer.gesperrt(adresse)) throw fehler(429, 'Zu viele Fehlversuche. Bitte später erneut versuchen.');
    const passwortOk = await pruefePasswort(kern.store.daten.zugang.passwort, passwort);
    let ergebnis;
    let ok = false;
    if (passwortOk) {
      try {
        kern.store.aendere((kopie) => {
          if (kopie.zugang.totp) {
            const schritt = findeSchritt(kopie.zugang, code.trim());
            if (schritt === null) throw CODE_FALSCH;
            verbrauche(kopie.zugang, schritt);
          } else if (!ohne2faErlaubt(kern.konfig)) {
            // Ohne 2FA eingerichtet, aber jetzt von außen erreichbar: dann kommt niemand ohne Code hinein.
            throw fehler(403, 'Dieser Server verlangt 2FA, wurde aber ohne 2FA eingerichtet. Bitte neu einrichten.');
          }
          ergebnis = aendere ? aendere(kopie) : undefined;
        });
        ok = true;
      } catch (e) {
        if (e !== CODE_FALSCH) throw e;
      }
    }
    if (!ok) {
      if (kern.waechter) kern.waechter.melde('login', adresse, FALSCH);
      if (begrenzer.fehlversuch(adresse)) {
        kern.meldungen.neu('Anmeldung gesperrt', `Zu viele Fehlversuche von ${adresse}; die Adresse ist für eine Minute gesperrt.`);
        if (kern.waechter) kern.waechter.melde('sperre', adresse, 'Zu viele Fehlversuche: für eine Minute gesperrt');
      }
      throw fehler(fehlerStatus, FALSCH);
    }
    begrenzer.erfolg(adresse);
    return ergebnis;
  }

  // Legt eine Sitzung an und gibt das Token zurück; gespeichert wird nur sein SHA-256.
  // Ein neuer Schlüssel ersetzt einen gleichen Namens, mit dem nie eine Anfrage kam: den einer
  // Anmeldung, deren Angebot nie angenommen wurde. Einer, mit dem schon etwas lief, bleibt.
  function neueSitzung(kopie, { art, name, dauerhaft }) {
    const schluessel = istSchluessel({ art });
    kopie.sitzungen = kopie.sitzungen.filter((s) => !abgelaufen(s) && // abgelaufene nicht ewig mitschleppen
      !(schluessel && s.unbenutzt === true && s.name === name && istSchluessel(s)));
    const token = crypto.randomBytes(32).toString('base64url');
    const sitzung = { id: neueId('s'), hash: tokenHash(token), art, name, dauerhaft, erstellt: jetzt() };
    if (schluessel) sitzung.unbenutzt = true;
    kopie.sitzungen.push(sitzung);
    return token;
  }

  // Die erste Anfrage mit einem Schlüssel macht ihn zum benutzten; einmal je Schlüssel in die Datei.
  function merkeBenutzt(sitzung) {
    try {
      kern.store.aendere((kopie) => {
        const s = kopie.sitzungen.find((x) => x.id === sitzung.id);
        if (s) delete s.unbenutzt;
      });
    } catch (e) {
      console.error('Die Nutzung eines Schlüssels ist nicht gespeichert:', e.message);
    }
  }

  function sitzungAus(req) {
    const kopf = String(req.headers.authorization || '');
    const treffer = /^Bearer ([A-Za-z0-9_-]{20,200})$/.exec(kopf);
    if (!treffer) return null;
    const hash = tokenHash(treffer[1]);
    const sitzung = kern.store.daten.sitzungen.find((s) => s.hash === hash);
    if (!sitzung || abgelaufen(sitzung)) return null;
    if (sitzung.unbenutzt === true) merkeBenutzt(sitzung);
    // Die letzte Nutzung nur im Speicher: jede Anfrage in die Datei zu schreiben wäre zu teuer.
    zuletzt.set(sitzung.id, jetzt());
    return sitzung;
  }

  async function meldeAn(anfrage) {
    const k = pruefeObjekt(anfrage.koerper, {
      passwort: { typ: 'text', pflicht: true, max: 1024 },
      code: { typ: 'text', max: 16 },
      art: { typ: 'text', max: 32 },
      name: { typ: 'text', max: 200 },
      dauerhaft: { typ: 'bool' },
      bruecke: { typ: 'bool' },
    });
    return pruefeZugang(anfrage.adresse, k.passwort, k.code || '', 401, (kopie) => {
      const antwort = {
        token: neueSitzung(kopie, { art: k.art || 'app', name: k.name || 'Unbekanntes Gerät', dauerhaft: k.dauerhaft === true }),
      };
      if (k.bruecke === true) {
        antwort.brueckeSchluessel = neueSitzung(kopie, { art: 'bruecke', name: 'PC-Brücke', dauerhaft: true });
      }
      return antwort;
    });
  }

  // Auch ein Schlüssel meldet sich so selbst ab: so zieht die App einen zurück, den sie nicht braucht.
  function meldeAb(anfrage) {
    beende([anfrage.sitzung.id]);
    return { abgemeldet: true };
  }

  // Schlüssel der PC-Brücke und API-Schlüssel heißen für den Client beide "schluessel".
  function zeile(s) {
    const art = istSchluessel(s) ? 'schluessel' : s.art === 'browser' ? 'browser' : s.art;
    const ablauf = s.dauerhaft ? '' : new Date(Date.parse(s.erstellt) + SITZUNG_KURZ_MS).toISOString();
    const tresor = kern.tresor.status(s);
    return {
      id: s.id, name: s.name, art, zuletzt: zuletzt.get(s.id) || s.erstellt, ablauf, dauerhaft: tresor.dauerhaft === true,
    };
  }

  function zugang(anfrage) {
    return {
      lokal: kern.konfig.modus === 'lokal',
      ich: anfrage.sitzung.id,
      sitzungen: kern.store.daten.sitzungen.filter((s) => !abgelaufen(s)).map(zeile),
    };
  }

  function beende(ids) {
    if (ids.length === 0) return;
    const weg = new Set(ids);
    kern.store.aendere((kopie) => {
      kopie.sitzungen = kopie.sitzungen.filter((s) => !weg.has(s.id));
    });
    for (const id of ids) {
      zuletzt.delete(id);
      kern.tresor.vergiss(id);
      kern.ereignisse.trenneSitzung(id);
    }
  }

  function neuerSchluessel(anfrage) {
    const k = pruefeObjekt(anfrage.koerper, { name: { typ: 'text', pflicht: true, max: 200 } });
    const name = k.name.trim();
    if (!name) throw fehler(400, 'Bitte einen Namen für den Schlüssel angeben.');
    let schluessel;
    kern.store.aendere((kopie) => {
      schluessel = neueSitzung(kopie, { art: 'schluessel', name, dauerhaft: true });
    });
    return { schluessel };
  }

  function widerrufe(anfrage) {
    const k = pruefeObjekt(anfrage.koerper, { id: { typ: 'text', pflicht: true, max: 100 } });
    if (!kern.store.daten.sitzungen.some((s) => s.id === k.id)) throw fehler(404, 'Diese Anmeldung gibt es nicht mehr.');
    beende([k.id]);
    return { ok: true };
  }

  // Alle anderen Geräte: jede Anmeldung außer der eigenen; API-Schlüssel werden einzeln widerrufen.
  function meldeAlleAb(anfrage) {
    const ich = anfrage.sitzung.id;
    beende(kern.store.daten.sitzungen.filter((s) => s.id !== ich && !istSchluessel(s)).map((s) => s.id));
    return { ok: true };
  }

  return { pruefeZugang, sitzungAus, meldeAn, meldeAb, neueSitzung, zugang, neuerSchluessel, widerrufe, meldeAlleAb, istSchluessel };
}

function registriere(router, kern) {
  kern.login = erzeugeLogin(kern);
  // An- und Abmelden ändern nur Sitzungen, die keine Sicherung enthält: sie gehen auch, während
  // eine zurückgespielt wird.
  router.route('POST', '/api/login', (a) => kern.login.meldeAn(a), { oeffentlich: true, ohneSperre: true });
  router.route('POST', '/api/logout', (a) => kern.login.meldeAb(a), { ohneSperre: true });
  // Wer Schlüssel anlegt oder Geräte abmeldet, muss den Tresor entsperrt haben, und zwar als
  // Anmeldung: ein Schlüssel, der weitere ausstellt, überlebte seinen eigenen Widerruf.
  const zugang = { tresor: true, nurAnmeldung: true };
  router.route('GET', '/api/zugang', (a) => kern.login.zugang(a), zugang);
  router.route('POST', '/api/zugang/schluessel', (a) => kern.login.neuerSchluessel(a), zugang);
  // Zugang beenden geht wie das Abmelden immer, auch während eine Sicherung zurückgespielt wird.
  router.route('POST', '/api/zugang/widerrufen', (a) => kern.login.widerrufe(a), { ...zugang, ohneSperre: true });
  router.route('POST', '/api/zugang/alle-abmelden', (a) => kern.login.meldeAlleAb(a), { ...zugang, ohneSperre: true });
}

module.exports = {
  registriere, totp, base32, ausBase32, aktuellerSchritt, findeSchritt, hashePasswort, pruefePasswort,
  neuesGeheimnis, tokenHash, erzeugeBegrenzer, ohne2faErlaubt, MAX_FEHLVERSUCHE, SPERRE_MS,
};
