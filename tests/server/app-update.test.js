'use strict';
// Veröffentlichen einer App-Version und ihre Auslieferung durch den Server.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./hilfen');

const SKRIPT = path.resolve(__dirname, '..', '..', 'eingebettet', 'scripts', 'app-veroeffentlichen.js');
const { PRAEFIX } = require(SKRIPT);

function veroeffentliche(ordner, argumente) {
  return execFileSync(process.execPath, [SKRIPT, ...argumente], { cwd: ordner, encoding: 'utf8' });
}

test('veröffentlichte Version: Manifest, Signatur, Datei und update-Ereignis', async (t) => {
  const ordner = h.tempOrdner();
  const releases = path.join(ordner, 'releases');
  const pem = path.join(ordner, 'release.pem');
  const oeffentlich = veroeffentliche(ordner, ['--neuer-schluessel', pem]).trim();
  assert.equal(Buffer.from(oeffentlich, 'base64').length, 32);
  assert.equal(fs.statSync(pem).mode & 0o077, 0, 'der private Schlüssel ist nur für den Benutzer lesbar');

  const server = await h.starteServer({ store: h.eingerichteterStore(), env: { TW_RELEASES: releases } });
  t.after(() => server.stoppe());
  assert.equal((await h.anfrage(server, 'GET', '/api/app/neueste')).status, 404, 'noch nichts veröffentlicht');
  const strom = await h.oeffneStrom(server, 'test-token-eins-aaaaaaaaaaaaaaaa');
  t.after(() => strom.schliesse());

  const programm = path.join(ordner, 'MorvaQuellwerk.exe');
  fs.writeFileSync(programm, crypto.randomBytes(2048).toString('hex'));
  veroeffentliche(ordner, ['--datei', programm, '--version', '0.3.20', '--schluessel', pem, '--ziel', releases,
    '--hinweis', 'Schneller']);

  const r = await h.anfrage(server, 'GET', '/api/app/neueste');
  assert.equal(r.status, 200);
  const m = r.json;
  assert.equal(m.version, '0.3.20');
  assert.equal(m.datei, 'MorvaQuellwerk.exe');
  assert.equal(m.groesse, 4096);
  assert.equal(m.hinweis, 'Schneller');
  const bytes = fs.readFileSync(programm);
  assert.equal(m.sha256, crypto.createHash('sha256').update(bytes).digest('hex'));
  const schluessel = crypto.createPublicKey({
    key: Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), Buffer.from(oeffentlich, 'base64')]),
    format: 'der', type: 'spki',
  });
  const nachricht = Buffer.from(`${PRAEFIX} ${m.version} ${m.sha256}`);
  assert.ok(crypto.verify(null, nachricht, schluessel, Buffer.from(m.signatur, 'base64')));
  assert.equal(PRAEFIX.length, 20);

  const datei = await h.anfrage(server, 'GET', '/api/app/datei/MorvaQuellwerk.exe');
  assert.equal(datei.status, 200);
  assert.equal(datei.text, bytes.toString('utf8'));
  for (const name of ['latest.json', '.latest.json', '..%2Frelease.pem', '%2E%2E%2Frelease.pem', 'gibtsnicht.exe']) {
    assert.equal((await h.anfrage(server, 'GET', `/api/app/datei/${name}`)).status, 404, name);
  }
  const e = await strom.warte((x) => x.name === 'update', 5000);
  assert.deepEqual(e.daten, { version: '0.3.20' });
});

test('das Skript lehnt Unbrauchbares ab', () => {
  const ordner = h.tempOrdner();
  const pem = path.join(ordner, 'release.pem');
  veroeffentliche(ordner, ['--neuer-schluessel', pem]);
  const programm = path.join(ordner, 'prog');
  fs.writeFileSync(programm, 'x');
  for (const [argumente, text] of [
    [['--datei', programm, '--version', '0.3.x', '--schluessel', pem, '--ziel', ordner], /Zahlen mit Punkten/],
    [['--datei', programm, '--version', '0.3.20', '--ziel', ordner], /--schluessel fehlt/],
    [['--neuer-schluessel', pem], /EEXIST/],
  ]) {
    assert.throws(() => execFileSync(process.execPath, [SKRIPT, ...argumente], { stdio: 'pipe' }),
      (f) => text.test(String(f.stderr)), String(argumente));
  }
});

test('aus dem Release-Ordner nur echte Dateien, die wirklich in ihm liegen und keinen zweiten Namen haben', async (t) => {
  const ordner = h.tempOrdner();
  const releases = path.join(ordner, 'releases');
  fs.mkdirSync(path.join(releases, 'unter'), { recursive: true });
  const programm = crypto.randomBytes(3000);
  fs.writeFileSync(path.join(releases, 'MorvaQuellwerk.exe'), programm);
  const server = await h.starteServer({ ordner, store: h.eingerichteterStore(), env: { TW_RELEASES: releases } });
  t.after(() => server.stoppe());
  const store = path.join(server.daten, 'store.json');
  assert.ok(fs.existsSync(store));
  fs.symlinkSync(store, path.join(releases, 'store.exe'));
  fs.symlinkSync(path.join('..', 'daten', 'store.json'), path.join(releases, 'relativ.exe'));
  fs.symlinkSync(server.daten, path.join(releases, 'daten'));
  fs.symlinkSync(path.join(releases, 'gibtsnicht'), path.join(releases, 'kaputt.exe'));
  fs.symlinkSync(path.join(releases, 'MorvaQuellwerk.exe'), path.join(releases, 'innen.exe'));
  // Ein harter Link ist die Datei selbst unter einem zweiten Namen: am Namen im Ordner sieht man
  // nicht, dass es store.json ist.
  fs.linkSync(store, path.join(releases, 'app.bin'));
  for (const [name, status] of [['store.exe', 404], ['relativ.exe', 404], ['daten', 404], ['kaputt.exe', 404],
    ['unter', 404], ['app.bin', 404], ['innen.exe', 200], ['MorvaQuellwerk.exe', 200]]) {
    for (const methode of ['GET', 'HEAD']) {
      const r = await h.anfrage(server, methode, `/api/app/datei/${name}`);
      assert.equal(r.status, status, `${methode} ${name}`);
      if (status === 200) assert.equal(Number(r.kopf['content-length']), programm.length, `${methode} ${name}`);
      else assert.ok(!r.text.includes('"sitzungen"'), `${methode} ${name}: nichts aus dem Store`);
    }
  }
});
