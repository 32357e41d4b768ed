'use strict';
// Der WebSocket des Terminals: Rahmung nach RFC 6455, Prüfungen beim Aufbau, die Shell, das Ende
// bei Sperre, Leerlauf und Abmeldung; dazu die gespeicherten Befehle.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';
const warte = (ms) => new Promise((r) => setTimeout(r, ms));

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

// Ein kleiner Client: Handshake von Hand, dann liest er die Rahmen des Servers.
function verbinde(server, pfad, { token = TOKEN, ursprung = server.basis, kopf = {} } = {}) {
  return new Promise((erfuellt, abgelehnt) => {
    const s = net.connect(server.port, '127.0.0.1');
    const schluessel = crypto.randomBytes(16).toString('base64');
    const zeilen = [`GET ${pfad} HTTP/1.1`, `Host: 127.0.0.1:${server.port}`, 'Upgrade: websocket',
      'Connection: Upgrade', `Sec-WebSocket-Key: ${schluessel}`, 'Sec-WebSocket-Version: 13'];
    if (token) zeilen.push(`Authorization: Bearer ${token}`);
    if (ursprung) zeilen.push(`Origin: ${ursprung}`);
    for (const [k, v] of Object.entries(kopf)) zeilen.push(`${k}: ${v}`);
    s.write(zeilen.join('\r\n') + '\r\n\r\n');
    let puffer = Buffer.alloc(0);
    let offen = false;
    const c = { s, nachrichten: [], ausgabe: '', zu: false, schliesscode: null, status: 0, antwort: '' };
    c.sende = (op, nutz, o) => s.write(rahmen(op, nutz, o));
    c.json = (wert) => c.sende(1, JSON.stringify(wert));
    c.warteAuf = async (pruefe, ms = 5000) => {
      const ende = Date.now() + ms;
      while (Date.now() < ende) {
        if (pruefe(c)) return true;
        await warte(20);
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
        else if (op === 1) c.nachrichten.push(JSON.parse(nutz.toString()));
        else if (op === 8) c.schliesscode = nutz.length >= 2 ? nutz.readUInt16BE(0) : 1005;
        else if (op === 10) c.pong = nutz.toString();
      }
    });
    s.on('close', () => { c.zu = true; });
    s.on('error', abgelehnt);
  });
}

// Jede Entsperrung braucht einen noch nicht benutzten Code: die Schritte um den jetzigen.
async function codes() {
  const s = await h.frischerSchritt(12);
  return [s - 1, s, s + 1];
}

async function entsperre(server, schritt) {
  const r = await h.anfrage(server, 'POST', '/api/entsperren', {
    token: TOKEN, koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, schritt), dauerhaft: false },
  });
  assert.equal(r.status, 200, JSON.stringify(r.json));
}

function starte(env = {}) {
  const ordner = h.tempOrdner();
  fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify({ terminal: { befehl: ['/bin/sh'] } }));
  return h.starteServer({ ordner, store: h.eingerichteterStore(), env: { TW_TRESOR_LEERLAUF_S: '3', ...env } });
}

test('Aufbau: 401 ohne Token, 403 gesperrt oder fremder Ursprung, 404 und 426', async (t) => {
  const server = await starte();
  t.after(() => server.stoppe());
  let c = await verbinde(server, '/api/terminal/ws', { token: null });
  assert.equal(c.status, 401);
  assert.equal(JSON.parse(c.antwort).fehler, 'Nicht angemeldet');
  c = await verbinde(server, '/api/terminal/ws');
  assert.equal(c.status, 403, 'Tresor gesperrt');
  await entsperre(server, await h.frischerSchritt(8));
  c = await verbinde(server, '/api/terminal/ws', { ursprung: 'http://boese.example' });
  assert.equal(c.status, 403);
  c = await verbinde(server, '/api/terminal/ws', { ursprung: null });
  assert.equal(c.status, 403, 'ohne Origin');
  c = await verbinde(server, '/api/gibtsnicht');
  assert.equal(c.status, 404);
  c = await verbinde(server, '/api/terminal/ws', { kopf: { 'Sec-WebSocket-Version': '8' } });
  assert.equal(c.status, 426, 'nur Version 13');
});

