'use strict';
// Gemeinsame Werkzeuge der Servertests: Server als Kindprozess, HTTP-Anfragen, SSE-Leser, WebSocket, TOTP.
const { spawn } = require('child_process');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const BAUM = path.resolve(__dirname, '..', '..', 'eingebettet');
const INDEX = path.join(BAUM, 'server', 'index.js');
const PORTZEILE = /^Server läuft auf http:\/\/127\.0\.0\.1:(\d+)$/;

// Die Ordner gehen mit dem Testprozess; sonst bliebe jeder Lauf ein paar hundert davon liegen.
const tempOrdnerListe = [];
process.on('exit', () => {
  for (const ordner of tempOrdnerListe) {
    try { fs.rmSync(ordner, { recursive: true, force: true }); } catch (e) { /* ein Kind schreibt noch */ }
  }
});

function tempOrdner() {
  const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-test-'));
  tempOrdnerListe.push(ordner);
  return ordner;
}

// Umgebung ohne die TW_-Variablen des Aufrufers, damit kein Test einen echten Server trifft.
function umgebung(zusatz) {
  const u = {};
  for (const [k, v] of Object.entries(process.env)) if (!k.startsWith('TW_')) u[k] = v;
  return { ...u, ...zusatz };
}

// Startet den Server mit eigenem Datenordner auf einem freien Port und liest den Port aus seiner Zeile.
function starteServer(optionen = {}) {
  const ordner = optionen.ordner || tempOrdner();
  const daten = path.join(ordner, 'daten');
  if (optionen.store) {
    fs.mkdirSync(daten, { recursive: true });
    fs.writeFileSync(path.join(daten, 'store.json'), typeof optionen.store === 'string' ? optionen.store : JSON.stringify(optionen.store));
  }
  const kind = spawn(process.execPath, [INDEX], {
    cwd: BAUM,
    env: umgebung({ TW_DATA: daten, TW_PORT: '0', TW_CONFIG: path.join(ordner, 'config.json'), ...optionen.env }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let ausgabe = '';
  let fehlerText = '';
  kind.stderr.on('data', (d) => { fehlerText += d; });
  return new Promise((erfuellt, abgelehnt) => {
    const frist = setTimeout(() => abgelehnt(new Error(`Server meldet keinen Port: ${ausgabe}${fehlerText}`)), 10000);
    kind.stdout.on('data', (d) => {
      ausgabe += d;
      const zeile = ausgabe.split('\n')[0];
      const t = PORTZEILE.exec(zeile);
      if (t && ausgabe.includes('\n')) {
        clearTimeout(frist);
        erfuellt({
          kind, ordner, daten, port: Number(t[1]), basis: `http://127.0.0.1:${t[1]}`,
          ausgabe: () => ausgabe, fehler: () => fehlerText,
          stoppe: () => new Promise((fertig) => {
            if (kind.exitCode !== null || kind.signalCode !== null) return fertig();
            kind.once('exit', () => fertig());
            kind.kill('SIGTERM');
          }),
        });
      }
    });
    kind.on('exit', (code) => {
      clearTimeout(frist);
      abgelehnt(Object.assign(new Error(`Server endete mit ${code}: ${fehlerText}`), { code, stderr: fehlerText }));
    });
  });
}

// Eine HTTP-Anfrage; koerper wird als JSON gesendet, roh als Bytes mit eigenem Content-Type.
function anfrage(server, methode, pfad, optionen = {}) {
  return new Promise((erfuellt, abgelehnt) => {
    const kopf = { ...(optionen.kopf || {}) };
    if (optionen.token) kopf.Authorization = `Bearer ${optionen.token}`;
    let koerper = null;
    if (optionen.roh !== undefined) {
      koerper = Buffer.isBuffer(optionen.roh) ? optionen.roh : Buffer.from(optionen.roh);
      if (!kopf['Content-Type']) kopf['Content-Type'] = 'application/json';
    } else if (optionen.koerper !== undefined) {
      koerper = Buffer.from(JSON.stringify(optionen.koerper));
      kopf['Content-Type'] = 'application/json';
    }
    if (koerper) kopf['Content-Length'] = koerper.length;
    const req = http.request(`${server.basis}${pfad}`, { method: methode, headers: kopf }, (res) => {
      const teile = [];
      res.on('data', (d) => teile.push(d));
      res.on('end', () => {
        const text = Buffer.concat(teile).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch (e) { json = undefined; }
        erfuellt({ status: res.statusCode, kopf: res.headers, text, json });
      });
    });
    req.on('error', abgelehnt);
    req.end(koerper || undefined);
  });
}

// Liest einen Ereignisstrom und sammelt die Ereignisse (Name und geparste Daten).
function oeffneStrom(server, token) {
  return new Promise((erfuellt, abgelehnt) => {
    const ereignisse = [];
    const wartende = [];
    let ende = false;
    const pruefe = () => {
      for (const w of [...wartende]) {
        const e = ereignisse.find(w.passt);
        if (e || (ende && w.mitEnde)) {
          wartende.splice(wartende.indexOf(w), 1);
          clearTimeout(w.frist);
          w.erfuellt(e || null);
        }
      }
    };
    const req = http.get(`${server.basis}/api/events`, { headers: { Authorization: `Bearer ${token}` } }, (res) => {
      let puffer = '';
      let name = '';
      res.setEncoding('utf8');
      res.on('data', (d) => {
        puffer += d;
        let i;
        while ((i = puffer.indexOf('\n')) >= 0) {
          const zeile = puffer.slice(0, i).replace(/\r$/, '');
          puffer = puffer.slice(i + 1);
          if (zeile.startsWith('event:')) name = zeile.slice(6).trim();
          else if (zeile.startsWith('data:')) ereignisse.push({ name, daten: JSON.parse(zeile.slice(5).trim()) });
        }
        pruefe();
      });
      res.on('end', () => { ende = true; pruefe(); });
      erfuellt({
        status: res.statusCode,
        kopf: res.headers,
        ereignisse,
        beendet: () => ende,
        warte(passt, ms = 5000) {
          return new Promise((ok, nein) => {
            const w = { passt, erfuellt: ok, frist: setTimeout(() => nein(new Error(`Ereignis kam nicht: ${JSON.stringify(ereignisse)}`)), ms) };
            wartende.push(w);
            pruefe();
          });
        },
        warteAufEnde(ms = 5000) {
          return new Promise((ok, nein) => {
            if (ende) return ok();
            const frist = setTimeout(() => nein(new Error('Strom blieb offen')), ms);
            res.on('end', () => { clearTimeout(frist); ok(); });
          });
        },
        schliesse: () => req.destroy(),
      });
    });
    req.on('error', (e) => { if (!ende) abgelehnt(e); });
  });
}

function rahmen(op, nutz, { fin = true, maske = true } = {}) {
  const daten = Buffer.isBuffer(nutz) ? nutz : Buffer.from(nutz);
  const n = daten.length;
  const kopf = [((fin ? 0x80 : 0) | op)];
  const m = maske ? 0x80 : 0;
  if (n < 126) kopf.push(m | n);
  else if (n < 65536) kopf.push(m | 126, n >> 8, n & 255);
  else {
    kopf.push(m | 127, 0, 0, 0, 0);
    kopf.push((n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255);
  }
  if (!maske) return Buffer.concat([Buffer.from(kopf), daten]);
  const schluessel = crypto.randomBytes(4);
  const verdeckt = Buffer.from(daten);
  for (let i = 0; i < n; i++) verdeckt[i] ^= schluessel[i & 3];
  return Buffer.concat([Buffer.from(kopf), schluessel, verdeckt]);
}

// Ein kleiner WebSocket-Client: Handshake von Hand, dann liest er die Rahmen des Servers. Textrahmen
// stehen roh in `texte`, die als JSON lesbaren dazu in `nachrichten`.
function verbindeWs(server, pfad, { token = null, ursprung = server.basis, kopf = {}, protokoll = null } = {}) {
  return new Promise((erfuellt, abgelehnt) => {
    const s = net.connect(server.port, '127.0.0.1');
    const schluessel = crypto.randomBytes(16).toString('base64');
    const zeilen = [`GET ${pfad} HTTP/1.1`, `Host: 127.0.0.1:${server.port}`, 'Upgrade: websocket',
      'Connection: Upgrade', `Sec-WebSocket-Key: ${schluessel}`, 'Sec-WebSocket-Version: 13'];
    if (token) zeilen.push(`Authorization: Bearer ${token}`);
    if (ursprung) zeilen.push(`Origin: ${ursprung}`);
    if (protokoll) zeilen.push(`Sec-WebSocket-Protocol: ${protokoll}`);
    for (const [k, v] of Object.entries(kopf)) zeilen.push(`${k}: ${v}`);
    s.write(zeilen.join('\r\n') + '\r\n\r\n');
    let puffer = Buffer.alloc(0);
    let offen = false;
    const c = { s, texte: [], nachrichten: [], ausgabe: '', zu: false, schliesscode: null, status: 0, antwort: '' };
    c.sende = (op, nutz, o) => s.write(rahmen(op, nutz, o));
    c.json = (wert) => c.sende(1, JSON.stringify(wert));
    c.warteAuf = async (pruefe, ms = 5000) => {
      const ende = Date.now() + ms;
      while (Date.now() < ende) {
        if (pruefe(c)) return true;
        await new Promise((r) => setTimeout(r, 20));
      }
      return pruefe(c);
    };
    s.on('data', (d) => {
      puffer = Buffer.concat([puffer, d]);
      if (!offen) {
        const i = puffer.indexOf('\r\n\r\n');
        if (i < 0) return;
        const text = puffer.subarray(0, i).toString();
        c.status = Number(text.split(' ')[1]);
        c.kopf = text;
        puffer = puffer.subarray(i + 4);
        if (c.status !== 101) {
          c.antwort = puffer.toString();
          s.on('end', () => erfuellt(c));
          return;
        }
        const erwartet = crypto.createHash('sha1').update(schluessel + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
        assert.match(text, new RegExp(`Sec-WebSocket-Accept: ${erwartet.replace(/[+/]/g, '\\$&')}`));
        offen = true;
        erfuellt(c);
      }
      while (puffer.length >= 2) {
        let n = puffer[1] & 0x7f;
        let pos = 2;
        if (n === 126) { if (puffer.length < 4) return; n = puffer.readUInt16BE(2); pos = 4; }
        else if (n === 127) { if (puffer.length < 10) return; n = Number(puffer.readBigUInt64BE(2)); pos = 10; }
        if (puffer.length < pos + n) return;
        const op = puffer[0] & 15;
        const nutz = puffer.subarray(pos, pos + n);
        puffer = puffer.subarray(pos + n);
        if (op === 2) c.ausgabe += nutz.toString('utf8');
        else if (op === 1) {
          const text = nutz.toString();
          c.texte.push(text);
          try { c.nachrichten.push(JSON.parse(text)); } catch (e) { /* kein JSON, etwa Guacamole */ }
        }
        else if (op === 8) c.schliesscode = nutz.length >= 2 ? nutz.readUInt16BE(0) : 1005;
        else if (op === 10) c.pong = nutz.toString();
      }
    });
    s.on('close', () => { c.zu = true; });
    s.on('error', abgelehnt);
  });
}

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function ausBase32(text) {
  let bits = '';
  for (const z of text) bits += BASE32.indexOf(z).toString(2).padStart(5, '0');
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(bytes);
}

// RFC 6238 mit HMAC-SHA1, 30 Sekunden, 6 Stellen, hier unabhängig vom Server nachgerechnet.
function totp(geheimnis, schritt) {
  const zaehler = Buffer.alloc(8);
  zaehler.writeBigUInt64BE(BigInt(schritt));
  const h = crypto.createHmac('sha1', ausBase32(geheimnis)).update(zaehler).digest();
  const o = h[19] & 0xf;
  return String((h.readUInt32BE(o) & 0x7fffffff) % 1000000).padStart(6, '0');
}

function schritt() {
  return Math.floor(Date.now() / 30000);
}

// Wartet, bis der aktuelle 30-Sekunden-Schritt noch mindestens `rest` Sekunden dauert.
async function frischerSchritt(rest = 8) {
  const uebrig = 30 - (Date.now() / 1000) % 30;
  if (uebrig < rest) await new Promise((r) => setTimeout(r, uebrig * 1000 + 200));
  return schritt();
}

const PASSWORT = 'richtig-geheim';
const GEHEIMNIS = 'JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP';

function tokenHash(token) {
  return crypto.createHash('sha256').update(token).digest('hex');
}

// Ein Store, wie ihn der Server nach der Einrichtung hat, mit bekannten Tokens; so brauchen
// Tests, die nicht die Anmeldung prüfen, keine 2FA-Codes zu verbrauchen.
function eingerichteterStore(optionen = {}) {
  const salz = crypto.randomBytes(16);
  const p = { N: 1024, r: 8, p: 1, laenge: 64 };
  const hash = crypto.scryptSync(optionen.passwort || PASSWORT, salz, p.laenge, { N: p.N, r: p.r, p: p.p });
  const tokens = optionen.tokens || ['test-token-eins-aaaaaaaaaaaaaaaa', 'test-token-zwei-bbbbbbbbbbbbbbbb'];
  return {
    format: 1,
    abschnitte: optionen.abschnitte || {},
    zugang: {
      passwort: { ...p, salz: salz.toString('base64'), hash: hash.toString('base64') },
      totp: { geheimnis: GEHEIMNIS }, benutzteSchritte: [], eingerichtet: new Date().toISOString(),
    },
    sitzungen: tokens.map((t, i) => ({
      id: `s-test-${i}`, hash: tokenHash(t), art: 'app', name: `Test ${i}`, dauerhaft: true, erstellt: new Date().toISOString(),
    })),
  };
}

// Derselbe Store ohne 2FA: ein Server nur auf diesem PC lässt dann schon mit dem Passwort ein, so
// entsperren Tests so oft sie wollen, ohne auf den nächsten Code zu warten.
function storeOhne2fa(optionen = {}) {
  const s = eingerichteterStore(optionen);
  s.zugang.totp = null;
  return s;
}

// Entsperrt den Tresor eines Servers aus storeOhne2fa für diese Anmeldung (oder diesen Schlüssel).
async function entsperre(server, token, passwort = PASSWORT) {
  const r = await anfrage(server, 'POST', '/api/entsperren', { token, koerper: { passwort, code: '' } });
  if (r.status !== 200) throw new Error(`Entsperren: ${r.status} ${r.text}`);
}

module.exports = {
  BAUM, INDEX, PORTZEILE, PASSWORT, GEHEIMNIS, tempOrdner, umgebung, starteServer, anfrage, oeffneStrom,
  totp, schritt, frischerSchritt, tokenHash, eingerichteterStore, storeOhne2fa, entsperre, verbindeWs,
};
