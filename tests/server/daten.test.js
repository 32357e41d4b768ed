'use strict';
// Datenabschnitte lesen, Aktionen ausführen, Verlauf und Änderungsereignisse, abgelehnte Eingaben.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('http');
const h = require('./hilfen');

const EINS = 'test-token-eins-aaaaaaaaaaaaaaaa';
const ZWEI = 'test-token-zwei-bbbbbbbbbbbbbbbb';
const ABSCHNITTE = ['projekte', 'eingang', 'ablage', 'zwischenablage', 'verlauf', 'einstellungen',
  'meldungen', 'bewerbungen', 'fristen', 'chats'];

// Ein kleiner Bestand, an dem die Aktionen etwas zu ändern finden.
function bestand() {
  return h.eingerichteterStore({
    abschnitte: {
      projekte: { projekte: [{ id: 'p1', name: 'Quellwerk', status: 'idee', prioritaet: 'mittel', fortschritt: 0, tags: [], archiviert: false, aufgaben: [] }] },
      zwischenablage: { eintraege: [
        { id: 'z1', art: 'text', inhalt: 'eins', gepinnt: false, anzahl: 1 },
        { id: 'z2', art: 'text', inhalt: 'zwei', gepinnt: true, anzahl: 1 },
      ] },
      chats: { eintraege: [{ id: 'c1', titel: 'Alter Chat' }] },
    },
  });
}

async function mitServer(t) {
  const server = await h.starteServer({ store: bestand() });
  t.after(() => server.stoppe());
  const aktion = (typ, daten, token = EINS) => h.anfrage(server, 'POST', '/api/aktion', { token, koerper: { typ, daten, wer: 'ich' } });
  const abschnitt = async (name) => (await h.anfrage(server, 'GET', `/api/daten/${name}`, { token: EINS })).json.daten;
  return { server, aktion, abschnitt };
}

test('alles, einzelne Abschnitte, Brücke und Tokens haben die Form, die der Client liest', async (t) => {
  const { server } = await mitServer(t);
  const alles = (await h.anfrage(server, 'GET', '/api/alles', { token: EINS })).json;
  assert.deepEqual(Object.keys(alles).sort(), [...ABSCHNITTE, 'konfig'].sort());
  for (const name of ABSCHNITTE) {
    const einzeln = await h.anfrage(server, 'GET', `/api/daten/${name}`, { token: EINS });
    assert.equal(einzeln.status, 200, name);
    assert.deepEqual(einzeln.json, alles[name], name);
    assert.deepEqual(Object.keys(alles[name]), ['daten'], name);
  }
  assert.ok(Array.isArray(alles.projekte.daten.projekte));
  assert.ok(Array.isArray(alles.ablage.daten.ordner) && Array.isArray(alles.ablage.daten.eintraege));
  assert.ok(Array.isArray(alles.bewerbungen.daten.eintraege) && Array.isArray(alles.bewerbungen.daten.reiter));
  for (const name of ['eingang', 'zwischenablage', 'verlauf', 'meldungen', 'fristen', 'chats']) {
    assert.ok(Array.isArray(alles[name].daten.eintraege), name);
  }
  assert.equal(alles.einstellungen.daten.zwischenablage.aktiv, true);
  assert.equal(typeof alles.konfig.name, 'string');
  assert.equal(alles.konfig.module.terminal, true);
  assert.equal(alles.konfig.module.zwischenablage, true);

  for (const pfad of ['/api/daten/Projekte', '/api/daten/tokens', '/api/daten/projekte/x', '/api/daten/']) {
    const r = await h.anfrage(server, 'GET', pfad, { token: EINS });
    assert.equal(r.status, 404, pfad);
    assert.equal(typeof r.json.fehler, 'string', pfad);
  }
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/bruecke', { token: EINS })).json,
    { verbunden: false, lokal: true, name: '', seit: null });
  const tokens = (await h.anfrage(server, 'GET', '/api/tokens', { token: EINS })).json;
  assert.deepEqual(tokens.zeilen, []);
  assert.deepEqual(Object.keys(tokens.quellen).sort(), ['antigravity', 'claude', 'codex', 'rtk']);
  assert.ok(Object.values(tokens.quellen).every((q) => q.ok === false && q.fehler === 'Kein Log-Ordner eingetragen'));
});

