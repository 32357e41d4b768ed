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
    frei() { fs.rmSync(fueller, { force: true }); },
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

// Ein Lauf auf jeder Platte, die es hier gibt, einmal ganz geschrieben und einmal ins Journal.
async function aufJederPlatte(t, lauf) {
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
}

test('eine volle Platte verliert nichts Bestätigtes, sagt es klar und hält den Server nicht an', (t) => aufJederPlatte(t, lauf));

// Mit 2FA merkt sich die Anmeldung jeden benutzten Code im Store. Auf der vollen Platte hält sie ihn
// im Speicher, bis er sich schreiben lässt: Anmelden und Entsperren gehen, ein Code gilt trotzdem
// nur einmal, und was so angemeldet wurde, kommt mit dem nächsten Schreiben in die Datei.
async function lauf2fa(platte, ganzBis) {
  const wie = `${platte.env.NODE_OPTIONS ? 'eingeschoben' : 'tmpfs'}, ${ganzBis ? 'Journal' : 'ganz'}`;
  const ordner = path.join(platte.ordner, `2fa-${ganzBis ? 'journal' : 'ganz'}`);
  const env = { ...platte.env, TW_STORE_GANZ_BIS: ganzBis };
  // Die Codes eines Schritts davor, dieses und des nächsten gelten, solange dieser Schritt läuft.
  const s = await h.frischerSchritt(15);
  const code = (d) => h.totp(h.GEHEIMNIS, s + d);
  let server = await h.starteServer({ ordner, store: h.eingerichteterStore(), env });
  const meldeAn = (c) => h.anfrage(server, 'POST', '/api/login', { koerper: { passwort: h.PASSWORT, code: c, name: 'Laptop' } });
  const entsperre = (token, c) => h.anfrage(server, 'POST', '/api/entsperren', { token, koerper: { passwort: h.PASSWORT, code: c } });
  const schreibe = () => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text: 'x'.repeat(20000) } } });
  try {
    platte.voll();
    assert.equal((await schreibe()).status, 507, `${wie}: die Platte ist voll`);
    let r = await meldeAn(code(0));
    assert.equal(r.status, 200, `${wie}: Anmelden auf der vollen Platte: ${r.text}`);
    const erstes = r.json.token;
    assert.equal((await meldeAn(code(0))).status, 401, `${wie}: derselbe Code ein zweites Mal`);
    r = await entsperre(erstes, code(1));
    assert.equal(r.status, 200, `${wie}: Entsperren auf der vollen Platte: ${r.text}`);
    assert.equal((await h.anfrage(server, 'GET', '/api/entsperren/status', { token: erstes })).json.entsperrt, true, wie);
    await h.anfrage(server, 'POST', '/api/sperren', { token: erstes });
    assert.equal((await entsperre(erstes, code(1))).status, 403, `${wie}: derselbe Code ein zweites Mal beim Entsperren`);
    assert.equal((await schreibe()).status, 507, `${wie}: anderes Schreiben bleibt abgelehnt`);

    // Hart beendet und auf der vollen Platte neu gestartet: eine neue Anmeldung geht.
    server.kind.kill('SIGKILL');
    await server.stoppe();
    server = await h.starteServer({ ordner, env });
    r = await meldeAn(code(-1));
    assert.equal(r.status, 200, `${wie}: Anmelden nach dem Neustart: ${r.text}`);
    const zweites = r.json.token;
    assert.equal((await entsperre(zweites, code(-1))).status, 403, `${wie}: der Code der Anmeldung gilt nicht zum Entsperren`);

    // Wieder Platz: das nächste Schreiben nimmt mit, was nur im Speicher stand, auch über kill -9.
    platte.frei();
    assert.equal((await schreibe()).status, 200, wie);
    server.kind.kill('SIGKILL');
    await server.stoppe();
    server = await h.starteServer({ ordner, env });
    assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: zweites })).status, 200, `${wie}: die Anmeldung ist gespeichert`);
    assert.equal((await meldeAn(code(-1))).status, 401, `${wie}: der benutzte Code ist gespeichert`);
  } finally {
    platte.frei();
    await server.stoppe();
  }
}

test('auf der vollen Platte gehen Anmelden und Entsperren mit 2FA, und jeder Code gilt nur einmal', (t) => aufJederPlatte(t, lauf2fa));
