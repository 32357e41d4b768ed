'use strict';
// Die Endpunkte der Seiten Tokens, Statistiken und Besucher: Token-Logs, Git-Statistik, Besucher.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

async function mitServer(t, abschnitte) {
  const ordner = h.tempOrdner();
  const server = await h.starteServer({ ordner, store: h.eingerichteterStore({ abschnitte: abschnitte(ordner) }) });
  t.after(() => server.stoppe());
  const get = async (pfad) => {
    const r = await h.anfrage(server, 'GET', pfad, { token: TOKEN });
    assert.equal(r.status, 200, r.text);
    return r.json;
  };
  return { server, ordner, get };
}

function schreibe(datei, zeilen) {
  fs.mkdirSync(path.dirname(datei), { recursive: true });
  fs.writeFileSync(datei, zeilen.map((z) => `${typeof z === 'string' ? z : JSON.stringify(z)}\n`).join(''));
}

test('Tokens: Zeilen pro Tag, Stunde, KI, Modell und Projekt; Quellen; Sitzungen; neu einlesen', async (t) => {
  const { ordner, get } = await mitServer(t, (o) => ({
    einstellungen: { pfade: { claudeLogs: path.join(o, 'claude'), codexLogs: path.join(o, 'codex'), agyLogs: path.join(o, 'fehlt'), rtkLogs: path.join(o, 'rtk') } },
  }));
  const zeit = (h_) => new Date(2026, 4, 3, h_, 15).toISOString();
  schreibe(path.join(ordner, 'claude', 'a.jsonl'), [
    { zeit: zeit(9), modell: 'claude-sonnet-5-1', projekt: 'p1', input: 10, output: 5, cacheSchreiben: 1, cacheLesen: 100, sitzung: 's1' },
    { zeit: zeit(9), modell: 'claude-sonnet-5-1', projekt: 'p1', input: 20, output: 5, cacheSchreiben: 0, cacheLesen: 0, sitzung: 's1' },
    { zeit: zeit(11), modell: 'claude-haiku-4', input: 1, sitzung: 's2' },
    '{"halb geschrieben',
  ]);
  schreibe(path.join(ordner, 'codex', 'b.jsonl'), [
    { zeit: zeit(10), modell: 'gpt-6-astra', projekt: 'p2', input: 7, sitzung: 'x' },
    { zeit: zeit(12), limit: { prozent: 42.5 } },
  ]);
  schreibe(path.join(ordner, 'rtk', 'r.jsonl'), [{ zeit: zeit(8), gespart: 1500 }]);
  const a = await get('/api/tokens');
  assert.deepEqual(a.zeilen, [
    ['2026-05-03', 9, 'claude', 'claude-sonnet-5-1', 'p1', 30, 10, 1, 100, 2],
    ['2026-05-03', 10, 'codex', 'gpt-6-astra', 'p2', 7, 0, 0, 0, 1],
    ['2026-05-03', 11, 'claude', 'claude-haiku-4', '~ohne', 1, 0, 0, 0, 1],
  ]);
  assert.deepEqual(a.quellen.claude, { ok: true, dateien: 1, datensaetze: 3 });
  assert.equal(a.quellen.codex.limit.prozent, 42.5);
  assert.equal(a.quellen.antigravity.ok, false);
  assert.match(a.quellen.antigravity.fehler, /nicht lesbar/);
  assert.equal(a.quellen.antigravity.experimentell, true);
  assert.equal(a.quellen.rtk.gesamt, 1500);
  assert.deepEqual(a.sitzungen, { '2026-05-03': 3 });
  assert.ok(a.stand);

  schreibe(path.join(ordner, 'claude', 'c.jsonl'), [{ zeit: zeit(13), modell: 'm', input: 1 }]);
  assert.equal((await get('/api/tokens')).zeilen.length, 3, 'ohne neu=1 bleibt der gelesene Stand');
  assert.equal((await get('/api/tokens?neu=1')).zeilen.length, 4);
});

