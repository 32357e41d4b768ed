'use strict';
// Der Remote-Desktop-Tunnel hängt am Tresor wie das Terminal: er endet nach der Leerlaufzeit und
// beim Sperren; und was der Server für einen Tunnel hält, ist begrenzt.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';
const warte = (ms) => new Promise((r) => setTimeout(r, ms));

function baue(...teile) {
  return teile.map((t) => `${[...String(t)].length}.${t}`).join(',') + ';';
}

function starte(rdp, env = {}) {
  const ordner = h.tempOrdner();
  fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify({ rdp }));
  return h.starteServer({ ordner, store: h.storeOhne2fa(), env });
}

// Ein Tunnel, der wie der Client jedes "sync" bestätigt (außer mit bestaetigt: false).
async function tunnel(server, ziel, { bestaetigt = true } = {}) {
  const c = await h.verbindeWs(server, `/api/rdp/tunnel?ziel=${ziel}`, { token: TOKEN, protokoll: 'guacamole' });
  assert.equal(c.status, 101, c.antwort);
  let gesehen = 0;
  const uhr = setInterval(() => {
    if (c.zu) return clearInterval(uhr);
    for (; gesehen < c.texte.length; gesehen++) {
      for (const m of c.texte[gesehen].matchAll(/4\.sync,\d+\.(\d+);/g)) if (bestaetigt) c.sende(1, baue('sync', m[1]));
    }
  }, 20);
  c.text = () => c.texte.join('');
  // Der Grund aus "error": so viele Zeichen, wie seine Länge sagt.
  c.fehler = () => {
    const m = /5\.error,(\d+)\./.exec(c.text());
    return m ? [...c.text().slice(m.index + m[0].length)].slice(0, Number(m[1])).join('') : undefined;
  };
  c.tippe = (zeichen) => c.sende(1, baue('key', zeichen.codePointAt(0), 1) + baue('key', zeichen.codePointAt(0), 0));
  return c;
}

const entsperrt = async (server) => (await h.anfrage(server, 'GET', '/api/entsperren/status', { token: TOKEN })).json.entsperrt;

test('der Tunnel endet mit dem Tresor: nach der Leerlaufzeit ohne Eingabe und beim Sperren von Hand', async (t) => {
  const ordner = h.tempOrdner();
  const protokoll = path.join(ordner, 'anweisungen.jsonl');
  // 8 s Leerlauf: Spielraum für jeden Schritt davor, auch auf einer überlasteten Maschine.
  const server = await starte({ pc: true, protokoll }, { TW_TRESOR_LEERLAUF_S: '8' });
  t.after(() => server.stoppe());
  await h.entsperre(server, TOKEN);
  const c = await tunnel(server, 'pc');
  t.after(() => c.s.destroy());

  // Eingabe hält ihn offen, über die Leerlaufzeit hinaus; Keep-alives allein nicht.
  let getippt = 0;
  for (const zeichen of 'abcdefg') {
    getippt = Date.now();
    c.tippe(zeichen);
    c.sende(1, '0.;');
    await warte(1500);
  }
  assert.equal(c.zu, false, c.text());
  assert.equal(await entsperrt(server), true);
  const keepAlive = setInterval(() => { if (!c.zu) c.sende(1, '0.;'); }, 300);
  t.after(() => clearInterval(keepAlive));
  assert.ok(await c.warteAuf((x) => x.zu, 30000), `nach der Leerlaufzeit zu: ${c.text().slice(-200)}`);
  // Vom Senden des letzten Zeichens an gemessen: der Server bekam es erst danach. Ab dem Statusabruf
  // gemessen, fehlte eine Wartezeit, die auf einer überlasteten Maschine länger dauert.
  assert.ok(Date.now() - getippt >= 8000, 'nicht vor der Leerlaufzeit');
  assert.equal(c.fehler(), 'Wegen Inaktivität gesperrt');
  assert.equal(await entsperrt(server), false, 'und der Tresor ist gesperrt');
  const texte = fs.readFileSync(protokoll, 'utf8').trim().split('\n').map((z) => JSON.parse(z)).filter((a) => a[0] === '#text');
  assert.deepEqual(texte.at(-1), ['#text', 'abcdefg']);

  await h.entsperre(server, TOKEN);
  const d = await tunnel(server, 'pc');
  t.after(() => d.s.destroy());
  d.tippe('x');
  await warte(200);
  const r = await h.anfrage(server, 'POST', '/api/sperren', { token: TOKEN, koerper: {} });
  assert.equal(r.status, 200);
  assert.ok(await d.warteAuf((x) => x.zu, 2000), 'von Hand gesperrt: zu');
  assert.equal(d.fehler(), 'Tresor gesperrt');
});

test('was der Server für einen Tunnel hält, ist begrenzt', async (t) => {
  const server = await starte({ pc: true, vps: true, benutzer: 'ich', passwort: 'geheim' });
  t.after(() => server.stoppe());
  await h.entsperre(server, TOKEN);
  const blob = baue('blob', 1, Buffer.alloc(6048, 7).toString('base64'));
  for (const [fall, ziel, bestaetigt, senden, grund] of [
    // Vor der Anmeldung am "vps": ein Parameter ohne Ende, Stück für Stück.
    ['ein endloser Anmeldeparameter', 'vps', true, (c) => {
      c.sende(1, baue('argv', 1, 'text/plain', 'password'));
      for (let i = 0; i < 60; i++) c.sende(1, blob.repeat(100)); // 60 x 100 x 6048 Bytes, etwa 36 MB
    }, 'Zu viele Daten auf einmal gesendet.'],
    ['Tausende offene Ströme', 'vps', true, (c) => {
      let text = '';
      for (let i = 0; i < 5000; i++) text += baue('clipboard', i, 'text/plain') + baue('blob', i, 'eA==');
      c.sende(1, text);
    }, 'Zu viele Daten auf einmal gesendet.'],
    // Ein Client, der kein Bild bestätigt, bekommt keinen wachsenden Stapel davon.
    ['Bilder, die nie bestätigt werden', 'pc', false, (c) => {
      c.sende(1, baue('size', 1024, 768).repeat(300));
    }, 'Der Client holt nicht ab, was der Desktop sendet.'],
  ]) {
    const c = await tunnel(server, ziel, { bestaetigt });
    t.after(() => c.s.destroy());
    if (ziel === 'vps') assert.ok(await c.warteAuf((x) => x.text().includes('8.required'), 2000), fall);
    senden(c);
    assert.ok(await c.warteAuf((x) => x.zu, 10000), `${fall}: zu`);
    assert.equal(c.fehler(), grund, fall);
  }
  // Danach geht ein neuer Tunnel wie immer.
  const c = await tunnel(server, 'pc');
  t.after(() => c.s.destroy());
  assert.ok(await c.warteAuf((x) => x.text().includes('4.sync'), 2000));
});
