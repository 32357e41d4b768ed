'use strict';
// HTTP-Schicht: Routentabelle, Anmeldeprüfung, JSON-Körper, Fehlerantworten und statische Dateien.
const fs = require('fs');
const http = require('http');
const path = require('path');

const MAX_JSON = 1024 * 1024; // 1 MiB für JSON-Körper
const MAX_VERWERFEN = 8 * 1024 * 1024; // so viel wird von zu großen Körpern noch gelesen, dann getrennt

class AnfrageFehler extends Error {
  constructor(status, text, zusatz) {
    super(text);
    this.status = status;
    this.zusatz = zusatz || {};
  }
}

function fehler(status, text, zusatz) {
  return new AnfrageFehler(status, text, zusatz);
}

const SICHERHEITS_KOPF = {
  'X-Content-Type-Options': 'nosniff',
  'X-Frame-Options': 'DENY',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
    "img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
};

function setzeKoepfe(res) {
  for (const [k, v] of Object.entries(SICHERHEITS_KOPF)) res.setHeader(k, v);
}

// Eine Antwort aus fertigen JSON-Stücken: große Abschnitte macht der Store einmal je Änderung zu
// Text, und jede Antwort sendet diese Bytes, ohne sie noch einmal zu erzeugen.
class JsonStuecke {
  constructor(stuecke) {
    this.stuecke = stuecke.map((s) => (typeof s === 'string' ? Buffer.from(s, 'utf8') : s));
  }
}

function jsonStuecke(stuecke) {
  return new JsonStuecke(stuecke);
}

function sendeJson(res, status, wert) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  const stuecke = wert instanceof JsonStuecke ? wert.stuecke : [Buffer.from(JSON.stringify(wert), 'utf8')];
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': stuecke.reduce((n, s) => n + s.length, 0),
    'Cache-Control': 'no-store',
  });
  sendeInStuecken(res, stuecke);
}

// Große Antworten gehen in Stücken hinaus, höchstens eines je Antwort und Runde der
// Ereignisschleife: sonst kopierte eine Runde viele Megabyte in die Sockets, und jede kleine
// Anfrage wartete dahinter.
const SENDESTUECK = 128 * 1024;
function sendeInStuecken(res, stuecke) {
  let i = 0;
  let ab = 0;
  const weiter = () => {
    while (i < stuecke.length) {
      if (res.destroyed) return;
      const teil = stuecke[i].subarray(ab, ab + SENDESTUECK);
      ab += teil.length;
      if (ab >= stuecke[i].length) {
        i++;
        ab = 0;
      }
      if (!res.write(teil)) {
        res.once('drain', () => setImmediate(weiter));
        return;
      }
      if (teil.length === SENDESTUECK) {
        setImmediate(weiter);
        return;
      }
    }
    res.end();
  };
  weiter();
}

// Eine volle Platte ist kein Fehler des Servers: der Benutzer kann sie beheben, und was schon
// gespeichert war, bleibt. Alles, was schreibt, meldet sie mit diesem Text.
const PLATTE_VOLL = 'Die Festplatte des Servers ist voll; nichts wurde gespeichert. Bitte auf dem Server Platz schaffen.';

function istPlatteVoll(e) {
  return Boolean(e) && (e.code === 'ENOSPC' || e.code === 'EDQUOT');
}

function sendeFehler(res, e) {
  if (e instanceof AnfrageFehler) {
    sendeJson(res, e.status, { ...e.zusatz, fehler: e.message });
  } else if (istPlatteVoll(e)) {
    sendeJson(res, 507, { fehler: PLATTE_VOLL });
  } else {
    console.error('Interner Fehler:', e && e.stack ? e.stack : e);
    sendeJson(res, 500, { fehler: 'Interner Fehler des Servers' });
  }
}

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

function istLoopback(req) {
  return LOOPBACK.has(req.socket.remoteAddress);
}