test('Statistik: Commits pro Projekt und Tag aus git log, Hinweis für Ordner ohne Repository', async (t) => {
  let repo;
  const { get } = await mitServer(t, (o) => {
    repo = path.join(o, 'repo');
    fs.mkdirSync(repo);
    const git = (...a) => execFileSync('git', ['-C', repo, ...a], {
      env: { ...process.env, GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@t', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@t' } });
    git('init', '-q');
    for (const d of ['2026-05-01T10:00:00', '2026-05-01T11:00:00', '2026-05-02T10:00:00']) {
      execFileSync('git', ['-C', repo, 'commit', '-q', '--allow-empty', '-m', d], {
        env: { ...process.env, GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@t', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@t',
          GIT_AUTHOR_DATE: d, GIT_COMMITTER_DATE: d } });
    }
    fs.mkdirSync(path.join(o, 'leer'));
    return { projekte: { projekte: [
      { id: 'p1', name: 'Mit Git', ordner: repo }, { id: 'p2', name: 'Ohne Git', ordner: path.join(o, 'leer') }, { id: 'p3', name: 'Kein Ordner' },
    ] } };
  });
  const s = await get('/api/statistik');
  // "--since=1 year ago": the fixed dates only count while they are within a year of today.
  const frisch = Date.now() - Date.parse('2026-05-01') < 360 * 24 * 3600 * 1000;
  if (frisch) assert.deepEqual(s.commits, { p1: { '2026-05-01': 2, '2026-05-02': 1 } });
  assert.equal(s.hinweis, 'kein Git-Repository: Ohne Git');
  assert.equal(s.fehler, undefined);
});

test('Besucher: Zählung, Orte, Filter nach Seite und Bots, eigene Seiten', async (t) => {
  const { server, ordner, get } = await mitServer(t, () => ({}));
  const vor = (min) => new Date(Date.now() - min * 60000).toISOString();
  const ff = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:125.0) Gecko/20100101 Firefox/125.0';
  schreibe(path.join(ordner, 'daten', 'besucher.jsonl'), [
    { zeit: vor(60 * 24 * 40), ip: '203.0.113.10', agent: ff, seite: 'blog', pfad: '/alt' },
    { zeit: vor(120), ip: '203.0.113.10', agent: ff, seite: 'blog', pfad: '/', von: 'https://suche.example/', sprachen: 'de-DE,de' },
    { zeit: vor(2), ip: '203.0.113.10', agent: ff, seite: 'blog', pfad: '/artikel' },
    { zeit: vor(30), ip: '198.51.100.20', agent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) Version/17.4 Mobile Safari/604.1', seite: 'Blog Ä/1', pfad: '/' },
    { zeit: vor(10), ip: '192.0.2.99', agent: 'Googlebot/2.1', seite: 'blog', pfad: '/' },
  ]);
  const a = await get('/api/besucher?seite=&bots=0');
  assert.deepEqual(a.seiten, ['Blog Ä/1', 'blog']);
  assert.equal(a.jetzt, 1);
  assert.equal(a.monat.personen, 2);
  assert.equal(a.monat.aufrufe, 3, 'was älter als 30 Tage ist, zählt nicht');
  const berlin = a.besucher.find((b) => b.ort === 'Berlin');
  assert.equal(berlin.jetzt, true);
  assert.equal(berlin.aufrufe, 2);
  assert.equal(berlin.browser, 'Firefox');
  assert.equal(berlin.system, 'Windows');
  assert.deepEqual(berlin.weg.map((w) => w.pfad), ['/', '/artikel']);
  assert.deepEqual(a.punkte.find((p) => p.ort === 'Berlin'), { lat: 52.52, lon: 13.405, ort: 'Berlin', land: 'DE', personen: 1, jetzt: 1 });
  assert.deepEqual(a.top.land, [{ name: 'DE', n: 1 }, { name: 'US', n: 1 }]);

  const mitBots = await get('/api/besucher?seite=&bots=1');
  assert.equal(mitBots.monat.personen, 3);
  assert.equal(mitBots.besucher.find((b) => b.bot).land, 'ZZ');

  const gefiltert = await get(`/api/besucher?seite=${encodeURIComponent('Blog Ä/1')}&bots=0`);
  assert.deepEqual(gefiltert.besucher.map((b) => b.ort), ['New York']);

  await h.anfrage(server, 'GET', '/login.html', {});
  await new Promise((r) => setTimeout(r, 200));
  const eigen = await get('/api/besucher?seite=&bots=1');
  assert.ok(eigen.seiten.includes(`127.0.0.1:${server.port}`), JSON.stringify(eigen.seiten));
});
