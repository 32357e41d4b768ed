'use strict';
// Zugang, Sicherheit mit ntfy-Test, Sicherungen mit Zurückspielen und der Wächter.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('http');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');
const zip = require('./zip');

const EINS = 'test-token-eins-aaaaaaaaaaaaaaaa';
const ZWEI = 'test-token-zwei-bbbbbbbbbbbbbbbb';

async function entsperrt(t, env = {}) {
  const server = await h.starteServer({ store: h.eingerichteterStore(), env });
  t.after(() => server.stoppe());
  const r = await h.anfrage(server, 'POST', '/api/entsperren', {
    token: EINS, koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, await h.frischerSchritt(6)) },
  });
  assert.equal(r.status, 200, r.text);
  const hol = (pfad, token = EINS) => h.anfrage(server, 'GET', pfad, { token });
  const schicke = (pfad, koerper = {}, token = EINS) => h.anfrage(server, 'POST', pfad, { token, koerper });
  return { server, hol, schicke };
}

test('Zugang: Liste, neuer Schlüssel, Widerrufen, alle anderen abmelden, nur entsperrt', async (t) => {
  const { hol, schicke } = await entsperrt(t, { TW_MODUS: 'domain' });
  assert.equal((await hol('/api/zugang', ZWEI)).status, 423, 'gesperrt für die zweite Anmeldung');
  let z = (await hol('/api/zugang')).json;
  assert.equal(z.lokal, false);
  assert.equal(z.ich, 's-test-0');
  assert.deepEqual(z.sitzungen.map((s) => [s.id, s.art, s.ablauf]), [['s-test-0', 'app', ''], ['s-test-1', 'app', '']]);
  assert.ok(!Number.isNaN(Date.parse(z.sitzungen[0].zuletzt)));

  assert.equal((await schicke('/api/zugang/schluessel', { name: '   ' })).status, 400);
  const neu = await schicke('/api/zugang/schluessel', { name: ' PC-Brücke ' });
  assert.match(neu.json.schluessel, /^[A-Za-z0-9_-]{40,}$/);
  assert.equal((await hol('/api/alles', neu.json.schluessel)).status, 200, 'der Schlüssel meldet an');
  z = (await hol('/api/zugang')).json;
  const schluessel = z.sitzungen.find((s) => s.art === 'schluessel');
  assert.equal(schluessel.name, 'PC-Brücke');

  // Alle anderen Geräte: die zweite Anmeldung geht, der Schlüssel und die eigene bleiben.
  assert.equal((await schicke('/api/zugang/alle-abmelden')).status, 200);
  assert.equal((await hol('/api/alles', ZWEI)).status, 401);
  z = (await hol('/api/zugang')).json;
  assert.deepEqual(z.sitzungen.map((s) => s.id).sort(), ['s-test-0', schluessel.id].sort());

  assert.equal((await schicke('/api/zugang/widerrufen', { id: schluessel.id })).status, 200);
  assert.equal((await hol('/api/alles', neu.json.schluessel)).status, 401);
  assert.equal((await schicke('/api/zugang/widerrufen', { id: schluessel.id })).status, 404);
});

test('Zugang meldet einen Server auf diesem PC als "lokal"', async (t) => {
  const { hol } = await entsperrt(t);
  assert.equal((await hol('/api/zugang')).json.lokal, true);
});

test('Sicherheit: je ein Schalter, ntfy-Adresse getrimmt, Testmeldung an den Empfänger', async (t) => {
  const { hol, schicke } = await entsperrt(t);
  assert.deepEqual((await hol('/api/sicherheit')).json, { fern: false, hello: true, dauerhaft: false, appStunden: 24, ntfy: '' });
  assert.equal((await schicke('/api/sicherheit/ntfy-test')).status, 400, 'ohne Adresse');
  for (const falsch of [{}, { fern: true, hello: false }, { appStunden: 1.5 }, { appStunden: -1 }, { ntfy: 'ftp://x' }, { wer: 1 }]) {
    assert.equal((await schicke('/api/sicherheit', falsch)).status, 400, JSON.stringify(falsch));
  }
  assert.equal((await schicke('/api/sicherheit', { appStunden: 168 })).json.appStunden, 168);
  assert.equal((await schicke('/api/sicherheit', { fern: true })).json.fern, true);

  const empfangen = [];
  const empfaenger = http.createServer((req, res) => {
    let text = '';
    req.on('data', (d) => { text += d; });
    req.on('end', () => {
      empfangen.push({ methode: req.method, pfad: req.url, text });
      res.end('{}');
    });
  });
  await new Promise((r) => empfaenger.listen(0, '127.0.0.1', r));
  t.after(() => empfaenger.close());
  const adresse = `http://127.0.0.1:${empfaenger.address().port}/quellwerk-test-kanal`;
  const s = (await schicke('/api/sicherheit', { ntfy: `  ${adresse} ` })).json;
  assert.deepEqual(s, { fern: true, hello: true, dauerhaft: false, appStunden: 168, ntfy: adresse });
  assert.equal((await schicke('/api/sicherheit/ntfy-test')).status, 200);
  assert.equal(empfangen.length, 1);
  assert.equal(empfangen[0].methode, 'POST');
  assert.equal(empfangen[0].pfad, '/quellwerk-test-kanal');
  assert.match(empfangen[0].text, /Testmeldung/);

  await new Promise((r) => empfaenger.close(r));
  const weg = await schicke('/api/sicherheit/ntfy-test');
  assert.equal(weg.status, 502);
  assert.match(weg.json.fehler, /ntfy nicht erreichbar/);
});

