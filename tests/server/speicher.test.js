'use strict';
// Datenspeicher (atomar, kaputte Datei), statische Dateien und Sicherheitsköpfe.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

test('nach vielen gleichzeitigen Änderungen ist die Datei gültig und vollständig; Reste alter Schreibvorgänge zählen nicht', async (t) => {
  const ordner = h.tempOrdner();
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten);
  fs.writeFileSync(path.join(daten, 'store.json'), JSON.stringify(h.eingerichteterStore()));
  // So sieht ein Absturz mitten im Schreiben aus: eine halbe temporäre Datei neben dem Store.
  const rest = path.join(daten, '.store.json.999.abcd.tmp');
  fs.writeFileSync(rest, '{"format": 1, "abschn');
  let server = await h.starteServer({ ordner });
  const neu = (i) => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text: `Punkt ${i}` } } });
  const antworten = await Promise.all(Array.from({ length: 60 }, (_, i) => neu(i)));
  assert.ok(antworten.every((r) => r.status === 200));
  const gelesen = JSON.parse(fs.readFileSync(path.join(daten, 'store.json'), 'utf8'));
  assert.equal(gelesen.abschnitte.eingang.eintraege.length, 60);
  assert.equal(gelesen.abschnitte.verlauf.eintraege.length, 60);
  assert.deepEqual(fs.readdirSync(daten).filter((n) => n !== 'store.json'), [], 'keine temporären Dateien bleiben liegen');
  await server.stoppe();

  // Nach dem Neustart ist alles noch da, und das Token gilt weiter.
  server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  const r = await h.anfrage(server, 'GET', '/api/daten/eingang', { token: TOKEN });
  assert.equal(r.json.daten.eintraege.length, 60);
});

test('ein hart beendeter Server verliert keine bestätigte Änderung und hinterlässt eine lesbare Datei', async () => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  let bestaetigt = 0;
  const schreibe = async () => {
    for (;;) {
      const r = await h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text: 'x'.repeat(20000) } } });
      if (r.status !== 200) return;
      bestaetigt++;
    }
  };
  const laeufe = [schreibe(), schreibe(), schreibe()].map((p) => p.catch(() => {}));
  while (bestaetigt < 30) await new Promise((r) => setTimeout(r, 5));
  server.kind.kill('SIGKILL');
  await Promise.all(laeufe);
  const gelesen = JSON.parse(fs.readFileSync(path.join(server.daten, 'store.json'), 'utf8'));
  assert.ok(gelesen.abschnitte.eingang.eintraege.length >= bestaetigt, `${gelesen.abschnitte.eingang.eintraege.length} < ${bestaetigt}`);
});

test('eine kaputte Store-Datei hält den Server an, statt sie zu überschreiben', async () => {
  for (const [name, inhalt] of [
    ['abgeschnitten', '{"format": 1, "abschnitte": {'],
    ['falsche Form', JSON.stringify({ format: 1, abschnitte: { projekte: { projekte: 'keine Liste' } }, zugang: null, sitzungen: [] })],
    ['unbekanntes Format', JSON.stringify({ format: 99, abschnitte: {}, zugang: null, sitzungen: [] })],
  ]) {
    const ordner = h.tempOrdner();
    await assert.rejects(h.starteServer({ ordner, store: inhalt }), (e) => {
      assert.equal(e.code, 1, name);
      assert.match(e.stderr, /Datenspeicher .*store\.json ist beschädigt/, name);
      return true;
    });
    assert.equal(fs.readFileSync(path.join(ordner, 'daten', 'store.json'), 'utf8'), inhalt, name);
  }
});

