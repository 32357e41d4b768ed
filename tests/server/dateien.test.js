'use strict';
// Drive, Freigabe-Links und Anmeldedaten des eingebauten Servers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

async function mitServer(t) {
  const ordner = h.tempOrdner();
  const server = await h.starteServer({ ordner, store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  const get = (pfad) => h.anfrage(server, 'GET', pfad, { token: TOKEN });
  const hoch = (pfad, name, inhalt) => h.anfrage(server, 'POST',
    `/api/dateien/hochladen?pfad=${encodeURIComponent(pfad)}&name=${encodeURIComponent(name)}`,
    { token: TOKEN, roh: Buffer.from(inhalt), kopf: { 'Content-Type': 'application/octet-stream' } });
  const namen = async (pfad) => (await get(`/api/dateien?pfad=${encodeURIComponent(pfad)}`)).json.eintraege.map((e) => e.name);
  return { server, post, get, hoch, namen };
}

test('Drive: Ordner anlegen, hochladen, umbenennen, löschen in den Papierkorb', async (t) => {
  const { server, post, get, hoch, namen } = await mitServer(t);
  assert.equal((await post('/api/dateien/ordner', { pfad: 'Projekte' })).status, 200);
  assert.equal((await post('/api/dateien/ordner', { pfad: 'Projekte' })).status, 409);
  assert.equal((await post('/api/dateien/ordner', { pfad: 'Fehlt/Neu' })).status, 404);
  let r = await hoch('Projekte', 'a.txt', 'eins');
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(r.json, { name: 'a.txt', groesse: 4 });
  r = await hoch('Projekte', 'a.txt', 'zwei');
  assert.equal(r.json.name, 'a (2).txt', 'nichts wird überschrieben');
  assert.deepEqual(await namen('Projekte'), ['a (2).txt', 'a.txt']);
  assert.equal((await get('/api/dateien/laden?pfad=Projekte%2Fa.txt')).text, 'eins');

  assert.equal((await post('/api/dateien/umbenennen', { von: 'Projekte/a.txt', nach: 'Projekte/b.txt' })).status, 200);
  assert.equal((await post('/api/dateien/umbenennen', { von: 'Projekte/b.txt', nach: 'Projekte/a (2).txt' })).status, 409);
  assert.deepEqual(await namen('Projekte'), ['a (2).txt', 'b.txt']);

  assert.equal((await post('/api/dateien/loeschen', { pfad: 'Projekte/b.txt', ordner: true })).status, 409);
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'Projekte', ordner: true })).status, 200);
  assert.deepEqual(await namen(''), []);
  const korb = fs.readdirSync(path.join(server.ordner, 'daten', 'papierkorb'));
  assert.equal(korb.length, 1);
});

test('Drive: kein Pfad führt hinaus', async (t) => {
  const { server, post, hoch } = await mitServer(t);
  for (const pfad of ['../x', '/etc', 'a/../../x', 'C:/x', 'a\\b', '.']) {
    assert.equal((await post('/api/dateien/ordner', { pfad })).status, 400, pfad);
    assert.equal((await hoch(pfad, 'x.txt', 'x')).status, 400, pfad);
  }
  const draussen = h.tempOrdner();
  fs.mkdirSync(path.join(server.ordner, 'daten', 'drive'), { recursive: true });
  fs.symlinkSync(draussen, path.join(server.ordner, 'daten', 'drive', 'link'));
  assert.equal((await hoch('link', 'x.txt', 'x')).status, 403);
  assert.equal((await post('/api/dateien/ordner', { pfad: 'link/neu' })).status, 403);
  assert.deepEqual(fs.readdirSync(draussen), []);
  // Ein Name, der kein einzelner sicherer Pfadteil ist, wird abgelehnt.
  assert.equal((await post('/api/dateien/ordner', { pfad: 'CON' })).status, 400);
});