test('Sicherungen: anlegen, auflisten, zurückspielen sichert vorher den aktuellen Stand', async (t) => {
  const { server, hol, schicke } = await entsperrt(t);
  let l = (await hol('/api/sicherungen')).json;
  assert.equal(l.ordner, path.join(server.daten, 'sicherungen'));
  assert.deepEqual(l.liste, []);
  const aktion = (typ, daten) => schicke('/api/aktion', { typ, daten, wer: 'ich' });
  assert.equal((await aktion('eingang.neu', { text: 'vor der Sicherung' })).status, 200);
  const erste = (await schicke('/api/sichern')).json.name;
  assert.match(erste, /^sicherung-\d{8}-\d{6}(-\d+)?\.zip$/);
  assert.equal((await aktion('eingang.neu', { text: 'danach' })).status, 200);

  const r = await schicke('/api/wiederherstellen', { name: erste });
  assert.equal(r.status, 200, r.text);
  assert.notEqual(r.json.vorher, erste);
  const eingang = (await hol('/api/daten/eingang')).json.daten.eintraege.map((e) => e.text);
  assert.deepEqual(eingang, ['vor der Sicherung']);
  l = (await hol('/api/sicherungen')).json;
  assert.deepEqual(l.liste.map((e) => e.name).sort(), [erste, r.json.vorher].sort());
  assert.ok(l.liste.every((e) => e.groesse > 100 && !Number.isNaN(Date.parse(e.zeit))));
  // Der Stand vor dem Zurückspielen steckt in "vorher".
  const vorher = JSON.parse(zip.lies(fs.readFileSync(path.join(l.ordner, r.json.vorher))).get('daten.json'));
  assert.deepEqual(vorher.abschnitte.eingang.eintraege.map((e) => e.text).sort(), ['danach', 'vor der Sicherung']);
  assert.equal(vorher.zugang, undefined, 'kein Passwort-Hash in der Sicherung');

  for (const name of ['../store.json', 'sicherung-20260101-000000.zip', 'x.zip']) {
    assert.ok([400, 404].includes((await schicke('/api/wiederherstellen', { name })).status), name);
  }
  fs.writeFileSync(path.join(l.ordner, 'sicherung-20200101-000000.zip'), zip.baue([{ name: 'daten.json', inhalt: 'kein json' }]));
  assert.equal((await schicke('/api/wiederherstellen', { name: 'sicherung-20200101-000000.zip' })).status, 422);
});

test('Wächter: Traversal, Injektion und gesperrte Adressen, Zurücksetzen', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const hol = (pfad) => h.anfrage(server, 'GET', pfad, { token: EINS });
  let w = (await hol('/api/waechter')).json;
  assert.deepEqual(w.eintraege, []);
  assert.equal(w.portscan, false);
  await h.anfrage(server, 'GET', '/api/dateien?pfad=..%2F..%2Fetc%2Fpasswd', { token: EINS });
  await h.anfrage(server, 'GET', '/index.html?datei=../../etc/passwd');
  await h.anfrage(server, 'GET', "/api/daten/eingang?q=1'%20OR%20'1'='1", { token: EINS });
  for (let i = 0; i < 5; i++) {
    await h.anfrage(server, 'POST', '/api/login', { koerper: { passwort: 'falsch', code: '000000' } });
  }
  w = (await hol('/api/waechter')).json;
  const arten = Object.fromEntries(w.eintraege.map((e) => [e.art, e]));
  assert.deepEqual(Object.keys(arten).sort(), ['login', 'sperre', 'sqli', 'traversal']);
  assert.equal(arten.traversal.n, 2);
  assert.equal(arten.login.n, 5);
  assert.equal(arten.traversal.ip, '127.0.0.1');
  assert.ok(arten.traversal.zeit <= arten.traversal.zuletzt);
  assert.equal(w.arten.sqli, 'SQL-Injection');
  assert.equal((await h.anfrage(server, 'POST', '/api/waechter/reset', { token: EINS, koerper: {} })).status, 200);
  assert.deepEqual((await hol('/api/waechter')).json.eintraege, []);
  assert.equal((await h.anfrage(server, 'GET', '/api/waechter')).status, 401);
});
