'use strict';
// Ersteinrichtung, Anmeldung mit 2FA, Tokens, Abmelden und Sperre nach Fehlversuchen.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const login = require(path.join(h.BAUM, 'server', 'login.js'));

test('2FA-Codes nach RFC 6238 (Testvektoren, auf 6 Stellen gekürzt)', () => {
  const geheimnis = login.base32(Buffer.from('12345678901234567890'));
  assert.equal(geheimnis, 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ');
  for (const [sekunden, code] of [[59, '287082'], [1111111109, '081804'], [1234567890, '005924'], [2000000000, '279037']]) {
    assert.equal(login.totp(geheimnis, Math.floor(sekunden / 30)), code, `Zeit ${sekunden}`);
    assert.equal(h.totp(geheimnis, Math.floor(sekunden / 30)), code, `Testwerkzeug, Zeit ${sekunden}`);
  }
});

test('Einrichtung, Anmeldung, Wiederholungsschutz und Abmelden', async (t) => {
  const server = await h.starteServer();
  t.after(() => server.stoppe());
  const post = (pfad, koerper, extra) => h.anfrage(server, 'POST', pfad, { koerper, ...extra });

  let r = await h.anfrage(server, 'GET', '/api/einrichtung/status');
  assert.deepEqual(r.json, { noetig: true, zweiFaktorWaehlbar: true });

  r = await post('/api/login', { passwort: 'egal-egal', code: '123456' });
  assert.equal(r.status, 403, 'Anmeldung vor der Einrichtung');
  assert.match(r.json.fehler, /noch nicht eingerichtet/);

  // Abgelehnte Einrichtungsversuche ändern nichts.
  for (const [name, optionen, status] of [
    ['zu kurz', { koerper: { passwort: '1234567' } }, 400],
    ['kein Text', { koerper: { passwort: 12345678 } }, 400],
    ['kein JSON-Typ', { roh: '{"passwort":"lang-genug"}', kopf: { 'Content-Type': 'text/plain' } }, 415],
    ['fremde Webseite', { koerper: { passwort: 'lang-genug' }, kopf: { Origin: 'http://boese.example' } }, 403],
    ['fremder Host-Name (DNS-Rebinding)', { koerper: { passwort: 'lang-genug' }, kopf: { Host: 'boese.example' } }, 403],
  ]) {
    r = await h.anfrage(server, 'POST', '/api/einrichtung', optionen);
    assert.equal(r.status, status, name);
    assert.equal(typeof r.json.fehler, 'string', name);
  }
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/einrichtung/status')).json, { noetig: true, zweiFaktorWaehlbar: true });

  r = await post('/api/einrichtung', { passwort: 'Passwort-1' });
  assert.equal(r.status, 200);
  const { geheimnis, otpauth } = r.json;
  assert.match(geheimnis, /^[A-Z2-7]{32}$/, '20 Zufallsbytes in Base32');
  assert.equal(otpauth, `otpauth://totp/Morva%20Quellwerk?secret=${geheimnis}&issuer=Morva%20Quellwerk&algorithm=SHA1&digits=6&period=30`);
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/einrichtung/status')).json, { noetig: false, zweiFaktorWaehlbar: true });
  r = await post('/api/einrichtung', { passwort: 'anderes-Passwort' });
  assert.equal(r.status, 403, 'zweite Einrichtung');

  // Im Store liegt weder das Passwort noch ein Token im Klartext.
  const store = fs.readFileSync(path.join(server.daten, 'store.json'), 'utf8');
  assert.ok(!store.includes('Passwort-1'));

  const s = await h.frischerSchritt();
  const melde = (code, extra) => post('/api/login', {
    passwort: 'Passwort-1', code, art: 'app', name: 'Windows-App (TEST)', dauerhaft: true, bruecke: false, ...extra,
  });
  r = await melde(h.totp(geheimnis, s), { bruecke: true });
  assert.equal(r.status, 200);
  const token = r.json.token;
  assert.match(token, /^[A-Za-z0-9_-]{43}$/, '32 Zufallsbytes');
  assert.match(r.json.brueckeSchluessel, /^[A-Za-z0-9_-]{43}$/);
  assert.ok(!fs.readFileSync(path.join(server.daten, 'store.json'), 'utf8').includes(token));

  // Ein angenommener Code gilt nie wieder; Nachbarschritte gelten je einmal, weiter entfernte nie.
  for (const [name, code, status] of [
    ['derselbe Code noch einmal', h.totp(geheimnis, s), 401],
    ['ein Schritt davor', h.totp(geheimnis, s - 1), 200],
    ['ein Schritt danach', h.totp(geheimnis, s + 1), 200],
    ['zwei Schritte danach', h.totp(geheimnis, s + 2), 401],
    ['zwei Schritte davor', h.totp(geheimnis, s - 2), 401],
    ['kein Code', '', 401],
  ]) {
    r = await melde(code);
    assert.equal(r.status, status, name);
    if (status === 401) assert.equal(r.json.fehler, 'Passwort oder 2FA-Code falsch', name);
    else {
      assert.equal(r.json.brueckeSchluessel, undefined, `${name}: ohne Brückenwunsch kein Schlüssel`);
      assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: r.json.token })).status, 200, name);
    }
  }

  // Abmelden widerruft das Token und meldet es seinem Ereignisstrom.
  const strom = await h.oeffneStrom(server, token);
  assert.equal(strom.status, 200);
  r = await h.anfrage(server, 'POST', '/api/logout', { token, koerper: {} });
  assert.equal(r.status, 200);
  assert.ok(await strom.warte((e) => e.name === 'abgemeldet'));
  await strom.warteAufEnde();
  assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token })).status, 401);
});