// Schutz gegen DNS-Rebinding: eine fremde Seite, deren Name auf 127.0.0.1 zeigt, trägt ihren Namen im Host-Kopf.
function istLokalerHost(req) {
  const host = String(req.headers.host || '').toLowerCase();
  const name = host.startsWith('[') ? host.slice(0, host.indexOf(']') + 1) : host.split(':')[0];
  return name === '127.0.0.1' || name === 'localhost' || name === '[::1]';
}

// Ein Browser schickt bei fremden Seiten immer Origin mit; der Desktop-Client schickt keinen.
function istFremderUrsprung(req) {
  const ursprung = req.headers.origin;
  if (ursprung === undefined) return false;
  return ursprung !== `http://${req.headers.host}`;
}

function liesKoerper(req) {
  return new Promise((erfuellt, abgelehnt) => {
    const zuGross = () => fehler(413, 'Die Anfrage ist zu groß (höchstens 1 MiB).');
    // Ein angekündigter zu großer Körper wird nicht erst gelesen: der Client erfährt es sofort.
    if (Number(req.headers['content-length'] || 0) > MAX_JSON) {
      abgelehnt(zuGross());
      return;
    }
    const teile = [];
    let laenge = 0;
    let entschieden = false;
    req.on('data', (stueck) => {
      if (entschieden) return;
      laenge += stueck.length;
      if (laenge > MAX_JSON) {
        entschieden = true;
        abgelehnt(zuGross());
        return;
      }
      teile.push(stueck);
    });
    req.on('end', () => {
      if (entschieden) return;
      entschieden = true;
      erfuellt(Buffer.concat(teile));
    });
    req.on('error', abgelehnt);
  });
}

// Streng dekodiert: ein Ersatzzeichen an Stelle kaputter Bytes hieße, etwas anderes zu speichern als gesendet.
const UTF8 = new TextDecoder('utf-8', { fatal: true });

const ESCAPE = /\\(?:u([0-9a-fA-F]{4})|.)/gs;

// Ein "\ud800" ohne seine zweite Hälfte direkt dahinter ist kein Zeichen: UTF-8 kann es nicht tragen,
// gespeichert käme es nicht mehr lesbar heraus. Nur über ein Escape kommt es in den Text; gelesen
// nach JSON.parse beginnt jeder Backslash eines, und der Reihe nach ist ein "\\u" keins.
function hatEinzelnesSurrogat(text) {
  if (!text.includes('\\u')) return false;
  let zweiteHaelfteBei = -1;
  for (const m of text.matchAll(ESCAPE)) {
    const c = m[1] === undefined ? -1 : parseInt(m[1], 16);
    const zweite = c >= 0xdc00 && c <= 0xdfff;
    if (zweiteHaelfteBei >= 0 ? m.index !== zweiteHaelfteBei || !zweite : zweite) return true;
    zweiteHaelfteBei = zweiteHaelfteBei < 0 && c >= 0xd800 && c <= 0xdbff ? m.index + m[0].length : -1;
  }
  return zweiteHaelfteBei >= 0;
}

async function liesJson(req) {
  const roh = await liesKoerper(req);
  if (roh.length === 0) return {};
  const art = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (art !== 'application/json') throw fehler(415, 'Bitte JSON senden (Content-Type: application/json).');
  let text;
  try {
    text = UTF8.decode(roh);
  } catch (e) {
    throw fehler(400, 'Die Anfrage ist kein gültiges UTF-8.');
  }
  let wert;
  try {
    wert = JSON.parse(text);
  } catch (e) {
    throw fehler(400, 'Ungültiges JSON in der Anfrage.');
  }
  if (hatEinzelnesSurrogat(text)) throw fehler(400, 'Die Anfrage ist kein gültiges UTF-8.');
  if (wert === null || typeof wert !== 'object' || Array.isArray(wert)) {
    throw fehler(400, 'Die Anfrage muss ein JSON-Objekt sein.');
  }
  return wert;
}

