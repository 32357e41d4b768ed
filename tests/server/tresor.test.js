'use strict';
// Der Tresor: Status, Entsperren mit Passwort und 2FA, Sperren, Sperre nach Leerlauf, und der Schlüssel
// der Anmeldedaten, den nur das Login-Passwort auspackt.
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';
const ANDERES = 'test-token-zwei-bbbbbbbbbbbbbbbb';

const warte = (ms) => new Promise((r) => setTimeout(r, ms));

// Die Leerlaufzeit von 8 s lässt jeder Wartezeit unten mehrere Sekunden Spielraum, auch auf einer
// Maschine, die ein Vielfaches ihrer Kerne zu tun hat (bei 2 s sperrte er dort schon vor der ersten Nutzung).
test('entsperren, geschützte Anfrage, Leerlauf-Sperre, dauerhaft und von Hand sperren', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore(), env: { TW_TRESOR_LEERLAUF_S: '8' } });
  t.after(() => server.stoppe());
  const status = async (token = TOKEN) => (await h.anfrage(server, 'GET', '/api/entsperren/status', { token })).json;
  const liste = (token = TOKEN) => h.anfrage(server, 'GET', '/api/anmeldedaten', { token });
  const entsperre = (koerper) => h.anfrage(server, 'POST', '/api/entsperren', { token: TOKEN, koerper });

  assert.deepEqual(await status(), { verfuegbar: true, entsperrt: false, dauerhaft: false, leerlaufMin: 1 });
  let r = await liste();
  assert.equal(r.status, 423);
  assert.equal(r.json.gesperrt, true);

  const s = await h.frischerSchritt(12);
  // Ein falsches Passwort ist ein gewöhnlicher Fehler, kein Verlust der Anmeldung.
  r = await entsperre({ passwort: 'falsch', code: h.totp(h.GEHEIMNIS, s), dauerhaft: false });
  assert.equal(r.status, 403);
  assert.equal(r.json.fehler, 'Passwort oder 2FA-Code falsch');
  assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: TOKEN })).status, 200);
  r = await entsperre({ passwort: h.PASSWORT, code: 42, dauerhaft: false });
  assert.equal(r.status, 400, 'Code als Zahl');

  r = await entsperre({ passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s), dauerhaft: false });
  assert.deepEqual(r.json, { entsperrt: true, dauerhaft: false });
  assert.equal((await status()).entsperrt, true);
  assert.equal((await status(ANDERES)).entsperrt, false, 'der Tresor gilt je Sitzung');
  assert.equal((await liste(ANDERES)).status, 423);

  // Geschützte Anfragen halten ihn offen, der Status allein nicht.
  for (let i = 0; i < 3; i++) {
    await warte(3000);
    r = await liste();
    assert.equal(r.status, 200, `Nutzung ${i}`);
    assert.deepEqual(r.json, { eintraege: [] });
  }
  await warte(3000);
  assert.equal((await status()).entsperrt, true);
  await warte(6000);
  assert.equal((await status()).entsperrt, false, 'nach Leerlauf wieder gesperrt');
  assert.equal((await liste()).status, 423);

  // Derselbe Code zum zweiten Mal gilt nicht.
  r = await entsperre({ passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s), dauerhaft: true });
  assert.equal(r.status, 403);

  r = await entsperre({ passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s + 1), dauerhaft: true });
  assert.deepEqual(r.json, { entsperrt: true, dauerhaft: true });
  await warte(9000);
  assert.deepEqual(await status(), { verfuegbar: true, entsperrt: true, dauerhaft: true, leerlaufMin: 1 });

  r = await h.anfrage(server, 'POST', '/api/sperren', { token: TOKEN, koerper: {} });
  assert.equal(r.status, 200);
  assert.equal((await status()).entsperrt, false);
  assert.equal((await liste()).status, 423);
});

test('ohne Testvariable gilt die Leerlaufzeit aus den Einstellungen, und "dauerhaft" lässt sich verbieten', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const r = await h.anfrage(server, 'POST', '/api/aktion', {
    token: TOKEN, koerper: { typ: 'einstellungen.update', daten: { patch: { tresor: { leerlaufMin: 30, dauerhaftErlaubt: false } } } },
  });
  assert.equal(r.status, 200);
  assert.equal((await h.anfrage(server, 'GET', '/api/entsperren/status', { token: TOKEN })).json.leerlaufMin, 30);
  const s = await h.frischerSchritt();
  const e = await h.anfrage(server, 'POST', '/api/entsperren', {
    token: TOKEN, koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s), dauerhaft: true },
  });
  assert.deepEqual(e.json, { entsperrt: true, dauerhaft: false });
});

