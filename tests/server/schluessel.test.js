'use strict';
// Schlüssel (der Brücke aus der Anmeldung und die API-Schlüssel aus /api/zugang/schluessel): was
// sie dürfen, dass ein Widerruf alles schließt, was mit ihnen offen ist, und dass nur ein neuer
// Brückenschlüssel der Anmeldung einen unbenutzten ersetzt.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const h = require('./hilfen');

const APP = 'test-token-eins-aaaaaaaaaaaaaaaa';
const BRUECKE = 'bruecken-schluessel-cccccccccccccccc';
const API = 'api-schluessel-dddddddddddddddddddd';
const SCHLUESSEL = [['Brückenschlüssel der Anmeldung', BRUECKE, 's-bruecke'], ['API-Schlüssel', API, 's-api']];

// Lokal ohne 2FA: so entsperrt jeder Test so oft, wie er will, ohne auf frische Codes zu warten.
function store() {
  const s = h.storeOhne2fa();
  const jetzt = new Date().toISOString();
  const hash = (t) => crypto.createHash('sha256').update(t).digest('hex');
  s.sitzungen.push({ id: 's-bruecke', hash: hash(BRUECKE), art: 'bruecke', name: 'PC-Brücke', dauerhaft: true, erstellt: jetzt });
  s.sitzungen.push({ id: 's-api', hash: hash(API), art: 'schluessel', name: 'Agent', dauerhaft: true, erstellt: jetzt });
  return s;
}

function starte(optionen = {}) {
  const ordner = optionen.ordner || h.tempOrdner();
  fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify({ terminal: { befehl: ['/bin/sh'] }, rdp: { pc: true } }));
  return h.starteServer({ ordner, store: optionen.ohneStore ? undefined : store() });
}

const gilt = async (server, token) => (await h.anfrage(server, 'GET', '/api/bruecke', { token })).status === 200;

test('kein Schlüssel, gleich welcher Art, stellt Schlüssel aus, verwaltet den Zugang oder liest Geheimnisse', async (t) => {
  const server = await starte();
  t.after(() => server.stoppe());
  for (const token of [APP, BRUECKE, API]) await h.entsperre(server, token);
  let r = await h.anfrage(server, 'POST', '/api/anmeldedaten/speichern', { token: APP, koerper: { dienst: 'Bank', passwort: 'streng-geheim' } });
  assert.equal(r.status, 200, r.text);
  const id = r.json.id;
  r = await h.anfrage(server, 'POST', '/api/sicherheit', { token: APP, koerper: { ntfy: 'https://ntfy.example/geheimes-thema' } });
  assert.equal(r.status, 200, r.text);

  const anfragen = [
    ['POST', '/api/zugang/schluessel', { name: 'Noch einer' }],
    ['GET', '/api/zugang'],
    ['POST', '/api/zugang/widerrufen', { id: 's-test-1' }],
    ['POST', '/api/zugang/alle-abmelden', {}],
    ['GET', '/api/anmeldedaten'],
    ['POST', '/api/anmeldedaten/passwort', { id }],
    ['POST', '/api/anmeldedaten/speichern', { dienst: 'Neu' }],
    ['POST', '/api/anmeldedaten/loeschen', { id }],
    ['GET', '/api/sicherheit'],
    ['POST', '/api/sicherheit', { ntfy: '' }],
  ];
  for (const [art, token] of SCHLUESSEL) {
    for (const [methode, pfad, koerper] of anfragen) {
      r = await h.anfrage(server, methode, pfad, { token, koerper });
      assert.equal(r.status, 403, `${art}: ${methode} ${pfad}`);
      assert.equal(r.json.fehler, 'Das geht nur mit einer Anmeldung, nicht mit einem Schlüssel.', `${art}: ${pfad}`);
      assert.ok(!r.text.includes('streng-geheim') && !r.text.includes('geheimes-thema'), `${art}: ${pfad}`);
    }
  }
  // Nichts davon ist geschehen, und die Anmeldung selbst darf alles.
  r = await h.anfrage(server, 'POST', '/api/anmeldedaten/passwort', { token: APP, koerper: { id } });
  assert.deepEqual(r.json, { passwort: 'streng-geheim' });
  assert.equal((await h.anfrage(server, 'GET', '/api/sicherheit', { token: APP })).json.ntfy, 'https://ntfy.example/geheimes-thema');
  r = await h.anfrage(server, 'GET', '/api/zugang', { token: APP });
  assert.deepEqual(r.json.sitzungen.map((s) => s.id).sort(), ['s-api', 's-bruecke', 's-test-0', 's-test-1']);
  r = await h.anfrage(server, 'POST', '/api/zugang/schluessel', { token: APP, koerper: { name: 'Agent 2' } });
  assert.equal(r.status, 200, r.text);
  // Was ein Schlüssel braucht, geht weiter.
  for (const [art, token] of SCHLUESSEL) {
    assert.ok(await gilt(server, token), art);
    assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token })).status, 200, art);
  }
});