const DATEIARTEN = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.woff2': 'font/woff2',
};

// Nur Dateien unter web/ und vendor/ sind öffentlich; alles andere des Baums (server/, config.json,
// der Datenordner) ist über diesen Weg nicht erreichbar.
function statischerPfad(wurzel, urlPfad) {
  let pfad;
  try {
    pfad = decodeURIComponent(urlPfad);
  } catch (e) {
    return null;
  }
  if (pfad === '/') pfad = '/index.html';
  if (pfad.includes('\0') || pfad.includes('\\')) return null;
  const teile = pfad.split('/').slice(1);
  if (teile.some((t) => t === '' || t === '.' || t === '..')) return null;
  const basis = teile[0] === 'vendor' ? path.join(wurzel, 'vendor') : path.join(wurzel, 'web');
  const rest = teile[0] === 'vendor' ? teile.slice(1) : teile;
  if (rest.length === 0) return null;
  const ziel = path.resolve(basis, ...rest);
  if (!ziel.startsWith(basis + path.sep)) return null;
  return ziel;
}

function sendeDatei(req, res, wurzel, urlPfad) {
  const ziel = statischerPfad(wurzel, urlPfad);
  let info = null;
  if (ziel) {
    try { info = fs.statSync(ziel); } catch (e) { info = null; }
  }
  if (!info || !info.isFile()) {
    sendeJson(res, 404, { fehler: 'Nicht gefunden' });
    return;
  }
  const inhalt = fs.readFileSync(ziel);
  res.writeHead(200, {
    'Content-Type': DATEIARTEN[path.extname(ziel).toLowerCase()] || 'application/octet-stream',
    'Content-Length': inhalt.length,
    'Cache-Control': 'no-cache',
  });
  res.end(req.method === 'HEAD' ? undefined : inhalt);
}

function verwirfRest(req) {
  let verworfen = 0;
  req.on('data', (stueck) => {
    verworfen += stueck.length;
    if (verworfen > MAX_VERWERFEN) req.destroy();
  });
  req.resume();
}

// Lehnt einen Upgrade-Request (WebSocket) mit einer kleinen JSON-Antwort ab und schließt den Socket.
function lehneUpgradeAb(socket, status, text, kopf = {}) {
  const body = JSON.stringify({ fehler: text });
  const zeilen = [`HTTP/1.1 ${status} ${http.STATUS_CODES[status] || 'Fehler'}`,
    'Content-Type: application/json; charset=utf-8', `Content-Length: ${Buffer.byteLength(body)}`,
    'Cache-Control: no-store', 'Connection: close'];
  for (const [k, v] of Object.entries(kopf)) zeilen.push(`${k}: ${v}`);
  if (socket.writable) socket.end(`${zeilen.join('\r\n')}\r\n\r\n${body}`);
  setTimeout(() => socket.destroy(), 1000).unref();
}

// Solange eine Sicherung zurückgespielt wird, ändert keine Anfrage etwas: was erst nach dem Sichern
// des Stands davor ankäme, landete in den Ordnern und Abschnitten, die das Zurückspielen gleich
// ersetzt, und stünde weder im neuen Stand noch in dieser Sicherung.
const ZURUECKSPIELEN = 'Gerade wird eine Sicherung zurückgespielt; bitte gleich noch einmal.';