test('ohne gültiges Token antwortet jeder geschützte Pfad mit 401', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  for (const [methode, pfad, token] of [
    ['GET', '/api/alles', undefined],
    ['GET', '/api/daten/projekte', undefined],
    ['GET', '/api/daten/gibt-es-nicht', undefined],
    ['GET', '/api/events', undefined],
    ['GET', '/api/bruecke', undefined],
    ['GET', '/api/tokens', undefined],
    ['GET', '/api/entsperren/status', undefined],
    ['POST', '/api/aktion', undefined],
    ['POST', '/api/logout', undefined],
    ['GET', '/api/unbekannt', undefined],
    ['GET', '/api/alles', 'falsches-token-xxxxxxxxxxxxxxxxxxxxxx'],
    ['GET', '/api/alles', 'zu-kurz'],
  ]) {
    const r = await h.anfrage(server, methode, pfad, { token, koerper: methode === 'POST' ? {} : undefined });
    assert.equal(r.status, 401, `${methode} ${pfad}`);
    assert.deepEqual(r.json, { fehler: 'Nicht angemeldet' }, `${methode} ${pfad}`);
  }
  const r = await h.anfrage(server, 'GET', '/api/alles', { kopf: { Authorization: 'Basic dGVzdC10b2tlbi1laW5zLWFhYWFhYWFhYWFhYWFhYWE=' } });
  assert.equal(r.status, 401, 'nur Bearer zählt');
  assert.equal((await h.anfrage(server, 'GET', '/api/unbekannt', { token: 'test-token-eins-aaaaaaaaaaaaaaaa' })).status, 404);
});

test('nach 5 Fehlversuchen sperrt die Anmeldung die Adresse, auch für das richtige Passwort', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const s = await h.frischerSchritt();
  for (let i = 1; i <= login.MAX_FEHLVERSUCHE; i++) {
    const r = await h.anfrage(server, 'POST', '/api/login', { koerper: { passwort: 'falsch', code: h.totp(h.GEHEIMNIS, s) } });
    assert.equal(r.status, 401, `Versuch ${i}`);
  }
  let r = await h.anfrage(server, 'POST', '/api/login', { koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s) } });
  assert.equal(r.status, 429);
  assert.deepEqual(r.json, { fehler: 'Zu viele Fehlversuche. Bitte später erneut versuchen.' });
  // Das Entsperren des Tresors prüft dasselbe Passwort und unterliegt derselben Sperre.
  r = await h.anfrage(server, 'POST', '/api/entsperren', {
    token: 'test-token-eins-aaaaaaaaaaaaaaaa', koerper: { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s), dauerhaft: true },
  });
  assert.equal(r.status, 429);
  // Die Sperre wird dem Benutzer als Meldung gezeigt.
  r = await h.anfrage(server, 'GET', '/api/daten/meldungen', { token: 'test-token-eins-aaaaaaaaaaaaaaaa' });
  assert.equal(r.json.daten.eintraege.length, 1);
  assert.equal(r.json.daten.eintraege[0].titel, 'Anmeldung gesperrt');
});