test('Freigaben: anlegen, öffentliche Seite mit Zähler, Ablauf, zurückziehen', async (t) => {
  const { server, post, get, hoch } = await mitServer(t);
  await hoch('Geteilt/Freigabe 2025-03-07 0915', 'eins.txt', 'EINS');
  await hoch('Geteilt/Freigabe 2025-03-07 0915', 'zwei.txt', 'ZWEI');
  assert.equal((await post('/api/freigaben', { pfad: 'Geteilt/Freigabe 2025-03-07 0915', tage: 5 })).status, 400);
  const r = await post('/api/freigaben', { pfad: 'Geteilt/Freigabe 2025-03-07 0915', tage: 7 });
  assert.equal(r.status, 200, r.text);
  assert.equal(r.json.ordner, true);
  assert.equal(r.json.abgelaufen, false);
  const tage = (Date.parse(r.json.bis) - Date.now()) / 86400000;
  assert.ok(tage > 6.9 && tage <= 7, String(tage));

  const seite = await h.anfrage(server, 'GET', `/t/${r.json.token}`);
  assert.equal(seite.status, 200);
  assert.match(seite.text, /eins\.txt/);
  assert.match(seite.text, /zwei\.txt/);
  assert.equal((await h.anfrage(server, 'GET', `/t/${r.json.token}?datei=zwei.txt`)).text, 'ZWEI');
  assert.equal((await h.anfrage(server, 'GET', `/t/${r.json.token}?datei=..%2F..%2Fstore.json`)).status, 404);
  let liste = (await get('/api/freigaben')).json.eintraege;
  assert.equal(liste[0].downloads, 1);

  assert.equal((await post('/api/freigaben/loeschen', { id: r.json.id })).status, 200);
  assert.equal((await h.anfrage(server, 'GET', `/t/${r.json.token}`)).status, 404);
  liste = (await get('/api/freigaben')).json.eintraege;
  assert.deepEqual(liste, []);
  assert.equal((await h.anfrage(server, 'GET', '/t/unbekannt')).status, 404);
});

test('Anmeldedaten: nur entsperrt, verschlüsselt gespeichert, Passwort nur auf Anfrage', async (t) => {
  const { server, post, get } = await mitServer(t);
  assert.equal((await get('/api/anmeldedaten')).status, 423);
  const s = await h.frischerSchritt();
  assert.equal((await post('/api/entsperren', { passwort: h.PASSWORT, code: h.totp(h.GEHEIMNIS, s) })).status, 200);
  assert.equal((await post('/api/anmeldedaten/speichern', { id: '', dienst: '  ', passwort: 'x' })).status, 400);
  let r = await post('/api/anmeldedaten/speichern', { id: '', dienst: 'Bank', url: 'https://bank.example', benutzer: 'ich', passwort: 'geheim-123', notiz: '' });
  assert.equal(r.status, 200, r.text);
  const id = r.json.id;
  let liste = (await get('/api/anmeldedaten')).json.eintraege;
  assert.deepEqual(liste, [{ id, dienst: 'Bank', url: 'https://bank.example', benutzer: 'ich', notiz: '', hatPasswort: true }]);
  assert.ok(!fs.readFileSync(path.join(server.ordner, 'daten', 'store.json'), 'utf8').includes('geheim-123'));
  assert.equal((await post('/api/anmeldedaten/passwort', { id })).json.passwort, 'geheim-123');
  // Ein leeres Passwort lässt das gespeicherte stehen.
  await post('/api/anmeldedaten/speichern', { id, dienst: 'Bank2', url: '', benutzer: '', passwort: '', notiz: 'n' });
  assert.equal((await post('/api/anmeldedaten/passwort', { id })).json.passwort, 'geheim-123');
  assert.equal((await post('/api/anmeldedaten/loeschen', { id })).status, 200);
  assert.deepEqual((await get('/api/anmeldedaten')).json.eintraege, []);
  assert.equal((await post('/api/anmeldedaten/passwort', { id })).status, 404);
});

