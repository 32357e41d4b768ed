'use strict';
// Sicherungen halten alles, was der Server für den Benutzer hat (außer Passwort, 2FA und
// Anmeldungen), und ein Zurückspielen bringt alles zurück; eine feindselige Sicherung ändert nichts.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const h = require('./hilfen');
const zip = require('./zip');

const EINS = 'test-token-eins-aaaaaaaaaaaaaaaa';
const ZWEI = 'test-token-zwei-bbbbbbbbbbbbbbbb';

async function eingerichtet(t, { store, passwort = h.PASSWORT, env } = {}) {
  const ordner = h.tempOrdner();
  let server = await h.starteServer({ ordner, store: store || h.storeOhne2fa({ passwort }), env });
  t.after(async () => {
    await server.stoppe();
    fs.rmSync(ordner, { recursive: true, force: true });
  });
  const mit = {
    get server() { return server; },
    hol: async (pfad, token = EINS) => (await h.anfrage(server, 'GET', pfad, { token })).json,
    schicke: (pfad, koerper = {}) => h.anfrage(server, 'POST', pfad, { token: EINS, koerper }),
    hoch: (pfad, name, inhalt) => h.anfrage(server, 'POST', `/api/dateien/hochladen?pfad=${encodeURIComponent(pfad)}&name=${encodeURIComponent(name)}`,
      { token: EINS, roh: inhalt, kopf: { 'Content-Type': 'application/octet-stream' } }),
    anhang: (name, inhalt) => h.anfrage(server, 'POST', `/api/anhang/roh?name=${encodeURIComponent(name)}`,
      { token: EINS, roh: inhalt, kopf: { 'Content-Type': 'application/octet-stream' } }),
    async neustart() {
      await server.stoppe();
      server = await h.starteServer({ ordner });
      await h.entsperre(server, EINS, passwort);
    },
    sicherungen: () => path.join(server.daten, 'sicherungen'),
  };
  await h.entsperre(server, EINS, passwort);
  return mit;
}

// Alles, was ein Benutzer vom Server sieht, und die Dateien des Datenordners.
async function stand(m) {
  const { konfig, ...abschnitte } = await m.hol('/api/alles');
  const dateien = (o) => (fs.existsSync(o) ? fs.readdirSync(o, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1)).flatMap((e) => {
    const p = path.join(o, e.name);
    return e.isDirectory() ? [[e.name, 'Ordner', dateien(p)]] : [[e.name, crypto.createHash('sha256').update(fs.readFileSync(p)).digest('hex')]];
  }) : null);
  const anmeldedaten = (await m.hol('/api/anmeldedaten')).eintraege;
  const passwoerter = [];
  for (const a of anmeldedaten) passwoerter.push((await m.schicke('/api/anmeldedaten/passwort', { id: a.id })).json.passwort);
  return {
    abschnitte, anmeldedaten, passwoerter,
    freigaben: (await m.hol('/api/freigaben')).eintraege,
    sicherheit: await m.hol('/api/sicherheit'),
    befehle: (await m.hol('/api/terminal/befehle')).eintraege,
    drive: dateien(path.join(m.server.daten, 'drive')),
    anhaenge: dateien(path.join(m.server.daten, 'anhaenge')),
  };
}

async function fuelle(m) {
  const foto = crypto.randomBytes(300000);
  assert.equal((await m.schicke('/api/aktion', { typ: 'eingang.neu', daten: { text: 'vor der Sicherung' } })).status, 200);
  assert.equal((await m.schicke('/api/anmeldedaten/speichern', { dienst: 'Bank', benutzer: 'ich', passwort: 'geheim-1' })).status, 200);
  assert.equal((await m.hoch('Berichte/2025', 'plan.txt', Buffer.from('PLAN'))).status, 200);
  assert.equal((await m.hoch('', 'foto.bin', foto)).status, 200);
  assert.equal((await m.schicke('/api/dateien/ordner', { pfad: 'Leer' })).status, 200);
  assert.equal((await m.anhang('brief.txt', Buffer.from('BRIEF'))).status, 200);
  const link = (await m.schicke('/api/freigaben', { pfad: 'Berichte/2025/plan.txt', tage: 7 })).json;
  assert.equal((await m.schicke('/api/sicherheit', { appStunden: 168 })).status, 200);
  assert.equal((await m.schicke('/api/terminal/befehle/speichern', { titel: 'Platz', befehl: 'df -h' })).status, 200);
  return link;
}