test('eine Aktion ändert den Abschnitt, schreibt den Verlauf und meldet die Änderung', async (t) => {
  const { server, aktion, abschnitt } = await mitServer(t);
  const eigener = await h.oeffneStrom(server, EINS);
  const fremder = await h.oeffneStrom(server, ZWEI);
  t.after(() => { eigener.schliesse(); fremder.schliesse(); });

  let r = await aktion('eingang.neu', { text: '  Logo bauen  ', art: 'idee', wichtigkeit: 'hoch', projekt: 'p1', anhaenge: [] });
  assert.equal(r.status, 200);
  const id = r.json.ergebnis.id;
  r = await aktion('eingang.update', { id, status: 'erledigt' });
  assert.deepEqual(r.json, { ergebnis: null });

  const [e] = (await abschnitt('eingang')).eintraege;
  assert.equal(e.text, 'Logo bauen');
  assert.equal(e.status, 'erledigt');
  assert.equal(e.projekt, 'p1');
  assert.equal(e.wer, 'ich');
  const verlauf = (await abschnitt('verlauf')).eintraege;
  assert.equal(verlauf.length, 2);
  for (const v of verlauf) {
    assert.deepEqual(Object.keys(v).sort(), ['art', 'daten', 'id', 'projekt', 'text', 'wer', 'zeit']);
    assert.equal(v.art, 'eingang');
    assert.ok(!Number.isNaN(Date.parse(v.zeit)));
  }

  // Der andere Client bekommt die Änderung als fremd gemeldet, der eigene nicht.
  const passt = (e2) => e2.name === 'aenderung' && e2.daten.datei === 'eingang';
  assert.deepEqual((await fremder.warte(passt)).daten, { datei: 'eingang', extern: true, wer: 'ich' });
  assert.deepEqual((await eigener.warte(passt)).daten, { datei: 'eingang', extern: false, wer: 'ich' });
  // Beide laden nach jeder Aktion auch den Verlauf, ohne dass er ein zweites Mal als fremd gilt.
  for (const s of [fremder, eigener]) {
    const aenderungen = () => s.ereignisse.filter((e2) => e2.name === 'aenderung');
    await s.warte(() => aenderungen().length >= 4);
    const folge = aenderungen().map((e2) => e2.daten);
    assert.deepEqual(folge.map((d) => d.datei), ['eingang', 'verlauf', 'eingang', 'verlauf']);
    assert.ok(folge.filter((d) => d.datei === 'verlauf').every((d) => d.extern === false && d.wer === 'ich'));
  }
});