test('Freigaben folgen der Datei: umbenannt gilt der Link weiter, gelöscht oder ersetzt endet er, auch nach einem Neustart', async (t) => {
  const ordner = h.tempOrdner();
  let server = await h.starteServer({ ordner, store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  const hoch = (pfad, name, inhalt) => h.anfrage(server, 'POST',
    `/api/dateien/hochladen?pfad=${encodeURIComponent(pfad)}&name=${encodeURIComponent(name)}`,
    { token: TOKEN, roh: Buffer.from(inhalt), kopf: { 'Content-Type': 'application/octet-stream' } });
  const abruf = async (link, datei = '') => {
    const r = await h.anfrage(server, 'GET', `/t/${link.token}?datei=${encodeURIComponent(datei)}`);
    return r.status === 200 ? r.text : r.status;
  };
  const liste = async () => Object.fromEntries((await h.anfrage(server, 'GET', '/api/freigaben', { token: TOKEN })).json.eintraege
    .map((f) => [f.token, { name: f.name, pfad: f.pfad, abgelaufen: f.abgelaufen }]));

  await hoch('', 'bericht.txt', 'ALT');
  await hoch('Fotos', 'a.txt', 'A');
  await hoch('', 'ersetzt.txt', 'ERSTE');
  const datei = (await post('/api/freigaben', { pfad: 'bericht.txt', tage: 7 })).json;
  const mappe = (await post('/api/freigaben', { pfad: 'Fotos', tage: 7 })).json;
  const ersetzt = (await post('/api/freigaben', { pfad: 'ersetzt.txt', tage: 7 })).json;

  // Umbenannt, und unter dem alten Namen liegt eine neue Datei: der Link gibt die alte.
  assert.equal((await post('/api/dateien/umbenennen', { von: 'bericht.txt', nach: 'bericht-2025.txt' })).status, 200);
  await hoch('', 'bericht.txt', 'NEU');
  assert.equal((await post('/api/dateien/umbenennen', { von: 'Fotos', nach: 'Archiv' })).status, 200);
  // Ersetzt: gelöscht und eine andere Datei gleichen Namens hochgeladen.
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'ersetzt.txt' })).status, 200);
  await hoch('', 'ersetzt.txt', 'ZWEITE');

  for (const wie of ['laufend', 'nach dem Neustart']) {
    assert.equal(await abruf(datei), 'ALT', wie);
    assert.equal(await abruf(mappe, 'a.txt'), 'A', wie);
    assert.equal(await abruf(ersetzt), 404, wie);
    assert.deepEqual(await liste(), {
      [datei.token]: { name: 'bericht-2025.txt', pfad: 'bericht-2025.txt', abgelaufen: false },
      [mappe.token]: { name: 'Archiv', pfad: 'Archiv', abgelaufen: false },
      [ersetzt.token]: { name: 'ersetzt.txt', pfad: 'ersetzt.txt', abgelaufen: true },
    }, wie);
    await server.stoppe();
    server = await h.starteServer({ ordner });
  }

  // Gelöscht endet der Link, auch wenn danach wieder eine Datei unter seinem Namen liegt.
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'bericht-2025.txt' })).status, 200);
  assert.equal(await abruf(datei), 404);
  await hoch('', 'bericht-2025.txt', 'FREMD');
  assert.equal(await abruf(datei), 404);
  assert.equal((await liste())[datei.token].abgelaufen, true);

  // Ein gelöschter Ordner beendet die Links auf ihn und auf alles darin, auch aus dem Papierkorb zurückgeholt.
  const drin = (await post('/api/freigaben', { pfad: 'Archiv/a.txt', tage: 7 })).json;
  assert.equal(await abruf(drin), 'A');
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'Archiv' })).status, 200);
  const korb = path.join(server.daten, 'papierkorb');
  const [imKorb] = fs.readdirSync(korb).filter((n) => n.endsWith('-Archiv'));
  fs.renameSync(path.join(korb, imKorb), path.join(server.daten, 'drive', 'Archiv'));
  assert.equal(await abruf(mappe, 'a.txt'), 404, 'der Ordner');
  assert.equal(await abruf(drin), 404, 'eine Datei darin');
});