test('eine Sicherung hält Daten, Anmeldedaten, Links, Schalter, Befehle und Dateien, und Zurückspielen bringt alles zurück', async (t) => {
  const m = await eingerichtet(t);
  const link = await fuelle(m);
  const name = (await m.schicke('/api/sichern')).json.name;
  const gesichert = await stand(m);
  const inhalt = zip.lies(fs.readFileSync(path.join(m.sicherungen(), name)));
  const daten = JSON.parse(inhalt.get('daten.json'));
  assert.equal(daten.zugang, undefined, 'kein Passwort-Hash');
  assert.equal(daten.sitzungen, undefined, 'keine Anmeldungen');
  assert.ok(!inhalt.get('daten.json').toString('utf8').includes('geheim-1'), 'Anmeldedaten bleiben verschlüsselt');
  assert.equal(inhalt.get('drive/Berichte/2025/plan.txt').toString(), 'PLAN');

  // Alles anders, dann zurück.
  await m.schicke('/api/aktion', { typ: 'eingang.neu', daten: { text: 'danach' } });
  await m.schicke('/api/anmeldedaten/speichern', { dienst: 'Post', passwort: 'neu-2' });
  await m.schicke('/api/anmeldedaten/loeschen', { id: gesichert.anmeldedaten[0].id });
  await m.schicke('/api/dateien/loeschen', { pfad: 'Berichte/2025/plan.txt' });
  await m.schicke('/api/dateien/umbenennen', { von: 'Leer', nach: 'Voll' });
  await m.hoch('', 'neu.txt', Buffer.from('NEU'));
  await m.anhang('zweiter.txt', Buffer.from('2'));
  await m.schicke('/api/freigaben/loeschen', { id: link.id });
  await m.schicke('/api/sicherheit', { fern: true });
  await m.schicke('/api/terminal/befehle/loeschen', { id: gesichert.befehle[0].id });
  assert.notDeepEqual(await stand(m), gesichert);

  const eigener = await h.oeffneStrom(m.server, EINS);
  const fremder = await h.oeffneStrom(m.server, ZWEI);
  t.after(() => { eigener.schliesse(); fremder.schliesse(); });
  const r = await m.schicke('/api/wiederherstellen', { name });
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(await stand(m), gesichert, 'alles wie beim Sichern, die Anmeldedaten ohne neues Entsperren lesbar');
  assert.equal((await h.anfrage(m.server, 'GET', `/t/${link.token}?datei=`)).text, 'PLAN', 'der Link gilt wieder');

  // Für die eigene Anmeldung ist es die eigene Änderung, für andere eine fremde.
  const aenderungen = async (s) => {
    await s.warte((e) => e.name === 'aenderung' && e.daten.datei === 'chats');
    return s.ereignisse.filter((e) => e.name === 'aenderung').map((e) => [e.daten.datei, e.daten.extern]);
  };
  const abschnitte = Object.keys(gesichert.abschnitte);
  assert.deepEqual(await aenderungen(eigener), abschnitte.map((a) => [a, false]));
  assert.deepEqual(await aenderungen(fremder), abschnitte.map((a) => [a, true]));

  const zurueck = await stand(m);
  await m.neustart();
  assert.deepEqual(await stand(m), zurueck, 'nach dem Neustart');
});