test('Aktionen der Seiten, je mit ihrer Wirkung auf den Abschnitt', async (t) => {
  const { aktion, abschnitt } = await mitServer(t);
  const ok = async (typ, daten) => {
    const r = await aktion(typ, daten);
    assert.equal(r.status, 200, `${typ}: ${r.text}`);
    return r.json.ergebnis;
  };

  // Projekte und Aufgaben
  await ok('projekt.update', { id: 'p1', status: 'läuft', fortschritt: 42.0, tags: ['a', 'b'], notizen: '# Plan' });
  const aufgabe = (await ok('aufgabe.neu', { projekt: 'p1', text: 'Tests', wer_macht: null, faellig: '2030-01-31' })).id;
  await ok('aufgabe.update', { id: aufgabe, fertig: true });
  let [p] = (await abschnitt('projekte')).projekte;
  assert.equal(p.status, 'läuft');
  assert.equal(p.fortschritt, 42);
  assert.deepEqual(p.tags, ['a', 'b']);
  assert.equal(p.aufgaben[0].fertig, true);
  assert.ok(p.aufgaben[0].erledigt);
  assert.equal(p.aufgaben[0].faellig, '2030-01-31');
  assert.equal(p.aufgaben[0].wer, undefined, 'ohne Zuständigen kein "wer"');
  await ok('aufgabe.loeschen', { id: aufgabe });
  [p] = (await abschnitt('projekte')).projekte;
  assert.deepEqual(p.aufgaben, []);
  const verlauf = (await abschnitt('verlauf')).eintraege;
  assert.deepEqual(verlauf.find((v) => v.art === 'projekt').daten, { status: 'läuft', fortschritt: 42 });
  assert.deepEqual(verlauf.find((v) => v.text.includes('erledigt')).daten, { erledigt: true });

  // Ablage: Ordner, Eintrag mit Komma-Tags, Ordner löschen lässt die Einträge stehen.
  await ok('ablage.ordner', { neu: '  Befehle ' });
  const snip = (await ok('ablage.neu', { titel: 'ls', inhalt: 'ls -la', art: 'befehl', ordner: 'Befehle', tags: 'shell, , linux', sprache: 'bash' })).id;
  await ok('ablage.update', { id: snip, titel: 'Liste', inhalt: 'ls -la', art: 'befehl', ordner: 'Befehle', tags: 'shell', sprache: null });
  await ok('ablage.ordner', { loeschen: 'Befehle' });
  let ablage = await abschnitt('ablage');
  assert.deepEqual(ablage.ordner, []);
  assert.equal(ablage.eintraege[0].titel, 'Liste');
  assert.deepEqual(ablage.eintraege[0].tags, ['shell']);
  assert.equal(ablage.eintraege[0].ordner, undefined);
  assert.equal(ablage.eintraege[0].sprache, undefined);
  await ok('ablage.loeschen', { id: snip });
  ablage = await abschnitt('ablage');
  assert.deepEqual(ablage.eintraege, []);

  // Zwischenablage: Leeren behält die gepinnten.
  await ok('zwischenablage.update', { id: 'z1', gepinnt: true });
  await ok('zwischenablage.update', { id: 'z2', gepinnt: false });
  await ok('zwischenablage.loeschen', { alle: true });
  assert.deepEqual((await abschnitt('zwischenablage')).eintraege.map((z) => z.id), ['z1']);

  // Bewerbungen: Reiter, fortlaufende Nummer, Statusereignis, Nachfassen, Reiter löschen.
  const reiter = (await ok('bewerbung.reiter.neu', { name: ' Praktikum 2027 ' })).id;
  const b1 = (await ok('bewerbung.neu', { firma: 'Acme', status: 'Offen', art: 'Praktikum', reiter, favorit: false, gesendet: '' })).id;
  const b2 = (await ok('bewerbung.neu', { firma: 'Beta' })).id;
  await ok('bewerbung.update', { id: b1, status: 'Gespräch' });
  await ok('bewerbung.ereignis', { id: b1, art: 'Nachgefragt', text: 'Nachgefragt', datum: '2027-01-25' });
  await ok('bewerbung.verschieben', { ids: [b2], reiter });
  await ok('bewerbung.reiter.loeschen', { id: reiter });
  const bw = await abschnitt('bewerbungen');
  const [x, y] = bw.eintraege;
  assert.deepEqual([x.nr, y.nr], [1, 2]);
  assert.deepEqual(x.ereignisse.map((e) => [e.art, e.text]), [['Status', 'Status: Offen → Gespräch'], ['Nachgefragt', 'Nachgefragt']]);
  assert.equal(x.nachfassen, '2027-02-08', '14 Tage nach dem Nachfragen, über das Monatsende');
  assert.deepEqual(bw.reiter, []);
  assert.deepEqual([x.reiter, y.reiter], ['', ''], 'Bewerbungen bleiben ohne Reiter erhalten');
  await ok('bewerbung.ereignis.loeschen', { id: b1, ereignis: x.ereignisse[0].id });
  await ok('bewerbung.loeschen', { id: b2 });
  assert.equal((await abschnitt('bewerbungen')).eintraege.length, 1);

  // Fristen: Texte aus dem Formular werden Zahlen; wiederkehrende lassen sich nicht erledigen.
  const abo = (await ok('frist.neu', { name: ' Streaming ', datum: '2026-03-01', art: 'Abo', monate: 1, betrag: '13.99', erinnerung: '+3', notiz: '' })).id;
  const tuev = (await ok('frist.neu', { name: 'TÜV', datum: '2026-05-01', art: 'Fahrzeug', monate: 0, betrag: '', erinnerung: '', notiz: ' ' })).id;
  await ok('frist.fertig', { id: tuev, fertig: true });
  const abgelehnt = await aktion('frist.fertig', { id: abo, fertig: true });
  assert.equal(abgelehnt.status, 400);
  const fristen = (await abschnitt('fristen')).eintraege;
  assert.deepEqual([fristen[0].name, fristen[0].betrag, fristen[0].erinnerung, fristen[0].fertig], ['Streaming', 13.99, 3, false]);
  assert.deepEqual([fristen[1].betrag, fristen[1].erinnerung, fristen[1].fertig], [null, null, true]);
  assert.match(fristen[1].erledigt, /^\d{4}-\d{2}-\d{2}$/);
  await ok('frist.update', { id: abo, name: 'Streaming', datum: '2026-03-01', art: 'Abo', monate: 12, betrag: '120', erinnerung: '', notiz: '' });
  await ok('frist.loeschen', { id: tuev });
  assert.deepEqual((await abschnitt('fristen')).eintraege.map((f) => [f.monate, f.betrag]), [[12, 120]]);

  // Einstellungen: jeder Schlüssel des Patches ersetzt den gespeicherten ganz, die anderen bleiben.
  await ok('einstellungen.update', { patch: { zwischenablage: { aktiv: false, max: 50, ausgeschlosseneApps: ['KeePass.exe'] } } });
  await ok('einstellungen.update', { patch: { zwischenablage: { aktiv: false, max: 60, ausgeschlosseneApps: [] } } });
  await ok('einstellungen.update', {
    patch: { limits: { claude: { tag: 1500000, woche: null }, codex: { tag: null, woche: null }, antigravity: { tag: 5, woche: 9 } }, theme: 'hell' },
  });
  const e = await abschnitt('einstellungen');
  assert.deepEqual(e.zwischenablage, { aktiv: false, max: 60, ausgeschlosseneApps: [] });
  assert.deepEqual(e.limits.claude, { tag: 1500000, woche: null });
  assert.deepEqual(e.limits.antigravity, { tag: 5, woche: 9 });
  assert.equal(e.theme, 'hell');
  assert.equal(e.akzent, 'orange');
  // Ein halbes Objekt würde die fehlenden Schlüssel löschen: es wird abgelehnt.
  const halb = await aktion('einstellungen.update', { patch: { zwischenablage: { aktiv: true } } });
  assert.equal(halb.status, 400);
  assert.match(halb.json.fehler, /"max" fehlt/);

  await ok('chat.loeschen', { id: 'c1' });
  assert.deepEqual((await abschnitt('chats')).eintraege, []);
});