function erzeugeSchreibsperre() {
  let gesperrt = false;
  let runde = 0;  // zählt die Sperren: ein Upload, über den eine hinwegging, gilt nicht mehr
  const laufend = new Set();  // Änderungen, die vor der Sperre angefangen haben und noch warten
  return {
    // Vor einer Änderung; wirft, solange gesperrt ist oder seit `seit` gesperrt war. Gibt die Runde.
    pruefe(seit = runde) {
      if (gesperrt || seit !== runde) throw fehler(503, ZURUECKSPIELEN);
      return runde;
    },
    // Führt eine Änderung aus; wartet sie auf etwas, wartet eine Sperre auf sie.
    fuehreAus(fn) {
      const ergebnis = fn();
      if (!(ergebnis instanceof Promise)) return ergebnis;
      laufend.add(ergebnis);
      const weg = () => laufend.delete(ergebnis);
      ergebnis.then(weg, weg);
      return ergebnis;
    },
    // Ab jetzt ändert keine Anfrage mehr etwas; fertig, wenn die angefangenen fertig sind.
    async sperre() {
      gesperrt = true;
      runde++;
      while (laufend.size) await Promise.allSettled([...laufend]);
    },
    gibFrei() {
      gesperrt = false;
    },
  };
}

function erzeuge() {
  const genau = new Map(); // pfad -> Map(methode -> route)
  const upgrades = new Map(); // pfad -> handler({req, socket, kopf, pfad, query})
  const praefixe = []; // [{praefix, methode, route}]

  const schreibsperre = erzeugeSchreibsperre();

  // optionen: oeffentlich (ohne Anmeldung), nurLokal (nur von 127.0.0.1), tresor (nur entsperrt),
  // nurAnmeldung (nicht mit einem Schlüssel der Brücke oder der API),
  // roh (der Handler schreibt die Antwort selbst), praefix (pfad ist ein Präfix),
  // strom (der Körper wird nicht als JSON gelesen; der Handler fragt vor dem Speichern
  // anfrage.darfSchreiben()), ohneSperre (ein POST, der nichts ändert, was ein Zurückspielen
  // ersetzt: er geht auch währenddessen).
  function route(methode, pfad, handler, optionen = {}) {
    const eintrag = { methode, handler, ...optionen };
    if (optionen.praefix) {
      praefixe.push({ praefix: pfad, eintrag });
      return;
    }
    if (!genau.has(pfad)) genau.set(pfad, new Map());
    genau.get(pfad).set(methode, eintrag);
  }

  function finde(methode, pfad) {
    let methoden = genau.get(pfad);
    if (!methoden) {
      const treffer = praefixe.filter((p) => pfad.startsWith(p.praefix) && pfad.length > p.praefix.length);
      if (treffer.length) methoden = new Map(treffer.map((p) => [p.eintrag.methode, p.eintrag]));
    }
    if (!methoden) return { art: 'unbekannt' };
    const m = methode === 'HEAD' ? 'GET' : methode;
    if (!methoden.has(m)) return { art: 'methode', offen: [...methoden.values()].every((r) => r.oeffentlich) };
    return { art: 'route', eintrag: methoden.get(m) };
  }

  async function bearbeite(req, res, kern) {
    let url;
    try {
      url = new URL(req.url, 'http://server.invalid');
    } catch (e) {
      throw fehler(400, 'Ungültige Adresse.');
    }
    const pfad = url.pathname;
    if (kern.waechter) kern.waechter.pruefe(req);
    // Außerhalb von /api/ liegen die statischen Dateien, außer wo ein Modul eine Route angemeldet hat.
    if (!pfad.startsWith('/api/') && finde(req.method, pfad).art === 'unbekannt') {
      if (req.method !== 'GET' && req.method !== 'HEAD') throw fehler(405, 'Methode nicht erlaubt.');
      if (kern.besucher) kern.besucher.erfasse(req, pfad);
      sendeDatei(req, res, kern.konfig.wurzel, pfad);
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD' && istFremderUrsprung(req)) {
      throw fehler(403, 'Anfragen fremder Webseiten sind nicht erlaubt.');
    }
    const gefunden = finde(req.method, pfad);
    const eintrag = gefunden.eintrag;
    const oeffentlich = eintrag ? eintrag.oeffentlich : gefunden.offen;
    const sitzung = oeffentlich ? null : kern.login.sitzungAus(req);
    if (!oeffentlich && !sitzung) throw fehler(401, 'Nicht angemeldet');
    if (gefunden.art === 'unbekannt') throw fehler(404, 'Unbekannter Pfad.');
    if (gefunden.art === 'methode') throw fehler(405, 'Methode nicht erlaubt.');
    if (eintrag.nurLokal && !(istLoopback(req) && istLokalerHost(req))) {
      throw fehler(403, 'Das geht nur auf diesem PC (über http://127.0.0.1).');
    }
    // Vor dem Tresor: wozu entsperren, wenn der Schlüssel es ohnehin nicht darf.
    if (eintrag.nurAnmeldung && kern.login.istSchluessel(sitzung)) {
      throw fehler(403, 'Das geht nur mit einer Anmeldung, nicht mit einem Schlüssel.');
    }
    if (eintrag.tresor && !kern.tresor.pruefe(sitzung)) {
      throw fehler(423, 'Der Tresor ist gesperrt. Bitte erst entsperren.', { gesperrt: true });
    }
    // strom: der Handler liest den Körper selbst (rohe Bytes, etwa ein Datei-Upload).
    const koerper = req.method === 'POST' && !eintrag.strom ? await liesJson(req) : {};
    // Erst nach dem Körper, in derselben Runde wie der Handler: so ist eine Änderung entweder
    // ganz vor einer Sperre oder gar nicht.
    const schreibt = req.method === 'POST' && !eintrag.ohneSperre;
    const runde = schreibt ? schreibsperre.pruefe() : null;
    const anfrage = {
      req, res, pfad, query: url.searchParams, koerper, sitzung,
      adresse: req.socket.remoteAddress || '?',
      darfSchreiben: () => (schreibt ? schreibsperre.pruefe(runde) : null),
    };
    // Ein Upload wird nicht abgewartet: er fragt, bevor er speichert, und gilt nur ohne Sperre dazwischen.
    const ergebnis = await (schreibt && !eintrag.strom ? schreibsperre.fuehreAus(() => eintrag.handler(anfrage)) : eintrag.handler(anfrage));
    if (!eintrag.roh) sendeJson(res, 200, ergebnis === undefined ? {} : ergebnis);
  }

  function bediene(req, res, kern) {
    setzeKoepfe(res);
    bearbeite(req, res, kern).catch((e) => {
      // Ein abgelehnter Körper wird nicht zu Ende gelesen: die Antwort geht sofort hinaus, der Rest
      // wird verworfen, bis die Verbindung danach schließt (höchstens MAX_VERWERFEN Bytes).
      if (!req.complete) {
        if (!res.headersSent) res.setHeader('Connection', 'close');
        verwirfRest(req);
      }
      sendeFehler(res, e);
    });
  }

  // WebSocket-Endpunkte: der Handler prüft Anmeldung und Tresor selbst (terminal.js: pruefeAufbau).
  function upgrade(pfad, handler) {
    upgrades.set(pfad, handler);
  }

  function bedieneUpgrade(req, socket, kopf) {
    socket.on('error', () => socket.destroy());
    let url;
    try {
      url = new URL(req.url, 'http://server.invalid');
    } catch (e) {
      return lehneUpgradeAb(socket, 400, 'Ungültige Adresse.');
    }
    const handler = upgrades.get(url.pathname);
    if (!handler) return lehneUpgradeAb(socket, 404, 'Unbekannter Pfad.');
    try {
      handler({ req, socket, kopf, pfad: url.pathname, query: url.searchParams });
    } catch (e) {
      console.error('Interner Fehler:', e && e.stack ? e.stack : e);
      lehneUpgradeAb(socket, 500, 'Interner Fehler des Servers');
    }
  }

  return { route, bediene, upgrade, bedieneUpgrade, schreibsperre };
}

module.exports = {
  erzeuge, fehler, AnfrageFehler, sendeJson, jsonStuecke, statischerPfad, lehneUpgradeAb, istPlatteVoll, MAX_JSON, PLATTE_VOLL,
};
