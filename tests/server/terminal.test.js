'use strict';
// Der WebSocket des Terminals: Rahmung nach RFC 6455, Prüfungen beim Aufbau, die Shell, das Ende
// bei Sperre, Leerlauf und Abmeldung; dazu die gespeicherten Befehle.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';
const warte = (ms) => new Promise((r) => setTimeout(r, ms));

// Der WebSocket-Client der Tests, hier mit dem Token dieser Datei.
const verbinde = (server, pfad, optionen = {}) => h.verbindeWs(server, pfad, { token: TOKEN, ...optionen });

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
  return h.starteServer({ ordner, store: h.eingerichteterStore(), env: { TW_TRESOR_LEERLAUF_S: '8', ...env } });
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
  // Die Leerlaufzeit von 8 s lässt den Schritten davor Spielraum, auch auf einer überlasteten Maschine.
  assert.ok(await c.warteAuf((x) => x.nachrichten.length > 0, 30000));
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