// Ein kleines ext4 über ein Loop-Gerät: ext4 gibt die Nummer einer gelöschten Datei gleich der
// nächsten neuen. Null ohne Wurzelrechte, mkfs.ext4 oder Loop-Geräte.
function kleinesExt4() {
  if (process.platform !== 'linux' || process.getuid() !== 0) return null;
  const ordner = h.tempOrdner();
  const abbild = path.join(ordner, 'ext4.img');
  const punkt = path.join(ordner, 'ext4');
  fs.mkdirSync(punkt);
  fs.writeFileSync(abbild, '');
  fs.truncateSync(abbild, 16 * 1024 * 1024);
  if (spawnSync('mkfs.ext4', ['-q', '-F', abbild]).status !== 0) return null;
  if (spawnSync('mount', ['-o', 'loop', abbild, punkt]).status !== 0) return null;
  return { ordner: punkt, weg() { spawnSync('umount', [punkt]); fs.rmSync(abbild, { force: true }); } };
}

test('ein Link endet für immer, wenn seine Datei gelöscht ist, auch wenn eine neue ihre Nummer bekommt (ext4)', async (t) => {
  const ext4 = kleinesExt4();
  if (!ext4) {
    t.skip('kein ext4 über ein Loop-Gerät (nicht als Wurzel, kein mkfs.ext4 oder Loop-Gerät)');
    return;
  }
  t.after(() => ext4.weg());
  let server = await h.starteServer({ ordner: ext4.ordner, store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  const drive = path.join(server.daten, 'drive');
  const post = (pfad, koerper) => h.anfrage(server, 'POST', pfad, { token: TOKEN, koerper });
  const hoch = async (name, inhalt) => {
    const r = await h.anfrage(server, 'POST', `/api/dateien/hochladen?name=${encodeURIComponent(name)}`,
      { token: TOKEN, roh: Buffer.from(inhalt), kopf: { 'Content-Type': 'application/octet-stream' } });
    assert.equal(r.status, 200, r.text);
    return fs.statSync(path.join(drive, name)).ino;
  };
  const abruf = async (link) => {
    const r = await h.anfrage(server, 'GET', `/t/${link.token}?datei=`);
    return r.status === 200 ? r.text : r.status;
  };
  const abgelaufen = async (link) => (await h.anfrage(server, 'GET', '/api/freigaben', { token: TOKEN })).json.eintraege
    .find((f) => f.token === link.token).abgelaufen;

  // Jedes Schreiben des Stores gibt die Nummer des alten store.json frei; eine Füllerdatei nimmt
  // sie, so bekommt die neue Datei die der gelöschten.
  let fueller = 0;
  const fuelle = () => hoch(`fueller-${fueller++}.txt`, '');
  const gleicheNummer = (alt, neu) => {
    if (neu !== alt) t.diagnostic(`ext4 gab der neuen Datei eine andere Nummer (${alt} → ${neu})`);
  };

  // Am Server vorbei gelöscht (etwa im Terminal) und neu angelegt: dieselbe Nummer, eine andere Datei.
  const plan = await hoch('plan.txt', 'PLAN');
  const draussen = (await post('/api/freigaben', { pfad: 'plan.txt', tage: 7 })).json;
  await fuelle();
  fs.rmSync(path.join(drive, 'plan.txt'));
  gleicheNummer(plan, await hoch('plan.txt', 'ANDERER PLAN'));

  // Im Drive gelöscht, der Papierkorb geleert, eine neue Datei gleichen Namens hochgeladen.
  const alt = await hoch('bericht.txt', 'ALT');
  const geloescht = (await post('/api/freigaben', { pfad: 'bericht.txt', tage: 7 })).json;
  assert.equal(await abruf(geloescht), 'ALT');
  await fuelle();
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'bericht.txt' })).status, 200);
  assert.equal(await abruf(geloescht), 404);
  await fuelle();
  fs.rmSync(path.join(server.daten, 'papierkorb'), { recursive: true });
  gleicheNummer(alt, await hoch('bericht.txt', 'FREMD'));

  for (const wie of ['laufend', 'nach dem Neustart']) {
    for (const [was, link] of [['im Drive gelöscht', geloescht], ['am Server vorbei gelöscht', draussen]]) {
      assert.equal(await abruf(link), 404, `${was}, ${wie}`);
      assert.equal(await abgelaufen(link), true, `${was}, ${wie}`);
    }
    await server.stoppe();
    server = await h.starteServer({ ordner: ext4.ordner });
  }
  // Auch wenn die gelöschte Datei aus dem Papierkorb zurückkäme, bleibt der Link zu Ende.
  const zurueck = await hoch('zurueck.txt', 'Z');
  const link = (await post('/api/freigaben', { pfad: 'zurueck.txt', tage: 7 })).json;
  assert.equal((await post('/api/dateien/loeschen', { pfad: 'zurueck.txt' })).status, 200);
  const [imKorb] = fs.readdirSync(path.join(server.daten, 'papierkorb'));
  fs.renameSync(path.join(server.daten, 'papierkorb', imKorb), path.join(drive, 'zurueck.txt'));
  assert.equal(fs.statSync(path.join(drive, 'zurueck.txt')).ino, zurueck);
  assert.equal(await abruf(link), 404, 'aus dem Papierkorb zurückgeholt');
});