test('nur Dateien unter web/ und vendor/ werden ausgeliefert, mit Sicherheitsköpfen', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  let r = await h.anfrage(server, 'GET', '/einrichtung.html');
  assert.equal(r.status, 200);
  assert.match(r.kopf['content-type'], /^text\/html/);
  assert.match(r.text, /<script src="\/vendor\/qr\.js"><\/script>/);
  assert.match(r.kopf['content-security-policy'], /script-src 'self'/);
  assert.equal(r.kopf['x-content-type-options'], 'nosniff');
  assert.equal(r.kopf['x-frame-options'], 'DENY');
  assert.equal((await h.anfrage(server, 'GET', '/vendor/qr.js')).status, 200);
  assert.equal((await h.anfrage(server, 'GET', '/einrichtung.js')).status, 200);
  for (const pfad of [
    '/server/index.js', '/../server/index.js', '/%2e%2e/server/login.js', '/vendor/..%2fserver%2fstore.js',
    '/..%5cserver%5cstore.js', '/config.example.json', '/daten/store.json', '/vendor/', '/gibt-es-nicht.html',
    '/einrichtung.html%00', '/%E0%A4%A',
  ]) {
    r = await h.anfrage(server, 'GET', pfad);
    assert.equal(r.status, 404, pfad);
    assert.ok(!r.text.includes('require('), pfad);
  }
  r = await h.anfrage(server, 'GET', '/api/alles', { token: TOKEN });
  assert.equal(r.kopf['cache-control'], 'no-store');
  assert.equal(r.kopf['x-content-type-options'], 'nosniff');
});

test('gespeicherte Zahlen-Ids lassen sich mit der Text-Id des Clients ändern und löschen', async (t) => {
  const ordner = h.tempOrdner();
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten);
  const abschnitte = {
    chats: { eintraege: [{ id: 7, titel: 'Alt', nachrichten: [] }] },
    eingang: { eintraege: [{ id: 12, text: 'Import', status: 'neu' }] },
  };
  fs.writeFileSync(path.join(daten, 'store.json'), JSON.stringify(h.eingerichteterStore({ abschnitte })));
  const server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  const aktion = (typ, d) => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ, daten: d, wer: 'ich' } });
  assert.equal((await aktion('eingang.update', { id: '12', status: 'erledigt' })).status, 200);
  assert.equal((await aktion('chat.loeschen', { id: '7' })).status, 200);
  const gelesen = JSON.parse(fs.readFileSync(path.join(daten, 'store.json'), 'utf8'));
  assert.deepEqual(gelesen.abschnitte.chats.eintraege, []);
  assert.equal(gelesen.abschnitte.eingang.eintraege[0].status, 'erledigt');
});

test('eine gescheiterte Änderung an Ort und Stelle lässt Daten und Datei, wie sie waren', () => {
  const store = require('../../eingebettet/server/store');
  const ordner = h.tempOrdner();
  const s = store.oeffne(ordner);
  s.aendere((d) => { d.abschnitte.eingang.eintraege.push({ id: 'e1', text: 'bleibt' }); });
  const datei = fs.readFileSync(s.pfad, 'utf8');
  for (const [name, fn] of [
    ['fn wirft nach dem Ändern', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'geändert';
      d.abschnitte.eingang.eintraege.unshift({ id: 'e2' });
      d.zugang = { passwort: 'x' };
      throw new Error('abgelehnt');
    }],
    ['nicht schreibbar', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'geändert';
      d.abschnitte.eingang.eintraege.push({ kreis: 1n });  // JSON.stringify scheitert
    }],
  ]) {
    assert.throws(() => s.aendere(fn), undefined, name);
    assert.deepEqual(s.daten.abschnitte.eingang.eintraege, [{ id: 'e1', text: 'bleibt' }], name);
    assert.equal(s.daten.zugang, null, name);
    assert.equal(fs.readFileSync(s.pfad, 'utf8'), datei, name);
  }
  s.aendere((d) => { d.abschnitte.eingang.eintraege[0].text = 'neu'; });
  assert.equal(JSON.parse(fs.readFileSync(s.pfad, 'utf8')).abschnitte.eingang.eintraege[0].text, 'neu');
  assert.equal(store.oeffne(ordner).daten.abschnitte.eingang.eintraege[0].text, 'neu');
});