test('abgelehnte Eingaben ergeben 4xx mit deutschem Fehlertext und ändern nichts', async (t) => {
  const { server, aktion } = await mitServer(t);
  const vorher = (await h.anfrage(server, 'GET', '/api/alles', { token: EINS })).json;
  const roh = (text, kopf) => h.anfrage(server, 'POST', '/api/aktion', { token: EINS, roh: text, kopf });

  const faelle = [
    ['kaputtes JSON', () => roh('{"typ": "eingang.neu", '), 400],
    ['JSON-Liste statt Objekt', () => roh('[1,2]'), 400],
    ['falscher Inhaltstyp', () => roh('{}', { 'Content-Type': 'text/plain' }), 415],
    ['zu großer Körper', () => roh(JSON.stringify({ typ: 'eingang.neu', daten: { text: 'x'.repeat(1024 * 1024) } })), 413],
    ['unbekannte Aktion', () => aktion('eingang.zaubern', { id: 'x' }), 400],
    ['Aktion ohne Daten', () => roh(JSON.stringify({ typ: 'eingang.neu' })), 400],
    ['Daten kein Objekt', () => aktion('eingang.neu', 'Text'), 400],
    ['unbekanntes Feld', () => aktion('projekt.update', { id: 'p1', farbe: 'rot' }), 400],
    ['falscher Typ', () => aktion('projekt.update', { id: 'p1', fortschritt: '40' }), 400],
    ['außerhalb des Bereichs', () => aktion('projekt.update', { id: 'p1', fortschritt: 101 }), 400],
    ['unbekannter Status', () => aktion('projekt.update', { id: 'p1', status: 'fast fertig' }), 400],
    ['leerer Name', () => aktion('projekt.update', { id: 'p1', name: '  ' }), 400],
    ['keine Änderung', () => aktion('projekt.update', { id: 'p1' }), 400],
    ['Pfad aus dem Laufwerk heraus', () => aktion('projekt.update', { id: 'p1', dateien: 'a/../../etc' }), 400],
    ['unbekanntes Projekt', () => aktion('projekt.update', { id: 'p9', name: 'X' }), 404],
    ['Aufgabe für unbekanntes Projekt', () => aktion('aufgabe.neu', { projekt: 'p9', text: 'x' }), 404],
    ['Datum falsch', () => aktion('aufgabe.neu', { projekt: 'p1', text: 'x', faellig: '31.01.2030' }), 400],
    ['Eingang leer', () => aktion('eingang.neu', { text: '   ', anhaenge: [] }), 400],
    ['Anhang außerhalb', () => aktion('eingang.neu', { text: 'x', anhaenge: ['anhaenge/../store.json'] }), 400],
    ['Betrag mit Komma', () => aktion('frist.neu', { name: 'x', datum: '2026-01-01', betrag: '13,99' }), 400],
    ['Betrag zu hoch', () => aktion('frist.neu', { name: 'x', datum: '2026-01-01', betrag: '1000000.01' }), 400],
    ['Rhythmus unbekannt', () => aktion('frist.neu', { name: 'x', datum: '2026-01-01', monate: 2 }), 400],
    ['Einstellung unbekannt', () => aktion('einstellungen.update', { patch: { farbe: 'rot' } }), 400],
    ['Einstellung falscher Typ', () => aktion('einstellungen.update', { patch: { zwischenablage: { max: 'viel' } } }), 400],
    ['Bewerbung ohne Firma', () => aktion('bewerbung.neu', { firma: '' }), 400],
    ['unbekannter Reiter', () => aktion('bewerbung.neu', { firma: 'X', reiter: 'r9' }), 404],
    ['"wer" mit Steuerzeichen', () => h.anfrage(server, 'POST', '/api/aktion', { token: EINS, koerper: { typ: 'chat.loeschen', daten: { id: 'c1' }, wer: 'ich\n' } }), 400],
  ];
  for (const [name, schicke, status] of faelle) {
    const r = await schicke();
    assert.equal(r.status, status, `${name}: ${r.text}`);
    assert.equal(typeof r.json.fehler, 'string', name);
    assert.ok(r.json.fehler.length > 5, name);
  }
  assert.deepEqual((await h.anfrage(server, 'GET', '/api/alles', { token: EINS })).json, vorher);

  // Müll direkt auf der Leitung bringt den Server nicht um.
  const net = require('net');
  await new Promise((fertig) => {
    const s = net.connect(server.port, '127.0.0.1', () => s.end('\x00\xffGARBAGE / HTTP/9.9\r\n\r\n'));
    s.on('close', fertig);
    s.on('error', fertig);
    s.resume();
  });
  assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: EINS })).status, 200);
});