test('ein Link von früher, der nur seinen Pfad oder nur die Nummer seiner Datei kennt, gehört ab dem Start zu der Datei, die dort liegt', async (t) => {
  const ordner = h.tempOrdner();
  const drive = path.join(ordner, 'daten', 'drive');
  fs.mkdirSync(drive, { recursive: true });
  fs.writeFileSync(path.join(drive, 'plan.txt'), 'PLAN');
  fs.writeFileSync(path.join(drive, 'nummer.txt'), 'NUMMER');
  fs.writeFileSync(path.join(drive, 'falsch.txt'), 'FALSCH');
  const nummer = String(fs.statSync(path.join(drive, 'nummer.txt')).ino);
  const store = h.eingerichteterStore();
  const alt = { id: 'fr-alt', token: 'alter-link-aaaaaaaaaaaaaaaaaa', name: 'plan.txt', pfad: 'plan.txt', ordner: false,
    bis: new Date(Date.now() + 86400000).toISOString(), downloads: 0 };
  const link = (name, zusatz) => ({ ...alt, id: `fr-${name}`, token: `${name}-link-aaaaaaaaaaaaaaaaaaaa`, name: `${name}.txt`, pfad: `${name}.txt`, ...zusatz });
  store.freigaben = [alt, link('weg'), link('nummer', { kennung: nummer }), link('falsch', { kennung: `${nummer}0` })];
  const server = await h.starteServer({ ordner, store });
  t.after(() => server.stoppe());
  const abruf = async (token) => {
    const r = await h.anfrage(server, 'GET', `/t/${token}?datei=`);
    return r.status === 200 ? r.text : r.status;
  };
  assert.equal(await abruf(alt.token), 'PLAN');
  assert.equal(await abruf('weg-link-aaaaaaaaaaaaaaaaaaaa'), 404);
  assert.equal(await abruf('nummer-link-aaaaaaaaaaaaaaaaaaaa'), 'NUMMER');
  assert.equal(await abruf('falsch-link-aaaaaaaaaaaaaaaaaaaa'), 404, 'eine andere Nummer: eine andere Datei');
  fs.renameSync(path.join(drive, 'plan.txt'), path.join(ordner, 'daten', 'papierkorb-plan.txt'));
  fs.writeFileSync(path.join(drive, 'plan.txt'), 'ANDERER PLAN');
  fs.writeFileSync(path.join(drive, 'weg.txt'), 'SPÄTER');
  assert.equal(await abruf(alt.token), 404);
  assert.equal(await abruf('weg-link-aaaaaaaaaaaaaaaaaaaa'), 404);
});