test('Shell: Ausgabe, Größe, Eingabe in Stücken, Ping, Rahmenfehler; Ende bei Leerlauf und Sperre', async (t) => {
  const server = await starte();
  t.after(() => server.stoppe());
  const schritte = await codes();
  await entsperre(server, schritte[0]);
  const st = (await h.anfrage(server, 'GET', '/api/terminal/status', { token: TOKEN })).json;
  assert.deepEqual(st, { verfuegbar: true, grund: '', leerlaufMin: 1 });

  const c = await verbinde(server, '/api/terminal/ws?c=90&z=20');
  assert.equal(c.status, 101);
  c.json({ d: 'stty size; echo MAR""KE\r', t: 'e' });
  assert.ok(await c.warteAuf((x) => x.ausgabe.includes('MARKE')), c.ausgabe);
  assert.match(c.ausgabe, /20 90/);
  c.json({ c: 120, t: 'g', z: 40 });
  await warte(100);
  // Eine Nachricht in drei Fragmenten, dazwischen ein Ping.
  const teil = Buffer.from(JSON.stringify({ d: 'stty size; echo EN""DE\r', t: 'e' }));
  c.sende(1, teil.subarray(0, 5), { fin: false });
  c.sende(9, 'hallo');
  c.sende(0, teil.subarray(5, 12), { fin: false });
  c.sende(0, teil.subarray(12));
  assert.ok(await c.warteAuf((x) => x.ausgabe.includes('ENDE')), c.ausgabe);
  assert.match(c.ausgabe, /40 120/);
  assert.equal(c.pong, 'hallo');
  c.json({ t: 'p' });
  c.sende(1, 'kein json');

  // Leerlauf: nur Eingabe zählt, keine Keep-alives.
  assert.ok(await c.warteAuf((x) => x.nachrichten.length > 0, 6000));
  assert.deepEqual(c.nachrichten[0], { t: 'ende', grund: 'Wegen Inaktivität gesperrt' });
  assert.ok(await c.warteAuf((x) => x.zu));
  assert.equal(c.schliesscode, 1000);
  assert.equal((await h.anfrage(server, 'GET', '/api/entsperren/status', { token: TOKEN })).json.entsperrt, false);

  await entsperre(server, schritte[1]);
  const d = await verbinde(server, '/api/terminal/ws');
  assert.equal(d.status, 101);
  await h.anfrage(server, 'POST', '/api/sperren', { token: TOKEN, koerper: {} });
  assert.ok(await d.warteAuf((x) => x.zu));
  assert.deepEqual(d.nachrichten, [{ t: 'ende', grund: 'Tresor gesperrt' }]);

  await entsperre(server, schritte[2]);
  const e = await verbinde(server, '/api/terminal/ws');
  e.sende(1, '{"t":"e","d":"x"}', { maske: false });
  assert.ok(await e.warteAuf((x) => x.zu));
  assert.equal(e.schliesscode, 1002, 'unmaskierter Rahmen');

  const f = await verbinde(server, '/api/terminal/ws');
  await h.anfrage(server, 'POST', '/api/logout', { token: TOKEN, koerper: {} });
  assert.ok(await f.warteAuf((x) => x.zu));
  assert.deepEqual(f.nachrichten, [{ t: 'ende', grund: 'Abgemeldet' }]);
});

test('Befehle: Standardliste, eigene speichern, ändern, löschen, Prüfungen', async (t) => {
  const server = await starte();
  t.after(() => server.stoppe());
  await entsperre(server, await h.frischerSchritt(8));
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  let r = await h.anfrage(server, 'GET', '/api/terminal/befehle', { token: TOKEN });
  assert.ok(r.json.standard.length > 3);
  for (const g of r.json.standard) for (const b of g.befehle) assert.equal(b.length, 4);
  assert.deepEqual(r.json.eintraege, []);

  r = await post('/api/terminal/befehle/speichern', { befehl: 'ls -la', gruppe: 'Eigene', id: '', notiz: '', titel: 'Liste' });
  assert.equal(r.status, 200);
  const id = r.json.id;
  r = await post('/api/terminal/befehle/speichern', { befehl: 'ls -l', gruppe: 'Eigene', id, notiz: 'n', titel: 'Liste 2' });
  assert.deepEqual(r.json, { id });
  r = await h.anfrage(server, 'GET', '/api/terminal/befehle', { token: TOKEN });
  assert.deepEqual(r.json.eintraege, [{ id, titel: 'Liste 2', befehl: 'ls -l', gruppe: 'Eigene', notiz: 'n' }]);

  for (const [koerper, grund] of [
    [{ befehl: 'a\nb', titel: 'x' }, 'Zeilenumbruch'],
    [{ befehl: 'a', titel: '   ' }, 'leerer Titel'],
    [{ befehl: 'a'.repeat(1001), titel: 'x' }, 'zu lang'],
    [{ befehl: 'a', titel: 'x', id: 'gibtsnicht' }, 'unbekannte id'],
    [{ befehl: 'a\u001b[31m', titel: 'x' }, 'Steuerzeichen'],
  ]) {
    r = await post('/api/terminal/befehle/speichern', koerper);
    assert.ok(r.status === 400 || r.status === 404, `${grund}: ${r.status}`);
  }
  assert.equal((await post('/api/terminal/befehle/loeschen', { id: 'gibtsnicht' })).status, 404);
  assert.equal((await post('/api/terminal/befehle/loeschen', { id })).status, 200);
  r = await h.anfrage(server, 'GET', '/api/terminal/befehle', { token: TOKEN });
  assert.deepEqual(r.json.eintraege, []);
});