// Sendet einen Teil eines großen Körpers und wartet auf die Antwort, ohne den Rest je zu senden.
function halberKoerper(server, kopf) {
  return new Promise((erfuellt, abgelehnt) => {
    const req = http.request(`${server.basis}/api/aktion`, {
      method: 'POST', headers: { Authorization: `Bearer ${EINS}`, 'Content-Type': 'application/json', ...kopf },
    }, (res) => {
      const teile = [];
      res.on('data', (d) => teile.push(d));
      res.on('end', () => erfuellt({ status: res.statusCode, json: JSON.parse(Buffer.concat(teile).toString('utf8')) }));
    });
    req.on('error', abgelehnt);
    const stueck = Buffer.alloc(64 * 1024, 'x');
    // 1,5 MiB: mehr als erlaubt, aber weit weniger als angekündigt.
    for (let i = 0; i < 24; i++) req.write(stueck);
  });
}

test('ein zu großer Körper bekommt seine 413 sofort, angekündigt oder gestreamt', async (t) => {
  const { server } = await mitServer(t);
  for (const [name, kopf] of [['angekündigt', { 'Content-Length': 20 * 1024 * 1024 }], ['gestreamt', { 'Transfer-Encoding': 'chunked' }]]) {
    const r = await halberKoerper(server, kopf);
    assert.equal(r.status, 413, name);
    assert.equal(r.json.fehler, 'Die Anfrage ist zu groß (höchstens 1 MiB).', name);
  }
  // Der Server bedient danach weiter.
  assert.equal((await h.anfrage(server, 'GET', '/api/alles', { token: EINS })).status, 200);
});