// URLSearchParams macht aus Bytes, die kein UTF-8 sind, still ein Ersatzzeichen: gespeichert wäre
// dann ein anderer Name als der gesendete.
test('Prozent-Escapes, die kein UTF-8 ergeben, werden in jeder Adresse abgelehnt statt verändert gespeichert', async (t) => {
  const { server, get, namen } = await mitServer(t);
  const roh = (pfad, methode = 'POST') => h.anfrage(server, methode, pfad, {
    token: TOKEN, roh: Buffer.from('x'), kopf: { 'Content-Type': 'application/octet-stream' },
  });
  for (const [was, anfrage] of [
    ['Upload, Name %FF.txt', () => roh('/api/dateien/hochladen?name=%FF.txt')],
    ['Upload, Name mit Surrogat', () => roh('/api/dateien/hochladen?name=a%ED%A0%80.txt')],
    ['Upload, überlanger Ordner %C0%AF', () => roh('/api/dateien/hochladen?pfad=%C0%AF&name=x.txt')],
    ['Upload, Ordner jenseits von U+10FFFF', () => roh('/api/dateien/hochladen?pfad=%F4%90%80%80&name=x.txt')],
    ['Upload, abgeschnittene Folge', () => roh('/api/dateien/hochladen?pfad=a%C3&name=x.txt')],
    ['Anhang', () => roh('/api/anhang/roh?name=%FF.txt')],
    ['Liste', () => get('/api/dateien?pfad=%FF')],
    ['Laden', () => get('/api/dateien/laden?pfad=%ED%A0%80')],
    ['Anhang laden', () => get('/anhaenge/%FF')],
    ['Besucher', () => get('/api/besucher?seite=%FF')],
    ['Freigabe', () => h.anfrage(server, 'GET', '/t/unbekannt-aaaaaaaaaaaaaaaaaaaa?datei=%FF')],
    ['im Pfad', () => get('/api/daten/eingang%FF')],
  ]) {
    const r = await anfrage();
    assert.equal(r.status, 400, `${was}: ${r.text}`);
    assert.equal(r.json.fehler, 'Die Anfrage ist kein gültiges UTF-8.', was);
  }
  const ws = await h.verbindeWs(server, '/api/terminal/ws?c=%FF', { token: TOKEN });
  assert.equal(ws.status, 400, 'WebSocket');
  assert.equal(JSON.parse(ws.antwort).fehler, 'Die Anfrage ist kein gültiges UTF-8.', 'WebSocket');
  assert.deepEqual(await namen(''), [], 'nichts angelegt');
  assert.ok(!fs.existsSync(path.join(server.ordner, 'daten', 'anhaenge')) ||
    fs.readdirSync(path.join(server.ordner, 'daten', 'anhaenge')).length === 0, 'kein Anhang');
  // Gültige Escapes, auch ein echtes Ersatzzeichen und ein "%", das kein Escape ist, gelten wie gesendet.
  for (const [anfrage, name] of [['name=%C3%A4.txt', 'ä.txt'], ['name=%EF%BF%BD.txt', '\ufffd.txt'], ['name=100%.txt', '100%.txt'],
    ['pfad=%F0%9F%98%80&name=x.txt', '😀']]) {
    const r = await roh(`/api/dateien/hochladen?${anfrage}`);
    assert.equal(r.status, 200, `${anfrage}: ${r.text}`);
    assert.ok((await namen('')).includes(name), anfrage);
  }
});