// Hält GET /api/bruecke/verbinden offen, wie die Brücke es tut.
function brueckenStrom(server, token) {
  return new Promise((erfuellt, abgelehnt) => {
    const req = http.get(`${server.basis}/api/bruecke/verbinden?name=Test-PC`, { headers: { Authorization: `Bearer ${token}` } }, (res) => {
      const ende = new Promise((fertig) => { res.on('close', fertig); res.resume(); });
      erfuellt({ status: res.statusCode, ende, schliesse: () => req.destroy() });
    });
    req.on('error', abgelehnt);
  });
}

function innerhalb(versprechen, ms, was) {
  return Promise.race([versprechen, new Promise((_, nein) => setTimeout(() => nein(new Error(`${was} blieb offen`)), ms))]);
}

test('ein Widerruf schließt sofort alles, was mit dem Schlüssel offen ist', async (t) => {
  const server = await starte();
  t.after(() => server.stoppe());
  await h.entsperre(server, APP);
  const verbunden = async () => (await h.anfrage(server, 'GET', '/api/bruecke', { token: APP })).json.verbunden;
  for (const [art, token, id, widerrufe] of [
    ['Brückenschlüssel, in der App widerrufen', BRUECKE, 's-bruecke',
      () => h.anfrage(server, 'POST', '/api/zugang/widerrufen', { token: APP, koerper: { id: 's-bruecke' } })],
    ['API-Schlüssel, von ihm selbst abgemeldet', API, 's-api',
      () => h.anfrage(server, 'POST', '/api/logout', { token: API, koerper: {} })],
  ]) {
    await h.entsperre(server, token);
    const bruecke = await brueckenStrom(server, token);
    assert.equal(bruecke.status, 200, art);
    t.after(() => bruecke.schliesse());
    const strom = await h.oeffneStrom(server, token);
    t.after(() => strom.schliesse());
    const terminal = await h.verbindeWs(server, '/api/terminal/ws', { token });
    assert.equal(terminal.status, 101, art);
    const tunnel = await h.verbindeWs(server, '/api/rdp/tunnel?ziel=pc', { token, protokoll: 'guacamole' });
    assert.equal(tunnel.status, 101, art);
    t.after(() => { terminal.s.destroy(); tunnel.s.destroy(); });
    assert.ok(await verbunden(), art);

    const r = await widerrufe();
    assert.equal(r.status, 200, `${art}: ${r.text}`);
    await innerhalb(bruecke.ende, 2000, `${art}: der Strom der Brücke`);
    await innerhalb(strom.warteAufEnde(2000), 2000, `${art}: der Ereignisstrom`);
    assert.ok(strom.ereignisse.some((e) => e.name === 'abgemeldet'), art);
    assert.ok(await terminal.warteAuf((c) => c.zu, 2000), `${art}: das Terminal`);
    assert.ok(await tunnel.warteAuf((c) => c.zu, 2000), `${art}: der Tunnel`);
    assert.equal(await verbunden(), false, art);
    assert.equal(await gilt(server, token), false, art);
    assert.ok(!(await h.anfrage(server, 'GET', '/api/zugang', { token: APP })).json.sitzungen.some((s) => s.id === id), art);
  }
});