test('eine feindselige Sicherung wird abgelehnt und ändert nichts, auch nicht am Speicher des Servers', async (t) => {
  const m = await eingerichtet(t);
  await fuelle(m);
  const gut = (await m.schicke('/api/sichern')).json.name;
  const eintraege = zip.lies(fs.readFileSync(path.join(m.sicherungen(), gut)));
  await m.schicke('/api/aktion', { typ: 'eingang.neu', daten: { text: 'nach der Sicherung' } });
  const vorher = await stand(m);
  const imDatenordner = fs.readdirSync(m.server.daten).sort();

  // Die gute Sicherung mit geändertem daten.json und weiteren Einträgen.
  const mit = (aendere, mehr = []) => {
    const daten = JSON.parse(eintraege.get('daten.json'));
    if (aendere) aendere(daten);
    const liste = [...eintraege].map(([name, inhalt]) => ({ name, inhalt: name === 'daten.json' ? JSON.stringify(daten) : inhalt, methode: name.endsWith('/') ? 0 : 8 }));
    return zip.baue([...liste, ...mehr]);
  };
  // Nur die Datenabschnitte, wie eine Sicherung von früher.
  const format1 = (aendere) => {
    const { abschnitte } = JSON.parse(eintraege.get('daten.json'));
    aendere(abschnitte);
    return zip.baue([{ name: 'daten.json', inhalt: JSON.stringify({ format: 1, abschnitte }) }]);
  };
  const projekt = (mehr) => ({ id: 'p-neu', name: 'Neu', status: 'idee', ...mehr });
  const bombe = await zip.bombe(600 * 1024 * 1024);
  const luege = await zip.bombe(50 * 1024 * 1024);
  // [wie, Sicherung, der Ort, den der Fehler nennt]
  const faelle = [
    ['kein zip', Buffer.from('nur Text')],
    ['kein JSON', zip.baue([{ name: 'daten.json', inhalt: 'kein json' }])],
    ['unbekanntes Format', mit((d) => { d.format = 99; })],
    ['ein Abschnitt fehlt', mit((d) => { delete d.abschnitte.fristen; })],
    ['die Links fehlen', mit((d) => { delete d.freigaben; })],
    ['eine Liste ist keine', mit((d) => { d.abschnitte.projekte.projekte = {}; })],
    ['ein Eintrag ist kein Objekt', mit((d) => { d.abschnitte.eingang.eintraege.push(null); })],
    ['ein Feld vom falschen Typ', mit((d) => { d.abschnitte.projekte.projekte.push({ id: 'p9', name: 'X', fortschritt: 'viel' }); })],
    ['Aufgaben sind keine Liste', mit((d) => { d.abschnitte.projekte.projekte.push({ id: 'p9', name: 'X', aufgaben: 'keine' }); })],
    ['Einstellungen sind eine Liste', mit((d) => { d.abschnitte.einstellungen = []; })],
    ['eine Einstellung vom falschen Typ', mit((d) => { d.abschnitte.einstellungen.tresor = 5; })],
    ['ein Link führt hinaus', mit((d) => { d.freigaben[0].pfad = '../../store.json'; })],
    ['ein Schalter vom falschen Typ', mit((d) => { d.sicherheit = { fern: 'ja' }; })],
    ['ein Befehl über zwei Zeilen', mit((d) => { d.terminalBefehle.push({ id: 'tb-x', titel: 'x', befehl: 'ls\nrm -rf ~' }); })],
    ['Anmeldedaten sind kein Objekt', mit((d) => { d.anmeldedaten = 'x'; })],
    ['eine Datei mit ../', mit(null, [{ name: 'drive/../../draussen.txt', inhalt: 'x' }])],
    ['eine Datei mit ../ vorn', mit(null, [{ name: '../draussen.txt', inhalt: 'x' }])],
    ['ein absoluter Pfad', mit(null, [{ name: '/tmp/draussen.txt', inhalt: 'x' }])],
    ['ein Laufwerk', mit(null, [{ name: 'drive/C:/draussen.txt', inhalt: 'x' }])],
    ['Backslashes', mit(null, [{ name: 'drive/..\\..\\draussen.txt', inhalt: 'x' }])],
    ['eine Datei neben den Ordnern', mit(null, [{ name: 'store.json', inhalt: '{}' }])],
    ['ein Link', mit(null, [{ name: 'drive/link', inhalt: '/etc', methode: 0, extern: 0o120777 << 16 }])],
    ['ein Name zweimal', mit(null, [{ name: 'drive/a.txt', inhalt: '1' }, { name: 'drive/a.txt', inhalt: '2' }])],
    ['eine Datei, die beim Auspacken größer wird, als sie angibt', mit(null, [{ name: 'drive/gross.bin', gepackt: luege, usize: 1000, crc: 0 }])],
    ['eine Bombe, die ihre Größe nennt', zip.baue([{ name: 'daten.json', gepackt: bombe, usize: 600 * 1024 * 1024, crc: 0 }])],
    ['eine Bombe, die über ihre Größe lügt', zip.baue([{ name: 'daten.json', gepackt: bombe, usize: 1000, crc: 0 }])],
    ['eine Datei und ein Ordner desselben Namens', mit(null, [{ name: 'drive/doppelt', inhalt: 'x' }, { name: 'drive/doppelt/drin.txt', inhalt: 'y' }]),
      '„drive/doppelt“ ist zugleich Ordner und Datei'],
    ['ein Ordner und eine Datei desselben Namens', mit(null, [{ name: 'drive/zwei/drin.txt', inhalt: 'y' }, { name: 'drive/zwei', inhalt: 'x' }]),
      '„drive/zwei“ ist zugleich Ordner und Datei'],
    ['ein Name, länger als das System erlaubt', mit(null, [{ name: `drive/${'n'.repeat(300)}.txt`, inhalt: 'x' }]),
      `„drive/${'n'.repeat(300)}.txt“ hat einen Pfad, der für dieses System zu lang ist`],
    ['ein Ordner, länger als das System erlaubt', mit(null, [{ name: `drive/${'q'.repeat(300)}/`, methode: 0 }]),
      `„drive/${'q'.repeat(300)}/“ hat einen Pfad, der für dieses System zu lang ist`],
    ['ein Pfad, länger als das System erlaubt', mit(null, [{ name: `drive/${`${'o'.repeat(200)}/`.repeat(25)}f.txt`, inhalt: 'x' }]),
      `„drive/${`${'o'.repeat(200)}/`.repeat(25)}f.txt“ hat einen Pfad, der für dieses System zu lang ist`],

    // Werte, die keine Aktion speichern würde, in beiden Formaten.
    ['eine Zahl als Id', format1((a) => { a.projekte.projekte.push(projekt({ id: 1 })); }), 'projekte.projekte[0].id'],
    ['zwei Projekte mit derselben Id', format1((a) => { a.projekte.projekte.push(projekt(), projekt()); }), 'projekte.projekte[1].id'],
    ['ein unbekannter Status', format1((a) => { a.projekte.projekte.push(projekt({ status: 'bogus' })); }), 'projekte.projekte[0].status'],
    ['ein Fortschritt über 100', mit((d) => { d.abschnitte.projekte.projekte.push(projekt({ fortschritt: 1e9 })); }), 'projekte.projekte[0].fortschritt'],
    ['ein einzelnes Surrogat', format1((a) => { a.projekte.projekte.push(projekt({ name: 'a\ud800b' })); }), 'projekte.projekte[0].name'],
    ['ein einzelnes Surrogat in einem Namen', mit((d) => { d.abschnitte.chats.eintraege.push({ id: 'c1', nachrichten: [{ ['\udc00']: 1 }] }); }), 'chats.eintraege[0].nachrichten[0]'],
    ['eine Aufgabe an einem Tag, den es nicht gibt', mit((d) => { d.abschnitte.projekte.projekte.push(projekt({ aufgaben: [{ id: 'a1', text: 'x', faellig: '2025-02-30' }] })); }),
      'projekte.projekte[0].aufgaben[0].faellig'],
    ['zwei Aufgaben mit derselben Id', mit((d) => {
      d.abschnitte.projekte.projekte.push(projekt({ aufgaben: [{ id: 'a1', text: 'x' }] }), projekt({ id: 'p-2', aufgaben: [{ id: 'a1', text: 'y' }] }));
    }), 'projekte.projekte[1].aufgaben[0].id'],
    ['eine Aufgabe für einen Unbekannten', format1((a) => { a.projekte.projekte.push(projekt({ aufgaben: [{ id: 'a1', text: 'x', wer: 'jemand' }] })); }), 'projekte.projekte[0].aufgaben[0].wer'],
    ['eine Frist an einem Tag, den es nicht gibt', format1((a) => { a.fristen.eintraege.push({ id: 'f1', name: 'TÜV', datum: '2025-13-01' }); }), 'fristen.eintraege[0].datum'],
    ['eine Frist mit halbem Monat', mit((d) => { d.abschnitte.fristen.eintraege.push({ id: 'f1', name: 'TÜV', datum: '2025-01-01', monate: 0.5 }); }), 'fristen.eintraege[0].monate'],
    ['ein Betrag mit drei Nachkommastellen', mit((d) => { d.abschnitte.fristen.eintraege.push({ id: 'f1', name: 'Abo', datum: '2025-01-01', betrag: 1.234 }); }), 'fristen.eintraege[0].betrag'],
    ['eine Erinnerung nach mehr als einem Jahr', format1((a) => { a.fristen.eintraege.push({ id: 'f1', name: 'Abo', datum: '2025-01-01', erinnerung: 400 }); }), 'fristen.eintraege[0].erinnerung'],
    ['ein Eingang unbekannter Art', mit((d) => { d.abschnitte.eingang.eintraege[0].art = 'egal'; }), 'eingang.eintraege[0].art'],
    ['ein Anhang neben den Anhängen', mit((d) => { d.abschnitte.eingang.eintraege[0].anhaenge = ['anhaenge/../store.json']; }), 'eingang.eintraege[0].anhaenge'],
    ['ein Zeitpunkt, der keiner ist', format1((a) => { a.eingang.eintraege[0].erstellt = 'gestern'; }), 'eingang.eintraege[0].erstellt'],
    ['ein Verlaufseintrag ohne Id', mit((d) => { d.abschnitte.verlauf.eintraege.unshift({ zeit: new Date().toISOString(), text: 'x' }); }), 'verlauf.eintraege[0].id'],
    ['eine Webseite, die kein Link ist', mit((d) => { d.abschnitte.bewerbungen.eintraege.push({ id: 'b1', firma: 'X', webseite: 'javascript:alert(1)' }); }), 'bewerbungen.eintraege[0].webseite'],
    ['eine halbe Bewerbungsnummer', format1((a) => { a.bewerbungen.eintraege.push({ id: 'b1', firma: 'X', nr: 1.5 }); }), 'bewerbungen.eintraege[0].nr'],
    ['ein Ereignis unbekannter Art', mit((d) => { d.abschnitte.bewerbungen.eintraege.push({ id: 'b1', firma: 'X', ereignisse: [{ id: 'ev1', art: 'Party' }] }); }),
      'bewerbungen.eintraege[0].ereignisse[0].art'],
    ['zwei Reiter mit derselben Id', format1((a) => { a.bewerbungen.reiter.push({ id: 'r1', name: 'A' }, { id: 'r1', name: 'B' }); }), 'bewerbungen.reiter[1].id'],
    ['ein Reiter ohne Namen', mit((d) => { d.abschnitte.bewerbungen.reiter.push({ id: 'r1', name: '  ' }); }), 'bewerbungen.reiter[0].name'],
    ['ein doppelter Ordner der Ablage', format1((a) => { a.ablage.ordner.push('Code', 'Code'); }), 'ablage.ordner[1]'],
    ['ein Ablage-Eintrag ohne Inhalt', mit((d) => { d.abschnitte.ablage.eintraege.push({ id: 'ab1', inhalt: ' ' }); }), 'ablage.eintraege[0].inhalt'],
    ['ein unbekanntes Theme', format1((a) => { a.einstellungen.theme = 'pink'; }), 'einstellungen.theme'],
    ['eine Leerlaufzeit von 0 Minuten', mit((d) => { d.abschnitte.einstellungen.tresor.leerlaufMin = 0; }), 'einstellungen.tresor.leerlaufMin'],
    ['zwei Befehle mit derselben Id', mit((d) => { d.terminalBefehle.push({ ...d.terminalBefehle[0], titel: 'Zwei' }); }), 'terminalBefehle[1].id'],
    ['zwei Links mit demselben Token', mit((d) => { d.freigaben.push({ ...d.freigaben[0], id: 'fr-zwei' }); }), 'freigaben[1].token'],
  ];
  for (const [i, [wie, inhalt, ort]] of faelle.entries()) {
    const name = `sicherung-20200101-00${String(i).padStart(4, '0')}.zip`;
    fs.writeFileSync(path.join(m.sicherungen(), name), inhalt);
    const r = await m.schicke('/api/wiederherstellen', { name });
    assert.equal(r.status, 422, `${wie}: ${r.text}`);
    assert.match(r.json.fehler, /^Sicherung abgelehnt: /, wie);
    if (ort) assert.ok(r.json.fehler.includes(ort), `${wie}: ${r.json.fehler}`);
    assert.deepEqual(await stand(m), vorher, `${wie}: nichts geändert`);
    assert.deepEqual(fs.readdirSync(m.server.daten).sort(), imDatenordner, `${wie}: nichts dazu, auch keine Sicherung des Stands davor`);
    assert.deepEqual(fs.readdirSync(m.server.ordner), ['daten'], `${wie}: nichts außerhalb`);
    assert.equal(fs.readdirSync(m.sicherungen()).length, i + 2, wie);
  }
  if (process.platform === 'linux') {
    const spitze = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${m.server.kind.pid}/status`, 'utf8'))[1]) * 1024;
    assert.ok(spitze < 200 * 1024 * 1024, `der Server brauchte ${Math.round(spitze / 1048576)} MB`);
  }

  // Die gute geht weiter, und eine ältere mit nur den Abschnitten bringt nur die zurück.
  assert.equal((await m.schicke('/api/wiederherstellen', { name: gut })).status, 200);
  const alt = JSON.parse(eintraege.get('daten.json'));
  alt.abschnitte.eingang.eintraege = [];
  fs.writeFileSync(path.join(m.sicherungen(), 'sicherung-20190101-000000.zip'), zip.baue([{ name: 'daten.json', inhalt: JSON.stringify({ format: 1, abschnitte: alt.abschnitte }) }]));
  const davor = await stand(m);
  assert.equal((await m.schicke('/api/wiederherstellen', { name: 'sicherung-20190101-000000.zip' })).status, 200);
  const danach = await stand(m);
  assert.deepEqual(danach.abschnitte.eingang.daten.eintraege, []);
  assert.deepEqual({ ...danach, abschnitte: null }, { ...davor, abschnitte: null }, 'Dateien, Links und Schalter bleiben');
});

test('auf einem anderen Server zurückgespielt, sind die Anmeldedaten nach dem nächsten Entsperren mit demselben Passwort lesbar', async (t) => {
  const a = await eingerichtet(t);
  await fuelle(a);
  const name = (await a.schicke('/api/sichern')).json.name;
  const b = await eingerichtet(t);
  fs.mkdirSync(b.sicherungen(), { recursive: true });
  fs.copyFileSync(path.join(a.sicherungen(), name), path.join(b.sicherungen(), name));
  assert.equal((await b.schicke('/api/wiederherstellen', { name })).status, 200);
  const gesperrt = await h.anfrage(b.server, 'GET', '/api/anmeldedaten', { token: EINS });
  assert.equal(gesperrt.status, 423, 'ihr Schlüssel ist noch verpackt');
  assert.equal(gesperrt.json.gesperrt, true);
  await h.entsperre(b.server, EINS);
  const liste = (await b.hol('/api/anmeldedaten')).eintraege;
  assert.deepEqual(liste.map((e) => e.dienst), ['Bank']);
  assert.equal((await b.schicke('/api/anmeldedaten/passwort', { id: liste[0].id })).json.passwort, 'geheim-1');
});

test('ein Zurückspielen ist Sache der Anmeldung: ein API-Schlüssel und der Schlüssel der Brücke bekommen 403', async (t) => {
  const store = h.storeOhne2fa();
  const schluessel = { api: 'test-api-schluessel-cccccccccccccccc', bruecke: 'test-bruecken-schluessel-dddddddddddd' };
  for (const [art, token] of [['schluessel', schluessel.api], ['bruecke', schluessel.bruecke]]) {
    store.sitzungen.push({ id: `s-${art}`, hash: h.tokenHash(token), art, name: art, dauerhaft: true, erstellt: new Date().toISOString() });
  }
  const m = await eingerichtet(t, { store });
  await fuelle(m);
  const name = (await m.schicke('/api/sichern')).json.name;
  await m.schicke('/api/aktion', { typ: 'eingang.neu', daten: { text: 'nach der Sicherung' } });
  const vorher = await stand(m);
  const sicherungen = fs.readdirSync(m.sicherungen()).sort();
  for (const [art, token] of Object.entries(schluessel)) {
    await h.entsperre(m.server, token);
    const r = await h.anfrage(m.server, 'POST', '/api/wiederherstellen', { token, koerper: { name } });
    assert.equal(r.status, 403, `${art}: ${r.text}`);
    assert.deepEqual(await stand(m), vorher, art);
    assert.deepEqual(fs.readdirSync(m.sicherungen()).sort(), sicherungen, `${art}: auch keine Sicherung des Stands davor`);
    // Auflisten ändert nichts an Geheimnissen oder Rechten: das darf ein Schlüssel.
    assert.equal((await h.anfrage(m.server, 'GET', '/api/sicherungen', { token })).status, 200, art);
  }
});

test('eine Sicherung, deren Anmeldedaten das Login-Passwort nicht öffnet, wird abgelehnt und ändert nichts', async (t) => {
  const a = await eingerichtet(t, { passwort: 'ein-ganz-anderes-passwort' });
  await fuelle(a);
  const name = (await a.schicke('/api/sichern')).json.name;
  const daten = JSON.parse(zip.lies(fs.readFileSync(path.join(a.sicherungen(), name))).get('daten.json'));
  const b = await eingerichtet(t);
  assert.equal((await b.schicke('/api/anmeldedaten/speichern', { dienst: 'Eigenes', passwort: 'bleibt' })).status, 200);
  const vorher = await stand(b);
  fs.mkdirSync(b.sicherungen(), { recursive: true });
  fs.copyFileSync(path.join(a.sicherungen(), name), path.join(b.sicherungen(), name));
  // Auch eine von früher, deren Schlüssel noch nicht bei der Liste lag.
  const ohneSchluessel = 'sicherung-20200101-000000.zip';
  const eintraege = zip.lies(fs.readFileSync(path.join(a.sicherungen(), name)));
  eintraege.set('daten.json', JSON.stringify({ ...daten, anmeldedaten: { ...daten.anmeldedaten, schluessel: undefined } }));
  fs.writeFileSync(path.join(b.sicherungen(), ohneSchluessel),
    zip.baue([...eintraege].map(([n, inhalt]) => ({ name: n, inhalt, methode: n.endsWith('/') ? 0 : 8 }))));
  const sicherungen = fs.readdirSync(b.sicherungen()).sort();
  for (const n of [name, ohneSchluessel]) {
    const r = await b.schicke('/api/wiederherstellen', { name: n });
    assert.equal(r.status, 422, `${n}: ${r.text}`);
    assert.equal(r.json.fehler, 'Sicherung abgelehnt: ihre Anmeldedaten lassen sich mit dem Login-Passwort dieses Servers nicht entschlüsseln.');
    assert.deepEqual(await stand(b), vorher, n);
    assert.deepEqual(fs.readdirSync(b.sicherungen()).sort(), sicherungen, n);
  }
  await h.anfrage(b.server, 'POST', '/api/sperren', { token: EINS, koerper: {} });
  await h.entsperre(b.server, EINS);
  assert.deepEqual(await stand(b), vorher, 'auch nach dem nächsten Entsperren');
});

// Ein Upload, dessen Körper zur Hälfte gesendet ist: angenommen und am Strömen, bis rest() ihn beendet.
function halberUpload(server, pfad, name, inhalt) {
  const req = http.request(`${server.basis}/api/dateien/hochladen?pfad=${encodeURIComponent(pfad)}&name=${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${EINS}`, 'Content-Type': 'application/octet-stream', 'Content-Length': inhalt.length },
  });
  const antwort = new Promise((fertig, fehler) => {
    req.on('response', (res) => {
      const teile = [];
      res.on('data', (d) => teile.push(d));
      res.on('end', () => fertig({ status: res.statusCode, json: JSON.parse(Buffer.concat(teile).toString()) }));
    });
    req.on('error', fehler);
  });
  req.write(inhalt.subarray(0, inhalt.length / 2));
  return { antwort, rest: () => req.end(inhalt.subarray(inhalt.length / 2)) };
}

async function warteBis(bedingung, was, ms = 60000) {
  for (const ende = Date.now() + ms; !bedingung();) {
    if (Date.now() > ende) throw new Error(`${was} kam nicht`);
    await new Promise((r) => setTimeout(r, 2));
  }
}

// Ein "git", das im Ordner "halten" wartet, bis dort "weiter" liegt: so läuft eine Anfrage, die
// vor dem Speichern auf etwas wartet, solange der Test will.
function gitAttrappe() {
  const ordner = h.tempOrdner();
  fs.writeFileSync(path.join(ordner, 'git'), '#!/bin/sh\nif [ "$(basename "$PWD")" = halten ]; then\n  : > laeuft\n' +
    '  while [ ! -e weiter ]; do sleep 0.01; done\nfi\nexit 0\n', { mode: 0o755 });
  return ordner;
}

test('neben einem Zurückspielen geht keine Änderung verloren, die 200 bekam: was davor kam, ist in "vorher", was währenddessen kommt, bekommt 503',
  { skip: process.platform === 'win32' && 'braucht sh' }, async (t) => {
  const git = gitAttrappe();
  t.after(() => fs.rmSync(git, { recursive: true, force: true }));
  const m = await eingerichtet(t, { env: { PATH: `${git}${path.delimiter}${process.env.PATH}` } });
  const drive = path.join(m.server.daten, 'drive');
  // Eine große Datei hinter dem Ordner, in den hochgeladen wird: solange der Stand davor sie
  // sichert, ist der Ordner schon darin, und was noch dort ankäme, fehlte in "vorher".
  const GROSS = 128 * 1024 * 1024;
  fs.mkdirSync(path.join(drive, 'aaa'), { recursive: true });
  fs.writeFileSync(path.join(drive, 'aaa', 'erste.txt'), 'erste');
  fs.writeFileSync(path.join(drive, 'gross.bin'), '');
  fs.truncateSync(path.join(drive, 'gross.bin'), GROSS);
  const name = (await m.schicke('/api/sichern')).json.name;

  // Zwei Änderungen, die vor dem Zurückspielen angenommen sind und noch laufen: ein Projekt, dessen
  // "git init" wartet, und ein Upload, dessen Körper erst halb da ist.
  const repos = h.tempOrdner();
  t.after(() => fs.rmSync(repos, { recursive: true, force: true }));
  const halten = path.join(repos, 'halten');
  fs.mkdirSync(halten);
  const gehalten = m.schicke('/api/projekt-anlegen', { felder: { name: 'projekt gehalten', ordner: halten }, gitAnlegen: true });
  await warteBis(() => fs.existsSync(path.join(halten, 'laeuft')), 'das gehaltene git init');
  const UNTERWEGS = 'unterwegs, seit vor dem Zurückspielen';
  const halb = halberUpload(m.server, 'aaa', 'unterwegs.txt', Buffer.from(UNTERWEGS));
  const hochladen = path.join(m.server.daten, 'hochladen');
  await warteBis(() => fs.existsSync(hochladen) && fs.readdirSync(hochladen).some((n) => fs.statSync(path.join(hochladen, n)).size > 0), 'der halbe Upload');

  const antworten = [];
  let fertig = false;
  const schreibe = async (art, i) => {
    const kennung = `${art} ${i}`;
    let r;
    if (art === 'upload') r = await m.hoch('aaa', `${i}.txt`, Buffer.from(kennung));
    else if (art === 'aktion') r = await m.schicke('/api/aktion', { typ: 'eingang.neu', daten: { text: kennung } });
    else {
      const ordner = path.join(repos, String(i));
      fs.mkdirSync(ordner);
      r = await m.schicke('/api/projekt-anlegen', { felder: { name: kennung, ordner }, gitAnlegen: true });
    }
    antworten.push({ art, kennung, datei: r.json.name, status: r.status, fehler: r.json.fehler });
  };
  const schleife = async (art, ab) => {
    for (let i = ab; !fertig; i += 3) await schreibe(art, i);
  };
  // Die Wartestellen unten warten auf einen Zustand während des Zurückspielens; ist es schon
  // vorbei, hat es ihn nie gegeben, und die Prüfungen am Ende sagen, was verloren ging.
  let zurueckGespielt = false;
  const zurueck = m.schicke('/api/wiederherstellen', { name }).finally(() => { zurueckGespielt = true; });
  const schleifen = [schleife('upload', 0), schleife('upload', 1), schleife('aktion', 2), schleife('projekt', 3)];

  // Ist das Zurückspielen so weit, dass es nichts mehr annimmt, wartet es auf das Projekt; Sperren
  // geht auch jetzt. Dann wird das Projekt fertig: es kam vorher.
  await warteBis(() => zurueckGespielt || antworten.some((a) => a.status === 503), 'die erste abgelehnte Änderung');
  const sperren = await h.anfrage(m.server, 'POST', '/api/sperren', { token: ZWEI, koerper: {} });
  assert.equal(sperren.status, 200, sperren.text);
  fs.writeFileSync(path.join(halten, 'weiter'), '');
  const p = await gehalten;
  antworten.push({ art: 'projekt', kennung: 'projekt gehalten', status: p.status, fehler: p.json.fehler });

  // Während der Stand davor gesichert wird: der halbe Upload wird fertig, und eine neue Änderung kommt.
  const zwischen = () => fs.readdirSync(m.sicherungen()).filter((n) => n.endsWith('.tmp')).map((n) => {
    try { return fs.statSync(path.join(m.sicherungen(), n)).size; } catch (_) { return 0; }
  });
  await warteBis(() => zurueckGespielt || zwischen().some((g) => g > 1024 * 1024 && g < GROSS / 2), 'das Sichern des Stands davor');
  halb.rest();
  await schreibe('aktion', 'mittendrin');
  const u = await halb.antwort;
  antworten.push({ art: 'upload', kennung: UNTERWEGS, datei: u.json.name, status: u.status, fehler: u.json.fehler });
  const r = await zurueck;
  assert.equal(r.status, 200, r.text);
  fertig = true;
  await Promise.all(schleifen);

  // Was 200 bekam, steht jetzt im Stand oder in "vorher".
  const vorher = zip.lies(fs.readFileSync(path.join(m.sicherungen(), r.json.vorher)));
  const texte = (eingang, projekte) => [...eingang.eintraege.map((e) => e.text), ...projekte.projekte.map((x) => x.name)];
  const { abschnitte } = JSON.parse(vorher.get('daten.json'));
  const texteVorher = texte(abschnitte.eingang, abschnitte.projekte);
  const alles = await m.hol('/api/alles');
  const texteJetzt = texte(alles.eingang.daten, alles.projekte.daten);
  const liesJetzt = (datei) => { try { return fs.readFileSync(path.join(drive, 'aaa', datei), 'utf8'); } catch (_) { return null; } };
  for (const a of antworten) {
    if (a.status !== 200) {
      assert.deepEqual([a.status, a.fehler], [503, 'Gerade wird eine Sicherung zurückgespielt; bitte gleich noch einmal.'], a.kennung);
      continue;
    }
    const behalten = a.art === 'upload'
      ? liesJetzt(a.datei) === a.kennung || String(vorher.get(`drive/aaa/${a.datei}`)) === a.kennung
      : texteJetzt.includes(a.kennung) || texteVorher.includes(a.kennung);
    assert.ok(behalten, `${a.kennung} bekam 200 und ist weder im Stand noch in "vorher"`);
  }
  const status = (kennung) => antworten.find((a) => a.kennung === kennung).status;
  assert.equal(status('projekt gehalten'), 200, 'angenommen, bevor das Zurückspielen begann');
  assert.equal(status(UNTERWEGS), 503, 'ein Upload, der über das Zurückspielen hinweg lief');
  assert.equal(status('aktion mittendrin'), 503, 'eine Änderung, während der Stand davor gesichert wird');
  assert.ok(!fs.existsSync(path.join(drive, 'aaa', 'unterwegs.txt')));
  assert.equal((await m.hoch('aaa', 'danach.txt', Buffer.from('danach'))).status, 200, 'danach geht es weiter');
});
