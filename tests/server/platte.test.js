'use strict';
// Eine volle Platte: keine bestätigte Änderung geht verloren, die abgelehnte sagt es klar und lässt
// die Daten, wie sie waren, Lesen geht weiter, der Server startet auf ihr, und sobald wieder Platz
// ist, geht Schreiben ohne Neustart. Als Wurzel auf einem kleinen tmpfs; sonst (und zusätzlich) mit
// einer Platte, deren Schreiben vor den Server geladen wird.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');
const { PLATTE_VOLL } = require('../../eingebettet/server/router');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

// Ein tmpfs von 1 MiB; null, wo das nicht geht (nicht als Wurzel, kein Linux).
function kleinesDateisystem() {
  if (process.platform !== 'linux' || process.getuid() !== 0) return null;
  const ordner = h.tempOrdner();
  if (spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', ordner]).status !== 0) return null;
  const fueller = path.join(ordner, 'fueller');
  return {
    ordner,
    env: {},
    voll() {
      const fd = fs.openSync(fueller, 'a');
      for (let n = 65536; n >= 1; n = Math.floor(n / 2)) {
        try {
          for (;;) fs.writeSync(fd, Buffer.alloc(n, 1));
        } catch (e) {
          if (e.code !== 'ENOSPC') throw e;
        }
      }
      fs.closeSync(fd);
    },
    frei() { fs.rmSync(fueller); },
    weg() { spawnSync('umount', ['-l', ordner]); },
  };
}

// Dieselbe Lage mit eingeschobenem Schreiben: 2515 Bytes sind noch frei, eine Zeile braucht mehr.
function eingeschobenePlatte() {
  const ordner = h.tempOrdner();
  const steuerung = path.join(ordner, 'platz');
  fs.writeFileSync(steuerung, '');
  return {
    ordner,
    env: { NODE_OPTIONS: `--require ${path.join(__dirname, 'platte-attrappe.js')}`, QW_TEST_PLATZ: steuerung },
    voll() { fs.writeFileSync(steuerung, '2515'); },
    frei() { fs.writeFileSync(steuerung, ''); },
    weg() {},
  };
}

async function lauf(platte, ganzBis) {
  const wie = `${platte.env.NODE_OPTIONS ? 'eingeschoben' : 'tmpfs'}, ${ganzBis ? 'Journal' : 'ganz'}`;
  const ordner = path.join(platte.ordner, ganzBis ? 'journal' : 'ganz');
  const env = { ...platte.env, TW_STORE_GANZ_BIS: ganzBis };
  let server = await h.starteServer({ ordner, store: h.storeOhne2fa(), env });
  const bestaetigt = [];
  let nr = 0;
  const schreibe = async () => {
    const n = nr++;
    const text = `${n} ${'x'.repeat(3000)}`;
    const r = await h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text } } });
    if (r.status === 200) bestaetigt.push(n);
    return r;
  };
  const gespeichert = async () => {
    const r = await h.anfrage(server, 'GET', '/api/daten/eingang', { token: TOKEN });
    assert.equal(r.status, 200, `${wie}: ${r.text}`);
    return r.json.daten.eintraege.map((e) => Number(e.text.split(' ')[0]));
  };
  try {
    for (let i = 0; i < 5; i++) assert.equal((await schreibe()).status, 200, wie);
    platte.voll();
    let abgelehnt = 0;
    for (let i = 0; i < 10; i++) {
      const r = await schreibe();
      if (r.status === 200) continue;
      assert.equal(r.status, 507, `${wie}: ${r.text}`);
      assert.equal(r.json.fehler, PLATTE_VOLL, wie);
      abgelehnt++;
    }
    assert.ok(abgelehnt > 0, `${wie}: die Platte wurde nie voll`);
    // Lesen geht, und im Speicher steht genau, was bestätigt wurde.
    assert.deepEqual(await gespeichert(), bestaetigt, wie);
    assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: TOKEN })).status, 200, wie);

    // Hart beendet und auf der vollen Platte wieder gestartet: alles Bestätigte ist da.
    server.kind.kill('SIGKILL');
    await server.stoppe();
    server = await h.starteServer({ ordner, env });
    assert.deepEqual(await gespeichert(), bestaetigt, `${wie}: nach dem Neustart auf der vollen Platte`);
    assert.equal((await schreibe()).status, 507, wie);

    // Wieder Platz: Schreiben geht ohne Neustart, und es bleibt über den nächsten.
    platte.frei();
    assert.equal((await schreibe()).status, 200, `${wie}: nach dem Freigeben`);
    assert.deepEqual(await gespeichert(), bestaetigt, wie);
    await server.stoppe();
    server = await h.starteServer({ ordner, env });
    assert.deepEqual(await gespeichert(), bestaetigt, `${wie}: nach dem letzten Neustart`);
    await server.stoppe();

    // Ein Store, der beim Start etwas schreiben will (ein Chat lief noch), startet auch auf der vollen Platte.
    const abschnitte = { chats: { eintraege: [{ id: 'c1', titel: 'Frage', status: 'läuft', nachrichten: [] }] } };
    const zweiter = path.join(platte.ordner, `${ganzBis ? 'journal' : 'ganz'}-chat`);
    fs.mkdirSync(path.join(zweiter, 'daten'), { recursive: true });
    fs.writeFileSync(path.join(zweiter, 'daten', 'store.json'), JSON.stringify(h.storeOhne2fa({ abschnitte })));
    platte.voll();
    server = await h.starteServer({ ordner: zweiter, env });
    const chats = await h.anfrage(server, 'GET', '/api/daten/chats', { token: TOKEN });
    assert.equal(chats.json.daten.eintraege[0].id, 'c1', wie);
    platte.frei();
  } finally {
    await server.stoppe();
  }
}

test('eine volle Platte verliert nichts Bestätigtes, sagt es klar und hält den Server nicht an', async (t) => {
  const platten = [eingeschobenePlatte()];
  const tmpfs = kleinesDateisystem();
  if (tmpfs) platten.push(tmpfs);
  else t.diagnostic('kein tmpfs (nicht als Wurzel): nur mit eingeschobenem Schreiben');
  try {
    for (const platte of platten) {
      for (const ganzBis of ['', '0']) await lauf(platte, ganzBis);
    }
  } finally {
    for (const p of platten) p.weg();
  }
});