const anmeldung = async (server) => {
  const r = await h.anfrage(server, 'POST', '/api/login', { koerper: { passwort: h.PASSWORT, code: '', bruecke: true } });
  assert.equal(r.status, 200, r.text);
  return r.json.brueckeSchluessel;
};

const namen = async (server) => (await h.anfrage(server, 'GET', '/api/zugang', { token: APP })).json.sitzungen
  .filter((s) => s.art === 'schluessel').map((s) => s.name).sort();

test('nur ein neuer Brückenschlüssel der Anmeldung ersetzt einen unbenutzten; von Hand gemachte bleiben, auch gleichen Namens, und benutzte auch nach einem Neustart', async (t) => {
  const ordner = h.tempOrdner();
  let server = await starte({ ordner });
  const erster = server;
  t.after(() => erster.stoppe());
  await h.entsperre(server, APP);
  // Zwei Anmeldungen ohne Brücke: die zweite ersetzt den ersten Schlüssel, den nie jemand benutzt hat.
  const k1 = await anmeldung(server);
  const k2 = await anmeldung(server);
  assert.notEqual(k1, k2);
  assert.equal(await gilt(server, k1), false, 'der unbenutzte ist widerrufen');
  assert.deepEqual(await namen(server), ['Agent', 'PC-Brücke', 'PC-Brücke'], 'der aus dem Store und k2');
  assert.ok(await gilt(server, k2), 'k2 ist damit benutzt');
  const k3 = await anmeldung(server);
  assert.ok(await gilt(server, k2), 'ein benutzter bleibt');
  assert.ok(await gilt(server, k3));
  await server.stoppe();

  // Benutzt bleibt benutzt, auch nach einem Neustart.
  server = await starte({ ordner, ohneStore: true });
  t.after(() => server.stoppe());
  await h.entsperre(server, APP);
  const k4 = await anmeldung(server);
  for (const k of [k2, k3, BRUECKE]) assert.ok(await gilt(server, k));
  // Von Hand gemachte Schlüssel ziehen keinen anderen zurück, auch nicht gleichen Namens.
  const vonHand = async (name) => {
    const r = await h.anfrage(server, 'POST', '/api/zugang/schluessel', { token: APP, koerper: { name } });
    assert.equal(r.status, 200, r.text);
    return r.json.schluessel;
  };
  const handBruecke = await vonHand('PC-Brücke');
  const laptop1 = await vonHand('bb4-laptop');
  const laptop2 = await vonHand('bb4-laptop');
  assert.ok(await gilt(server, k4), 'der unbenutzte Brückenschlüssel bleibt neben einem API-Schlüssel "PC-Brücke"');
  assert.ok(await gilt(server, laptop1), 'der erste "bb4-laptop" bleibt neben dem zweiten');
  // Und ein neuer Brückenschlüssel der Anmeldung zieht keinen von Hand gemachten zurück.
  const k5 = await anmeldung(server);
  for (const [k, was] of [[handBruecke, 'API-Schlüssel "PC-Brücke"'], [laptop2, 'der zweite "bb4-laptop"'], [k5, 'k5'], [API, 'Agent']]) {
    assert.ok(await gilt(server, k), was);
  }
  assert.deepEqual(await namen(server), ['Agent', ...Array(6).fill('PC-Brücke'), 'bb4-laptop', 'bb4-laptop'],
    'aus dem Store zwei, k2 bis k5, der von Hand "PC-Brücke" und die beiden Laptops');
});