test('JSON, das kein gültiges UTF-8 ist, wird abgelehnt statt verändert gespeichert', async (t) => {
  const { server, abschnitt } = await mitServer(t);
  const vorher = await abschnitt('eingang');
  const roh = Buffer.concat([Buffer.from('{"typ":"eingang.neu","daten":{"text":"kaputt '), Buffer.from([0xc3, 0x28]), Buffer.from('"}}')]);
  const r = await h.anfrage(server, 'POST', '/api/aktion', { token: EINS, roh });
  assert.equal(r.status, 400, r.text);
  assert.equal(r.json.fehler, 'Die Anfrage ist kein gültiges UTF-8.');
  assert.deepEqual(await abschnitt('eingang'), vorher);
  const gut = await h.anfrage(server, 'POST', '/api/aktion', { token: EINS, roh: Buffer.from('{"typ":"eingang.neu","daten":{"text":"heil ü"}}') });
  assert.equal(gut.status, 200, gut.text);
});

// Ein einzelnes UTF-16-Surrogat kommt nur über ein "\u"-Escape in den Text; UTF-8 kann es nicht
// tragen, so würde gespeichert, was kein Client zurücklesen kann.
test('einzelne Surrogate im JSON werden wie kaputtes UTF-8 abgelehnt, Paare und ein Backslash davor nicht', async (t) => {
  const { server, abschnitt } = await mitServer(t);
  const vorher = await abschnitt('eingang');
  const sende = (text) => h.anfrage(server, 'POST', '/api/aktion', {
    token: EINS, roh: Buffer.from(`{"typ":"eingang.neu","daten":{"text":${text}}}`),
  });
  for (const text of ['"\\ud800"', '"\\uDBFF"', '"\\udc00"', '"a\\ud800b"', '"\\ud800\\u0041"', '"\\ud800\\ud800\\udc00"',
    '"\\ud800" ,"x":"\\udc00"', '"\\\\\\ud800"', '"ok","\\ud800":1']) {
    const r = await sende(text);
    assert.equal(r.status, 400, text);
    assert.equal(r.json.fehler, 'Die Anfrage ist kein gültiges UTF-8.', text);
  }
  assert.deepEqual(await abschnitt('eingang'), vorher);
  for (const [text, gespeichert] of [['"\\ud83d\\ude00"', '😀'], ['"\\uD83D\\uDE00!"', '😀!'], ['"\\\\ud800"', '\\ud800'],
    ['"\\\\\\\\ud800"', '\\\\ud800'], ['"\\u00fc\\tx"', 'ü\tx']]) {
    const r = await sende(text);
    assert.equal(r.status, 200, `${text}: ${r.text}`);
    assert.ok((await abschnitt('eingang')).eintraege.some((e) => e.text === gespeichert), text);
  }
});
