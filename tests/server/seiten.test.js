'use strict';
// Die Endpunkte der Projekt- und Eingangsseiten: Projekt anlegen, Anhänge hoch- und herunterladen,
// Drive-Ordner auflisten und laden, Läufe, Chats mit und ohne Chat-Befehl.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

async function mitServer(t, optionen = {}) {
  const ordner = h.tempOrdner();
  if (optionen.config) fs.writeFileSync(path.join(ordner, 'config.json'), JSON.stringify(optionen.config));
  const server = await h.starteServer({ ordner, store: h.eingerichteterStore({ abschnitte: optionen.abschnitte || {} }) });
  t.after(() => server.stoppe());
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  const get = (pfad) => h.anfrage(server, 'GET', pfad, { token: TOKEN });
  const abschnitt = async (name) => (await get(`/api/daten/${name}`)).json.daten;
  return { server, post, get, abschnitt };
}

async function warteBis(bedingung, ms = 5000) {
  const ende = Date.now() + ms;
  for (;;) {
    const wert = await bedingung();
    if (wert) return wert;
    if (Date.now() > ende) throw new Error('Bedingung trat nicht ein');
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('Projekt anlegen: Datensatz, Verlauf, Hinweise und abgelehnte Felder', async (t) => {
  const { server, post, abschnitt } = await mitServer(t);
  const repo = fs.mkdtempSync(path.join(server.ordner, 'repo-'));
  const r = await post('/api/projekt-anlegen', {
    felder: { name: 'Werkbank', beschreibung: ' mit Rand ', ordner: repo, status: 'läuft', prioritaet: 'hoch', tags: ['a', 'b'], obsidian: null, naechster: 'Teile' },
    obsidianAnlegen: true, gitAnlegen: true,
  });
  assert.equal(r.status, 200, r.text);
  assert.equal(r.json.projekt.name, 'Werkbank');
  assert.match(r.json.projekt.id, /^p-/);
  assert.ok(fs.existsSync(path.join(repo, '.git')), 'git init lief im Ordner');
  assert.ok(r.json.hinweise.some((x) => x.includes('Git-Repo angelegt')));
  assert.ok(r.json.hinweise.some((x) => x.includes('kein Vault')), 'ohne Vault ein Hinweis statt einer Notiz');
  const p = (await abschnitt('projekte')).projekte.find((x) => x.id === r.json.projekt.id);
  assert.equal(p.beschreibung, ' mit Rand ');
  assert.equal(p.ordner, repo);
  assert.deepEqual(p.tags, ['a', 'b']);
  assert.equal(p.obsidian, undefined);
  assert.ok((await abschnitt('verlauf')).eintraege.some((v) => v.projekt === p.id));

  const faelle = [
    [{ felder: { name: '   ' } }, 'name'],
    [{ felder: {} }, 'name'],
    [{ felder: { name: 'x', status: 'irgendwie' } }, 'status'],
    [{ felder: { name: 'x', dateien: '../weg' } }, 'dateien'],
    [{ felder: { name: 'x', unbekannt: 1 } }, 'unbekannt'],
    [{ felder: { name: 'x' }, gitAnlegen: 'ja' }, 'gitAnlegen'],
  ];
  for (const [koerper, feld] of faelle) {
    const a = await post('/api/projekt-anlegen', koerper);
    assert.equal(a.status, 400, JSON.stringify(koerper));
    assert.ok(a.json.fehler.includes(feld), a.json.fehler);
  }
  const ohneOrdner = await post('/api/projekt-anlegen', { felder: { name: 'y', ordner: '/gibt/es/nicht' }, gitAnlegen: true });
  assert.ok(ohneOrdner.json.hinweise[0].includes('gibt es auf dem Server nicht'));
});

test('Anhänge: roh hochladen, Name entschärft, per Pfad zurückholen, nur angemeldet', async (t) => {
  const { server } = await mitServer(t);
  const bytes = Buffer.from([0, 1, 2, 255, 10, 13]);
  const faelle = [
    ['Foto 1.png', /^anhaenge\/datei-[0-9a-f]{6}-Foto 1\.png$/],
    ['../../store.json', /^anhaenge\/datei-[0-9a-f]{6}-\.\._\.\._store\.json$/],
    ['CON.txt', /^anhaenge\/datei-[0-9a-f]{6}-_CON\.txt$/],
    ['...', /^anhaenge\/datei-[0-9a-f]{6}-datei$/],
    ['Übung\u0007.txt', /^anhaenge\/datei-[0-9a-f]{6}-Übung_\.txt$/],
  ];
  for (const [name, muster] of faelle) {
    const r = await h.anfrage(server, 'POST', `/api/anhang/roh?name=${encodeURIComponent(name)}`, {
      token: TOKEN, roh: bytes, kopf: { 'Content-Type': 'application/octet-stream' },
    });
    assert.equal(r.status, 200, r.text);
    assert.match(r.json.pfad, muster, name);
    const datei = path.join(server.daten, ...r.json.pfad.split('/'));
    assert.deepEqual(fs.readFileSync(datei), bytes);
    const teile = r.json.pfad.split('/').map(encodeURIComponent).join('/');
    const zurueck = await new Promise((ok, nein) => {
      require('http').get(`${server.basis}/${teile}`, { headers: { Authorization: `Bearer ${TOKEN}` } }, (res) => {
        const s = [];
        res.on('data', (d) => s.push(d));
        res.on('end', () => ok({ status: res.statusCode, body: Buffer.concat(s) }));
      }).on('error', nein);
    });
    assert.equal(zurueck.status, 200);
    assert.deepEqual(zurueck.body, bytes);
  }
  const ohneName = await h.anfrage(server, 'POST', '/api/anhang/roh', { token: TOKEN, roh: bytes, kopf: { 'Content-Type': 'application/octet-stream' } });
  assert.equal(ohneName.status, 400);
  const fremd = await h.anfrage(server, 'POST', '/api/anhang/roh?name=a', { roh: bytes, kopf: { 'Content-Type': 'application/octet-stream' } });
  assert.equal(fremd.status, 401);
  assert.equal((await h.anfrage(server, 'GET', '/anhaenge/x')).status, 401);
  for (const boese of ['/anhaenge/..%2Fstore.json', '/anhaenge/..%2F..%2Fstore.json', '/anhaenge/a%5Cb', '/anhaenge/%00']) {
    assert.equal((await h.anfrage(server, 'GET', boese, { token: TOKEN })).status, 404, boese);
  }
  // Ein Link im Anhang-Ordner führt nicht hinaus, einer auf einen echten Anhang schon.
  const ordner = path.join(server.daten, 'anhaenge');
  fs.symlinkSync(path.join(server.daten, 'store.json'), path.join(ordner, 'raus.json'));
  fs.writeFileSync(path.join(ordner, 'echt.txt'), 'drin');
  fs.symlinkSync(path.join(ordner, 'echt.txt'), path.join(ordner, 'drinnen.txt'));
  assert.equal((await h.anfrage(server, 'GET', '/anhaenge/raus.json', { token: TOKEN })).status, 404);
  const drinnen = await h.anfrage(server, 'GET', '/anhaenge/drinnen.txt', { token: TOKEN });
  assert.equal(drinnen.status, 200);
  assert.equal(drinnen.text, 'drin');
  // Die statischen Seiten gehen weiter ohne Anmeldung.
  assert.notEqual((await h.anfrage(server, 'GET', '/index.html')).status, 401);
});

test('Drive: Ordner auflisten, Datei laden, nichts außerhalb', async (t) => {
  const { server, get } = await mitServer(t);
  const drive = path.join(server.daten, 'drive', 'Claude', 'Mein Ordner');
  fs.mkdirSync(path.join(drive, 'Bilder'), { recursive: true });
  fs.writeFileSync(path.join(drive, 'notiz.txt'), 'hallo');
  fs.symlinkSync(server.daten, path.join(drive, 'ausbruch'));
  const r = await get(`/api/dateien?pfad=${encodeURIComponent('Claude/Mein Ordner')}`);
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(r.json.eintraege.map((e) => [e.name, e.ordner, e.groesse]),
    [['ausbruch', true, undefined], ['Bilder', true, undefined], ['notiz.txt', false, 5]]);
  const datei = await get(`/api/dateien/laden?pfad=${encodeURIComponent('Claude/Mein Ordner/notiz.txt')}`);
  assert.equal(datei.status, 200);
  assert.equal(datei.text, 'hallo');
  const faelle = [
    ['../store.json', 400], ['Claude/../../store.json', 400], ['/etc', 400], ['Claude/Mein Ordner/ausbruch', 403],
    ['gibt/es/nicht', 404], ['Claude/Mein Ordner/notiz.txt', 400],
  ];
  for (const [pfad, status] of faelle) {
    assert.equal((await get(`/api/dateien?pfad=${encodeURIComponent(pfad)}`)).status, status, pfad);
  }
  assert.equal((await get(`/api/dateien/laden?pfad=${encodeURIComponent('Claude/Mein Ordner/ausbruch/store.json')}`)).status, 403);
  assert.equal((await get('/api/dateien')).json.pfad, '');
});

test('Chat ohne Befehl: klare Fehlernachricht, Weiterschreiben danach erlaubt', async (t) => {
  const { server, post, abschnitt, get } = await mitServer(t);
  const strom = await h.oeffneStrom(server, TOKEN);
  t.after(() => strom.schliesse());
  const r = await post('/api/chat/neu', { text: '  Räum den Desktop auf  ' });
  assert.equal(r.status, 200, r.text);
  const chat = await warteBis(async () => (await abschnitt('chats')).eintraege.find((c) => c.id === r.json.id && c.status === 'fehler'));
  // The refusal came with this client's own request: no agent changed anything.
  const chatsEreignisse = () => strom.ereignisse.filter((e) => e.name === 'aenderung' && e.daten.datei === 'chats');
  await warteBis(() => chatsEreignisse().length >= 2);
  for (const e of chatsEreignisse()) assert.deepEqual(e.daten, { datei: 'chats', extern: false, wer: 'ich' });
  assert.equal(chat.titel, 'Räum den Desktop auf');
  assert.equal(chat.nachrichten[0].text, 'Räum den Desktop auf');
  assert.equal(chat.nachrichten[1].fehler, true);
  assert.match(chat.nachrichten[1].text, /Kein Chat-Befehl/);
  const laeufe = (await get('/api/laeufe')).json;
  assert.ok(laeufe.quellen.some((q) => q.hinweise.some((x) => x.includes('Kein Chat-Befehl'))));
  const w = await post('/api/chat/weiter', { id: r.json.id, text: 'nochmal' });
  assert.equal(w.status, 200);
  assert.equal((await post('/api/chat/neu', { text: ' \n ' })).status, 400);
  assert.equal((await post('/api/chat/weiter', { id: 'gibt-es-nicht', text: 'x' })).status, 404);
});

test('Chat mit Befehl: Antwort aus der Standardausgabe, Fehler mit Code, Lauf erfasst', async (t) => {
  const skript = "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{if(s.includes('kaputt')){console.error('geht nicht');process.exit(3)}process.stdout.write('Antwort auf '+s+' ('+process.env.TW_CHAT_NEU+')')})";
  const { post, abschnitt, get } = await mitServer(t, { config: { chat: { befehl: [process.execPath, '-e', skript] } } });
  const r = await post('/api/chat/neu', { text: 'Hallo; rm -rf / $(x)' });
  const fertig = await warteBis(async () => (await abschnitt('chats')).eintraege.find((c) => c.id === r.json.id && c.status === 'fertig'));
  assert.equal(fertig.nachrichten[1].text, 'Antwort auf Hallo; rm -rf / $(x) (1)');
  assert.equal(fertig.nachrichten[1].wer, 'claude');

  // While a chat runs, a second follow-up is refused; once done it goes through.
  await post('/api/chat/weiter', { id: r.json.id, text: 'kaputt' });
  const kaputt = await warteBis(async () => (await abschnitt('chats')).eintraege.find((c) => c.id === r.json.id && c.status === 'fehler'));
  const letzte = kaputt.nachrichten[kaputt.nachrichten.length - 1];
  assert.equal(letzte.fehler, true);
  assert.match(letzte.text, /Code 3: geht nicht/);

  const laeufe = (await get('/api/laeufe')).json.laeufe;
  assert.equal(laeufe.length, 2);
  assert.equal(laeufe[0].status, 'fehler');
  assert.deepEqual(laeufe[0].fehler, { kategorie: 'Abbruch', zeile: 'geht nicht' });
  assert.deepEqual(laeufe[0].zeilen, ['geht nicht']);
  assert.equal(laeufe[1].status, 'fertig');
  assert.ok(laeufe[1].pid > 0 && typeof laeufe[1].laufzeit === 'number');
});

test('Läufe vom PC: Datei der Brücke, veraltet nach zehn Minuten', async (t) => {
  const { server, get } = await mitServer(t);
  assert.deepEqual((await get('/api/laeufe')).json.quellen.map((q) => q.quelle), ['Server']);
  const schreibe = (stand) => fs.writeFileSync(path.join(server.daten, 'laeufe-pc.json'), JSON.stringify({
    stand, hinweise: ['ok', 3], laeufe: [{ id: '1', name: 'codex', art: 'prozess', status: 'läuft', pid: 7 }, 'kaputt'],
  }));
  schreibe(new Date().toISOString());
  let r = (await get('/api/laeufe')).json;
  assert.deepEqual(r.quellen[0], { quelle: 'PC', veraltet: false, stand: r.quellen[0].stand, hinweise: ['ok'] });
  assert.equal(r.laeufe.length, 1);
  assert.equal(r.laeufe[0].quelle, 'PC');
  schreibe(new Date(Date.now() - 11 * 60 * 1000).toISOString());
  r = (await get('/api/laeufe')).json;
  assert.equal(r.quellen[0].veraltet, true);
  assert.equal(r.laeufe[0].veraltet, true);
});

test('Ein beim Neustart noch laufender Chat endet mit einer Fehlernachricht', async (t) => {
  const { abschnitt } = await mitServer(t, {
    abschnitte: { chats: { eintraege: [{ id: 'c1', titel: 'alt', status: 'läuft', nachrichten: [{ wer: 'ich', text: 'x' }] }] } },
  });
  const c = (await abschnitt('chats')).eintraege[0];
  assert.equal(c.status, 'fehler');
  assert.equal(c.nachrichten[1].fehler, true);
});