// Jede Datei des Datenordners als Schlüssel versucht (roh und als Base64): öffnet eine davon die
// gespeicherten Anmeldedaten, reicht eine Kopie des Ordners ohne Passwort.
function oeffnetEineDatei(ordner) {
  const crypto = require('crypto');
  const fs = require('fs');
  const path = require('path');
  const teil = JSON.parse(fs.readFileSync(path.join(ordner, 'store.json'), 'utf8')).anmeldedaten;
  const dateien = (o) => fs.readdirSync(o, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? dateien(path.join(o, e.name)) : [path.join(o, e.name)]));
  for (const datei of dateien(ordner)) {
    const roh = fs.readFileSync(datei);
    for (const k of [roh, Buffer.from(roh.toString('utf8').trim(), 'base64')]) {
      if (k.length !== 32) continue;
      try {
        const d = crypto.createDecipheriv('aes-256-gcm', k, Buffer.from(teil.iv, 'base64'));
        d.setAuthTag(Buffer.from(teil.tag, 'base64'));
        d.update(Buffer.from(teil.daten, 'base64'));
        d.final();
        return path.basename(datei);
      } catch (e) {
        // dieser nicht
      }
    }
  }
  return null;
}

test('der Schlüssel der Anmeldedaten liegt nur mit dem Login-Passwort verpackt im Datenordner', async (t) => {
  const ordner = h.tempOrdner();
  let server = await h.starteServer({ ordner, store: h.storeOhne2fa() });
  t.after(() => server.stoppe());
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  await h.entsperre(server, TOKEN);
  const { id } = (await post('/api/anmeldedaten/speichern', { dienst: 'Bank', passwort: 'geheim-123' })).json;
  await server.stoppe();
  assert.equal(oeffnetEineDatei(server.daten), null, 'eine Datei des Datenordners öffnet die Anmeldedaten');

  server = await h.starteServer({ ordner });
  assert.equal((await post('/api/anmeldedaten/passwort', { id })).status, 423);
  await h.entsperre(server, TOKEN);
  assert.equal((await post('/api/anmeldedaten/passwort', { id })).json.passwort, 'geheim-123', 'nach dem Neustart mit dem Passwort lesbar');
});

test('Anmeldedaten mit dem Schlüssel in einer Datei von früher werden beim ersten Entsperren neu verpackt', async (t) => {
  const crypto = require('crypto');
  const fs = require('fs');
  const path = require('path');
  const ordner = h.tempOrdner();
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten, { recursive: true });
  // So schrieb der Server sie früher: die Liste im Store, der Schlüssel daneben.
  const k = crypto.randomBytes(32);
  const iv = crypto.randomBytes(12);
  const c = crypto.createCipheriv('aes-256-gcm', k, iv);
  const liste = [{ id: 'an-1', dienst: 'Post', url: '', benutzer: 'ich', notiz: '', passwort: 'alt-456' }];
  const blob = Buffer.concat([c.update(JSON.stringify(liste), 'utf8'), c.final()]);
  const store = h.storeOhne2fa();
  store.anmeldedaten = { iv: iv.toString('base64'), tag: c.getAuthTag().toString('base64'), daten: blob.toString('base64') };
  fs.writeFileSync(path.join(daten, 'anmeldedaten.schluessel'), k.toString('base64'));
  let server = await h.starteServer({ ordner, store });
  t.after(() => server.stoppe());
  const passwort = async () => (await h.anfrage(server, 'POST', '/api/anmeldedaten/passwort', { token: TOKEN, koerper: { id: 'an-1' } })).json.passwort;

  await h.entsperre(server, TOKEN);
  assert.equal(await passwort(), 'alt-456');
  assert.ok(!fs.existsSync(path.join(daten, 'anmeldedaten.schluessel')), 'die alte Schlüsseldatei ist weg');
  await server.stoppe();
  assert.equal(oeffnetEineDatei(daten), null);
  server = await h.starteServer({ ordner });
  await h.entsperre(server, TOKEN);
  assert.equal(await passwort(), 'alt-456', 'nach dem Neustart');
});

test('ohne 2FA eingerichtet sagt der Status es, und Entsperren nimmt einen leeren Code', async (t) => {
  const server = await h.starteServer({ store: h.storeOhne2fa() });
  t.after(() => server.stoppe());
  const status = async () => (await h.anfrage(server, 'GET', '/api/entsperren/status', { token: TOKEN })).json;
  assert.deepEqual(await status(), { verfuegbar: true, entsperrt: false, dauerhaft: false, leerlaufMin: 15, zweiFaktor: false });
  const r = await h.anfrage(server, 'POST', '/api/entsperren', { token: TOKEN, koerper: { passwort: h.PASSWORT, code: '', dauerhaft: true } });
  assert.deepEqual(r.json, { entsperrt: true, dauerhaft: true });
  assert.equal((await status()).entsperrt, true);
});
