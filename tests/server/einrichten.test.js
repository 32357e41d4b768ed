'use strict';
// setup.js (Antworten über stdin, config.json) und der Start des Servers mit dieser config.json.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const path = require('path');
const h = require('./hilfen');

const SETUP = path.join(h.BAUM, 'setup.js');

function setup(args, eingabe, config) {
  const r = spawnSync(process.execPath, [SETUP, ...args], {
    cwd: h.BAUM, input: eingabe, encoding: 'utf8', env: h.umgebung({ TW_CONFIG: config }), timeout: 10000,
  });
  const zeilen = `${r.stdout}${r.stderr}`.split('\n').map((z) => z.trim()).filter(Boolean);
  return { code: r.status, letzte: zeilen[zeilen.length - 1] || '' };
}

test('setup.js nimmt den vorgeschlagenen oder einen genannten Port und den Autostart-Wunsch', () => {
  for (const [sprache, eingabe, erwartet] of [
    ['de', '\nj\n', { port: 4321, autostart: true }],
    ['en', '5000\nn\n', { port: 5000, autostart: false }],
    ['pl', ' 6000 \r\nT\r\n', { port: 6000, autostart: true }],
  ]) {
    const config = path.join(h.tempOrdner(), 'config.json');
    const r = setup(['--modus', 'lokal', '--sprache', sprache], eingabe, config);
    assert.equal(r.code, 0, `${sprache}: ${r.letzte}`);
    assert.deepEqual(JSON.parse(fs.readFileSync(config, 'utf8')), { ...erwartet, modus: 'lokal', sprache });
  }
});

test('ein zweiter Lauf schlägt den bisherigen Port vor und behält fremde Schlüssel', () => {
  const config = path.join(h.tempOrdner(), 'config.json');
  fs.writeFileSync(config, JSON.stringify({ port: 4400, name: 'Mia', module: { rdp: false } }));
  assert.equal(setup(['--modus', 'lokal', '--sprache', 'de'], '\nn\n', config).code, 0);
  assert.deepEqual(JSON.parse(fs.readFileSync(config, 'utf8')),
    { port: 4400, name: 'Mia', module: { rdp: false }, modus: 'lokal', sprache: 'de', autostart: false });
});

test('falsche Argumente oder Antworten enden mit Fehlertext in der letzten Zeile und ohne config.json', () => {
  for (const [name, args, eingabe, muster] of [
    ['Port Text', ['--modus', 'lokal', '--sprache', 'de'], 'abc\nj\n', /Ungültiger Port „abc“/],
    ['Port zu groß', ['--modus', 'lokal', '--sprache', 'de'], '70000\nj\n', /Ungültiger Port/],
    ['Antwort unklar', ['--modus', 'lokal', '--sprache', 'de'], '\nvielleicht\n', /Ungültige Antwort „vielleicht“/],
    ['Eingabe zu kurz', ['--modus', 'lokal', '--sprache', 'de'], '\n', /Eingabe endete/],
    ['Modus unbekannt', ['--modus', 'fern', '--sprache', 'de'], '\nj\n', /Unbekannter Modus „fern“/],
    ['Modus fehlt', ['--sprache', 'de'], '\nj\n', /Unbekannter Modus/],
    ['Sprache unbekannt', ['--modus', 'lokal', '--sprache', 'fr'], '\nj\n', /Unbekannte Sprache „fr“/],
    ['Argument unbekannt', ['--modus', 'lokal', '--port', '1'], '\nj\n', /Unbekanntes Argument „--port“/],
    ['Wert fehlt', ['--modus'], '\nj\n', /fehlt der Wert/],
  ]) {
    const config = path.join(h.tempOrdner(), 'config.json');
    const r = setup(args, eingabe, config);
    assert.notEqual(r.code, 0, name);
    assert.match(r.letzte, muster, name);
    assert.ok(!fs.existsSync(config), name);
  }
});

test('der Server lauscht auf dem Port aus config.json, wenn TW_PORT fehlt', async (t) => {
  const frei = await new Promise((ok) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => ok(p)); });
  });
  const ordner = h.tempOrdner();
  fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify({ port: frei }));
  const server = await h.starteServer({ ordner, env: { TW_PORT: '' } });
  t.after(() => server.stoppe());
  assert.equal(server.port, frei);
  assert.equal(server.ausgabe(), `Server läuft auf http://127.0.0.1:${frei}\n`, 'genau eine Zeile');
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/einrichtung/status')).json, { noetig: true });
});

test('ungültige Ports und kaputte config.json verhindern den Start mit klarer Meldung', async () => {
  for (const [name, config, env, muster] of [
    ['TW_PORT Text', null, { TW_PORT: 'achtzig' }, /TW_PORT muss eine ganze Zahl sein/],
    ['TW_PORT zu groß', null, { TW_PORT: '70000' }, /TW_PORT muss zwischen 0 und 65535/],
    ['port als Text', '{"port": "5000"}', { TW_PORT: '' }, /"port" in .* muss eine Zahl/],
    ['kein JSON', '{port: 5000', { TW_PORT: '' }, /config\.json ist kein gültiges JSON/],
  ]) {
    const ordner = h.tempOrdner();
    if (config) fs.writeFileSync(path.join(ordner, 'config.json'), config);
    await assert.rejects(h.starteServer({ ordner, env }), (e) => {
      assert.equal(e.code, 1, name);
      assert.match(e.stderr, muster, name);
      return true;
    });
  }
});

test('der Status beweist mit dem Schlüssel neben config.json, dass dies der eingerichtete Server ist', async (t) => {
  const ordner = h.tempOrdner();
  const schluessel = crypto.randomBytes(32).toString('hex');
  fs.writeFileSync(path.join(ordner, 'kennung'), `${schluessel}\n`);
  const server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  const nonce = crypto.randomBytes(32).toString('hex');
  const erwartet = crypto.createHmac('sha256', Buffer.from(schluessel, 'hex')).update(nonce).digest('hex');
  for (const [frage, kennung] of [
    [`?nonce=${nonce}`, erwartet],
    ['', undefined],
    ['?nonce=kein-hex', undefined],
  ]) {
    const r = await h.anfrage(server, 'GET', `/api/einrichtung/status${frage}`);
    assert.equal(r.status, 200);
    assert.equal(r.json.noetig, true);
    assert.equal(r.json.kennung, kennung, frage);
  }
  // Ohne Schlüsseldatei antwortet er ohne Beweis.
  fs.rmSync(path.join(ordner, 'kennung'));
  assert.equal((await h.anfrage(server, 'GET', `/api/einrichtung/status?nonce=${nonce}`)).json.kennung, undefined);
});