test('Anmeldungen ohne "dauerhaft" gelten 12 Stunden', async (t) => {
  const store = h.eingerichteterStore({ tokens: ['kurz-frisch-aaaaaaaaaaaaaaaaaaaaaaaa', 'kurz-alt-bbbbbbbbbbbbbbbbbbbbbbbbbbb', 'dauer-alt-cccccccccccccccccccccccccc'] });
  const vor = (stunden) => new Date(Date.now() - stunden * 3600 * 1000).toISOString();
  Object.assign(store.sitzungen[0], { dauerhaft: false, erstellt: vor(11) });
  Object.assign(store.sitzungen[1], { dauerhaft: false, erstellt: vor(13) });
  Object.assign(store.sitzungen[2], { dauerhaft: true, erstellt: vor(24 * 400) });
  const server = await h.starteServer({ store });
  t.after(() => server.stoppe());
  for (const [token, status] of [['kurz-frisch-aaaaaaaaaaaaaaaaaaaaaaaa', 200], ['kurz-alt-bbbbbbbbbbbbbbbbbbbbbbbbbbb', 401], ['dauer-alt-cccccccccccccccccccccccccc', 200]]) {
    assert.equal((await h.anfrage(server, 'GET', '/api/bruecke', { token })).status, status, token);
  }
});

test('lokal ohne 2FA: leerer Code meldet an; mit 2FA eingerichtet und im Domain-Modus bleibt sie Pflicht', async (t) => {
  const ordner = h.tempOrdner();
  let server = await h.starteServer({ ordner });
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { koerper });
  let r = await post('/api/einrichtung', { passwort: 'Passwort-1', zweiFaktor: false });
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(r.json, { zweiFaktor: false });
  r = await post('/api/login', { passwort: 'Passwort-1', code: '' });
  assert.equal(r.status, 200, r.text);
  r = await h.anfrage(server, 'POST', '/api/entsperren', { token: r.json.token, koerper: { passwort: 'Passwort-1', code: '' } });
  assert.equal(r.status, 200, r.text);
  assert.equal((await post('/api/login', { passwort: 'falsch-falsch', code: '' })).status, 401);
  await server.stoppe();

  // Derselbe Datenordner, jetzt als Domain-Server: ohne Code kommt niemand hinein.
  fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify({ modus: 'domain' }));
  server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/einrichtung/status')).json, { noetig: false, zweiFaktorWaehlbar: false });
  r = await post('/api/login', { passwort: 'Passwort-1', code: '' });
  assert.equal(r.status, 403);
  assert.match(r.json.fehler, /verlangt 2FA/);

  // Ein frischer Domain-Server und ein lokaler, der nach außen lauscht, lassen 2FA nicht weg.
  for (const [name, optionen] of [
    ['Domain-Modus', { config: { modus: 'domain' } }],
    ['lokal, aber auf allen Adressen', { env: { TW_HOST: '0.0.0.0' } }],
  ]) {
    const o = h.tempOrdner();
    if (optionen.config) fs.writeFileSync(path.join(o, 'config.json'), JSON.stringify(optionen.config));
    const s = await h.starteServer({ ordner: o, env: optionen.env });
    t.after(() => s.stoppe());
    assert.equal((await h.anfrage(s, 'GET', '/api/einrichtung/status')).json.zweiFaktorWaehlbar, false, name);
    r = await h.anfrage(s, 'POST', '/api/einrichtung', { koerper: { passwort: 'Passwort-1', zweiFaktor: false } });
    assert.equal(r.status, 400, name);
    r = await h.anfrage(s, 'POST', '/api/einrichtung', { koerper: { passwort: 'Passwort-1' } });
    assert.equal(r.status, 200, name);
    assert.equal((await h.anfrage(s, 'POST', '/api/login', { koerper: { passwort: 'Passwort-1', code: '' } })).status, 401, name);
  }
});
