'use strict';
// Datenspeicher (atomar, kaputte Datei), statische Dateien und Sicherheitsköpfe.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

// Lässt fs[name] mit dieser Meldung (und ihrem Code davor) scheitern, solange schalter.an ist; nach
// dem Test gilt wieder das echte.
function scheitert(t, name, meldung) {
  const echt = fs[name];
  const schalter = { an: false };
  fs[name] = (...a) => {
    if (schalter.an) throw Object.assign(new Error(meldung), { code: meldung.split(':')[0] });
    return echt(...a);
  };
  t.after(() => { fs[name] = echt; });
  return schalter;
}

test('nach vielen gleichzeitigen Änderungen ist die Datei gültig und vollständig; Reste alter Schreibvorgänge zählen nicht', async (t) => {
  const ordner = h.tempOrdner();
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten);
  fs.writeFileSync(path.join(daten, 'store.json'), JSON.stringify(h.eingerichteterStore()));
  // So sieht ein Absturz mitten im Schreiben aus: eine halbe temporäre Datei neben dem Store.
  const rest = path.join(daten, '.store.json.999.abcd.tmp');
  fs.writeFileSync(rest, '{"format": 1, "abschn');
  let server = await h.starteServer({ ordner });
  const neu = (i) => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text: `Punkt ${i}` } } });
  const antworten = await Promise.all(Array.from({ length: 60 }, (_, i) => neu(i)));
  assert.ok(antworten.every((r) => r.status === 200));
  const gelesen = JSON.parse(fs.readFileSync(path.join(daten, 'store.json'), 'utf8'));
  assert.equal(gelesen.abschnitte.eingang.eintraege.length, 60);
  assert.equal(gelesen.abschnitte.verlauf.eintraege.length, 60);
  assert.deepEqual(fs.readdirSync(daten).filter((n) => n !== 'store.json'), [], 'keine temporären Dateien bleiben liegen');
  await server.stoppe();

  // Nach dem Neustart ist alles noch da, und das Token gilt weiter.
  server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  const r = await h.anfrage(server, 'GET', '/api/daten/eingang', { token: TOKEN });
  assert.equal(r.json.daten.eintraege.length, 60);
});

test('ein hart beendeter Server verliert keine bestätigte Änderung und hinterlässt einen lesbaren Store', async () => {
  const store = require('../../eingebettet/server/store');
  // Ganz geschrieben wie bei kleinen Stores, und nur ins Journal mit Verdichtungen mitten im Lauf.
  for (const ganzBis of ['', '0']) {
    const server = await h.starteServer({ store: h.eingerichteterStore(), env: { TW_STORE_GANZ_BIS: ganzBis } });
    let bestaetigt = 0;
    const schreibe = async () => {
      for (;;) {
        const r = await h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text: 'x'.repeat(20000) } } });
        if (r.status !== 200) return;
        bestaetigt++;
      }
    };
    const laeufe = [schreibe(), schreibe(), schreibe()].map((p) => p.catch(() => {}));
    while (bestaetigt < 30) await new Promise((r) => setTimeout(r, 5));
    server.kind.kill('SIGKILL');
    await Promise.all(laeufe);
    const gelesen = store.oeffne(server.daten).daten;
    assert.ok(gelesen.abschnitte.eingang.eintraege.length >= bestaetigt, `${ganzBis}: ${gelesen.abschnitte.eingang.eintraege.length} < ${bestaetigt}`);
    assert.equal(gelesen.abschnitte.verlauf.eintraege.length, gelesen.abschnitte.eingang.eintraege.length, ganzBis);
    // Das Öffnen hat verdichtet: store.json allein ist vollständig.
    assert.deepEqual(fs.readdirSync(server.daten).filter((n) => n.includes('journal')), [], ganzBis);
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(server.daten, 'store.json'), 'utf8')).abschnitte.eingang, gelesen.abschnitte.eingang);
  }
});

test('ein großer Store verdichtet sein Journal nebenher und beim Beenden', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore(), env: { TW_STORE_GANZ_BIS: '0' } });
  t.after(() => server.stoppe());
  const datei = path.join(server.daten, 'store.json');
  const vorher = fs.readFileSync(datei, 'utf8');
  const aktion = (text) => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ: 'eingang.neu', daten: { text } } });
  // Wächst das Journal über den Store, wird nebenher verdichtet, und GETs kommen dazwischen dran.
  for (let i = 0; i < 6; i++) assert.equal((await aktion(`neu ${i}`)).status, 200);
  assert.equal((await h.anfrage(server, 'GET', '/api/daten/eingang', { token: TOKEN })).json.daten.eintraege.length, 6);
  for (let i = 0; i < 100 && fs.readFileSync(datei, 'utf8') === vorher; i++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(JSON.parse(fs.readFileSync(datei, 'utf8')).abschnitte.eingang.eintraege.length >= 1, 'verdichtet');
  assert.equal((await aktion('letzte')).status, 200);
  await server.stoppe();
  assert.deepEqual(fs.readdirSync(server.daten), ['store.json'], 'nach dem Beenden liegt kein Journal mehr');
  assert.equal(JSON.parse(fs.readFileSync(datei, 'utf8')).abschnitte.eingang.eintraege.length, 7);
});

test('das Journal: halbe Zeilen fallen weg, schon Verdichtetes gilt nicht doppelt, Fehler schreiben nichts', () => {
  const store = require('../../eingebettet/server/store');
  const ordner = h.tempOrdner();
  const s = store.oeffne(ordner, { ganzBis: 0 });
  const text = (wert) => (d) => { d.abschnitte.eingang.eintraege = [{ id: 'e1', text: wert }]; };
  const datei = fs.readFileSync(s.pfad, 'utf8');
  s.aendere(text('a'));
  assert.equal(fs.readFileSync(s.pfad, 'utf8'), datei, 'eine Änderung schreibt store.json nicht neu');
  const journal = path.join(ordner, fs.readdirSync(ordner).find((n) => n.includes('journal')));
  const alt = fs.readFileSync(journal, 'utf8');
  assert.deepEqual(Object.keys(JSON.parse(alt).teile), ['eingang'], 'nur der berührte Abschnitt');
  assert.throws(() => s.aendere((d) => { d.abschnitte.eingang.eintraege[0].text = 'x'; d.zugang = {}; throw new Error('nein'); }));
  assert.equal(fs.readFileSync(journal, 'utf8'), alt, 'eine abgelehnte Änderung schreibt nichts');
  assert.deepEqual([s.daten.abschnitte.eingang.eintraege[0].text, s.daten.zugang], ['a', null]);
  s.aendere(text('b'));
  s.schliesse();
  assert.equal(store.oeffne(ordner).daten.abschnitte.eingang.eintraege[0].text, 'b');

  // Absturz nach dem Umbenennen, vor dem Löschen des Journals: sein älterer Stand gilt nicht mehr.
  fs.writeFileSync(journal, alt);
  assert.equal(store.oeffne(ordner).daten.abschnitte.eingang.eintraege[0].text, 'b');

  // Absturz mitten in einer Zeile: die bestätigten davor zählen, die halbe nicht.
  const s2 = store.oeffne(ordner, { ganzBis: 0 });
  s2.aendere(text('c'));
  const j2 = path.join(ordner, fs.readdirSync(ordner).find((n) => n.includes('journal')));
  fs.appendFileSync(j2, '{"nr":99,"teile":{"eingang":{"eintraege":[{"id":"e1","te');
  const s3 = store.oeffne(ordner, { ganzBis: 0 });
  assert.equal(s3.daten.abschnitte.eingang.eintraege[0].text, 'c');
  assert.deepEqual(fs.readdirSync(ordner), ['store.json']);
  s3.aendere(text('d'));
  assert.equal(store.oeffne(ordner).daten.abschnitte.eingang.eintraege[0].text, 'd');
});

test('eine kaputte Store-Datei hält den Server an, statt sie zu überschreiben', async () => {
  for (const [name, inhalt] of [
    ['abgeschnitten', '{"format": 1, "abschnitte": {'],
    ['falsche Form', JSON.stringify({ format: 1, abschnitte: { projekte: { projekte: 'keine Liste' } }, zugang: null, sitzungen: [] })],
    ['unbekanntes Format', JSON.stringify({ format: 99, abschnitte: {}, zugang: null, sitzungen: [] })],
  ]) {
    const ordner = h.tempOrdner();
    await assert.rejects(h.starteServer({ ordner, store: inhalt }), (e) => {
      assert.equal(e.code, 1, name);
      assert.match(e.stderr, /Datenspeicher .*store\.json ist beschädigt/, name);
      return true;
    });
    assert.equal(fs.readFileSync(path.join(ordner, 'daten', 'store.json'), 'utf8'), inhalt, name);
  }
});

test('nur Dateien unter web/ und vendor/ werden ausgeliefert, mit Sicherheitsköpfen', async (t) => {
  const server = await h.starteServer({ store: h.eingerichteterStore() });
  t.after(() => server.stoppe());
  let r = await h.anfrage(server, 'GET', '/einrichtung.html');
  assert.equal(r.status, 200);
  assert.match(r.kopf['content-type'], /^text\/html/);
  assert.match(r.text, /<script src="\/vendor\/qr\.js"><\/script>/);
  assert.match(r.kopf['content-security-policy'], /script-src 'self'/);
  assert.equal(r.kopf['x-content-type-options'], 'nosniff');
  assert.equal(r.kopf['x-frame-options'], 'DENY');
  assert.equal((await h.anfrage(server, 'GET', '/vendor/qr.js')).status, 200);
  assert.equal((await h.anfrage(server, 'GET', '/einrichtung.js')).status, 200);
  for (const pfad of [
    '/server/index.js', '/../server/index.js', '/%2e%2e/server/login.js', '/vendor/..%2fserver%2fstore.js',
    '/..%5cserver%5cstore.js', '/config.example.json', '/daten/store.json', '/vendor/', '/gibt-es-nicht.html',
    '/einrichtung.html%00',
  ]) {
    r = await h.anfrage(server, 'GET', pfad);
    assert.equal(r.status, 404, pfad);
    assert.ok(!r.text.includes('require('), pfad);
  }
  // Ein Escape, das kein UTF-8 ergibt, ist wie überall ein Fehler der Anfrage.
  assert.equal((await h.anfrage(server, 'GET', '/%E0%A4%A')).status, 400);
  r = await h.anfrage(server, 'GET', '/api/alles', { token: TOKEN });
  assert.equal(r.kopf['cache-control'], 'no-store');
  assert.equal(r.kopf['x-content-type-options'], 'nosniff');
});

test('gespeicherte Zahlen-Ids lassen sich mit der Text-Id des Clients ändern und löschen', async (t) => {
  const ordner = h.tempOrdner();
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten);
  const abschnitte = {
    chats: { eintraege: [{ id: 7, titel: 'Alt', nachrichten: [] }] },
    eingang: { eintraege: [{ id: 12, text: 'Import', status: 'neu' }] },
  };
  fs.writeFileSync(path.join(daten, 'store.json'), JSON.stringify(h.eingerichteterStore({ abschnitte })));
  const server = await h.starteServer({ ordner });
  t.after(() => server.stoppe());
  const aktion = (typ, d) => h.anfrage(server, 'POST', '/api/aktion', { token: TOKEN, koerper: { typ, daten: d, wer: 'ich' } });
  assert.equal((await aktion('eingang.update', { id: '12', status: 'erledigt' })).status, 200);
  assert.equal((await aktion('chat.loeschen', { id: '7' })).status, 200);
  const gelesen = JSON.parse(fs.readFileSync(path.join(daten, 'store.json'), 'utf8'));
  assert.deepEqual(gelesen.abschnitte.chats.eintraege, []);
  assert.equal(gelesen.abschnitte.eingang.eintraege[0].status, 'erledigt');
});

test('eine gescheiterte Änderung an Ort und Stelle lässt Daten, Lesetext und Datei, wie sie waren', (t) => {
  const store = require('../../eingebettet/server/store');
  // Scheitert das fsync der neuen Datei, ist der Lesetext jedes Abschnitts für sie schon gemacht.
  const fsync = scheitert(t, 'fsyncSync', 'EIO: i/o error, fsync');
  const ordner = h.tempOrdner();
  const s = store.oeffne(ordner);
  s.aendere((d) => { d.abschnitte.eingang.eintraege.push({ id: 'e1', text: 'bleibt' }); });
  s.leseStuecke('eingang');
  const datei = fs.readFileSync(s.pfad, 'utf8');
  for (const [name, fn] of [
    ['fn wirft nach dem Ändern', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'geändert';
      d.abschnitte.eingang.eintraege.unshift({ id: 'e2' });
      d.zugang = { passwort: 'x' };
      throw new Error('abgelehnt');
    }],
    ['nicht schreibbar', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'geändert';
      d.abschnitte.eingang.eintraege.push({ kreis: 1n });  // JSON.stringify scheitert
    }],
    ['fsync scheitert', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'geändert';
      fsync.an = true;
    }],
  ]) {
    assert.throws(() => s.aendere(fn), undefined, name);
    fsync.an = false;
    assert.deepEqual(s.daten.abschnitte.eingang.eintraege, [{ id: 'e1', text: 'bleibt' }], name);
    assert.equal(s.leseText('eingang').toString('utf8'), JSON.stringify(s.daten.abschnitte.eingang), name);
    assert.equal(s.daten.zugang, null, name);
    assert.equal(fs.readFileSync(s.pfad, 'utf8'), datei, name);
  }
  s.aendere((d) => { d.abschnitte.eingang.eintraege[0].text = 'neu'; });
  assert.equal(JSON.parse(fs.readFileSync(s.pfad, 'utf8')).abschnitte.eingang.eintraege[0].text, 'neu');
  assert.equal(store.oeffne(ordner).daten.abschnitte.eingang.eintraege[0].text, 'neu');
});

test('das Journal hält nur geänderte Einträge, und jede Art, Listen zu ändern, übersteht das Wiedereröffnen', () => {
  const store = require('../../eingebettet/server/store');
  const ordner = h.tempOrdner();
  const s = store.oeffne(ordner, { ganzBis: 0 });
  s.aendere((d) => {
    for (let i = 0; i < 1000; i++) d.abschnitte.eingang.eintraege.push({ id: `e${i}`, text: 'x'.repeat(100), tags: [] });
  });
  s.schliesse();
  const journalLaenge = () => fs.readdirSync(ordner).filter((n) => n.includes('journal'))
    .reduce((n, name) => n + fs.statSync(path.join(ordner, name)).size, 0);
  const s2 = store.oeffne(ordner, { ganzBis: 0 });
  s2.aendere((d) => { d.abschnitte.eingang.eintraege.unshift({ id: 'neu' }); });
  assert.ok(journalLaenge() < 500, `eine neue Zeile schreibt nicht die Liste: ${journalLaenge()} Bytes`);
  const erwartet = structuredClone(s2.daten);
  for (const [name, fn] of [
    ['an Ort und Stelle, tief', (d) => { d.abschnitte.eingang.eintraege.find((e) => e.id === 'e5').tags.push('rot'); }],
    ['herausschneiden und vorn wieder einsetzen', (d) => {
      const l = d.abschnitte.eingang.eintraege;
      const [e] = l.splice(l.findIndex((x) => x.id === 'e7'), 1);
      e.text = 'bewegt';
      l.unshift(e);
    }],
    ['gefiltert ersetzt', (d) => { d.abschnitte.eingang.eintraege = d.abschnitte.eingang.eintraege.filter((e) => e.id !== 'e9'); }],
    ['umgedreht', (d) => { d.abschnitte.eingang.eintraege.reverse(); }],
    ['Sitzungen und Einstellungen', (d) => { d.sitzungen.push({ id: 's1' }); d.abschnitte.einstellungen.theme = 'hell'; }],
    ['abgelehnt nach dem Ändern', (d) => {
      d.abschnitte.eingang.eintraege[0].text = 'nie';
      d.abschnitte.eingang.eintraege.pop();
      throw new Error('nein');
    }],
  ]) {
    try { s2.aendere(fn); } catch (e) { assert.equal(e.message, 'nein', name); }
    if (name !== 'abgelehnt nach dem Ändern') fn(erwartet);
    assert.deepEqual(s2.daten, erwartet, `${name}: im Speicher`);
    // Wie nach einem Absturz: eine Kopie der Dateien öffnen, während der Store weiterläuft.
    const kopie = h.tempOrdner();
    for (const n of fs.readdirSync(ordner)) fs.copyFileSync(path.join(ordner, n), path.join(kopie, n));
    assert.deepEqual(store.oeffne(kopie).daten, erwartet, `${name}: nach dem Wiedereröffnen`);
  }
});

test('schreibt das System weniger als verlangt, schreiben Journal und Verdichten den Rest nach', (t) => {
  const store = require('../../eingebettet/server/store');
  const schreibe = fs.writeSync;
  // Jeder Aufruf schreibt höchstens 100 Bytes, ohne Fehler: so kurz wie auf einer fast vollen Platte.
  fs.writeSync = (fd, daten, ab = 0, laenge) => {
    const puffer = typeof daten === 'string' ? Buffer.from(daten) : daten;
    const rest = typeof daten === 'string' ? puffer.length : (laenge ?? puffer.length - ab);
    return schreibe(fd, puffer, typeof daten === 'string' ? 0 : ab, Math.min(100, rest));
  };
  t.after(() => { fs.writeSync = schreibe; });
  for (const ganzBis of [undefined, 0]) {
    const ordner = h.tempOrdner();
    const s = store.oeffne(ordner, { ganzBis });
    for (let i = 0; i < 5; i++) s.aendere((d) => { d.abschnitte.eingang.eintraege.push({ id: `e${i}`, text: 'ä'.repeat(300) }); });
    s.aendere((d) => { d.freigaben.push({ id: 'f1', token: 'x'.repeat(24) }); });
    // Wie nach einem Absturz: eine Kopie der Dateien, bevor der Store verdichtet und schließt.
    const kopie = h.tempOrdner();
    for (const n of fs.readdirSync(ordner)) fs.copyFileSync(path.join(ordner, n), path.join(kopie, n));
    s.schliesse();
    for (const o of [kopie, ordner]) {
      const d = store.oeffne(o).daten;
      assert.equal(d.abschnitte.eingang.eintraege.length, 5, `${ganzBis}: ${o}`);
      assert.equal(d.freigaben[0].id, 'f1', `${ganzBis}: ${o}`);
    }
  }
});

test('eine gehaltene Änderung gilt auf der vollen Platte im Speicher und kommt mit dem nächsten Schreiben ganz in die Datei', (t) => {
  const store = require('../../eingebettet/server/store');
  const platte = scheitert(t, 'writeSync', 'ENOSPC: no space left on device, write');
  const halten = { halten: (e) => e.code === 'ENOSPC' };
  for (const ganzBis of [undefined, 0]) {
    const ordner = h.tempOrdner();
    const s = store.oeffne(ordner, { ganzBis });
    s.aendere((d) => { for (let i = 0; i < 20; i++) d.abschnitte.eingang.eintraege.push({ id: `e${i}`, text: `Punkt ${i}` }); });
    platte.an = true;
    const gehalten = (d) => {
      const l = d.abschnitte.eingang.eintraege;
      l.splice(3, 2);
      l.unshift({ id: 'vorn' });
      l[10].text = 'geändert';
      d.sitzungen.push({ id: 's-neu' });
    };
    assert.equal(s.aendere((d) => { gehalten(d); return 'ok'; }, halten), 'ok', `${ganzBis}: gilt trotz voller Platte`);
    const erwartet = structuredClone(s.daten);
    // Was ohne "halten" scheitert, fällt auf den gehaltenen Stand zurück, nicht auf den der Datei.
    assert.throws(() => s.aendere((d) => { d.abschnitte.eingang.eintraege.pop(); d.sitzungen = []; }), /ENOSPC/);
    assert.deepEqual(s.daten, erwartet, `${ganzBis}: nach dem gescheiterten Schreiben`);
    platte.an = false;
    s.aendere((d) => { d.abschnitte.eingang.eintraege.push({ id: 'danach' }); });
    erwartet.abschnitte.eingang.eintraege.push({ id: 'danach' });
    assert.deepEqual(s.daten, erwartet, `${ganzBis}: im Speicher`);
    // Wie nach einem Absturz: eine Kopie der Dateien öffnen, während der Store weiterläuft.
    const kopie = h.tempOrdner();
    for (const n of fs.readdirSync(ordner)) fs.copyFileSync(path.join(ordner, n), path.join(kopie, n));
    assert.deepEqual(store.oeffne(kopie).daten, erwartet, `${ganzBis}: nach dem Wiedereröffnen`);
    s.schliesse();
  }
});

test('der Lesetext eines Abschnitts ist der seiner Daten nach jeder Art von Änderung und bleibt bis zur nächsten derselbe', () => {
  const store = require('../../eingebettet/server/store');
  for (const ganzBis of [undefined, 0]) {
    const s = store.oeffne(h.tempOrdner(), { ganzBis });
    // So viele Einträge, dass der Text der Liste aus mehreren Blöcken besteht.
    const eintrag = (i) => ({ id: `e${i}`, text: `Punkt ${i} ${'ä'.repeat(i % 50)}${'x'.repeat(200)}`, tags: [], nr: i });
    s.aendere((d) => {
      for (let i = 0; i < 3000; i++) d.abschnitte.eingang.eintraege.push(eintrag(i));
      d.abschnitte.ablage.ordner.push('Briefe', 'Rechnungen');
    });
    const stimmt = (wie) => {
      for (const name of store.ABSCHNITTE) {
        const erwartet = JSON.stringify(s.daten.abschnitte[name]);
        assert.equal(Buffer.concat(s.leseStuecke(name)).toString('utf8'), erwartet, `${ganzBis}, ${wie}: ${name}`);
        assert.equal(s.leseText(name).toString('utf8'), erwartet, `${ganzBis}, ${wie}: ${name} in einem Buffer`);
      }
    };
    stimmt('nach dem Anlegen');
    assert.ok(s.leseStuecke('eingang').length > 4, 'mehrere Blöcke');
    const einstellungen = s.leseStuecke('einstellungen');
    const l = (d) => d.abschnitte.eingang.eintraege;
    let n = 3000;
    for (const [wie, fn] of [
      ['tief an Ort und Stelle', (d) => { l(d)[3].tags.push('rot'); }],
      ['in der Mitte geändert', (d) => { l(d)[1500].text = 'mitten "drin" \\'; }],
      ['vorn eingefügt', (d) => { l(d).unshift({ id: 'neu', text: 'ä"\\' }); }],
      ['herausgeschnitten', (d) => { l(d).splice(10, 5); }],
      ...Array.from({ length: 30 }, (_, i) => [`angehängt ${i}`, (d) => { l(d).push(eintrag(n++)); }]),
      ...Array.from({ length: 5 }, (_, i) => [`vorn gekürzt ${i}`, (d) => { l(d).splice(0, 3); }]),
      ['verschoben', (d) => { const [e] = l(d).splice(2000, 1); e.text = 'bewegt'; l(d).unshift(e); }],
      ['vielerorts geändert', (d) => { l(d).forEach((e, i) => { if (i % 40 === 0) e.text = `neu ${i}`; }); }],
      ['hier und da geändert', (d) => { l(d).forEach((e, i) => { if (i % 250 === 0) e.text = `anders ${i}`; }); }],
      // Ans Ende verschoben, kommt ein Eintrag in einen neuen Block; an seiner alten Stelle im alten gilt er dann nicht mehr.
      ['ans Ende verschoben', (d) => { const [e] = l(d).splice(500, 1); l(d).push(e, eintrag(n++)); }],
      ['zurückgeschoben und geändert', (d) => { l(d).pop(); const e = l(d).pop(); e.text = 'wieder da'; l(d).splice(500, 0, e); }],
      ['umgedreht', (d) => { l(d).reverse(); }],
      ['sortiert', (d) => { l(d).sort((a, b) => String(a.id).localeCompare(String(b.id))); }],
      ['gefiltert ersetzt', (d) => { d.abschnitte.eingang.eintraege = l(d).filter((e) => e.nr % 7 !== 0); }],
      ['hinten gelöscht', (d) => { l(d).pop(); }],
      ['Feld neben der Liste', (d) => { d.abschnitte.eingang.stand = { zahl: 1 }; d.abschnitte.eingang.leer = undefined; }],
      ['Texte einer Liste', (d) => { d.abschnitte.ablage.ordner.push('Briefe'); d.abschnitte.ablage.ordner.reverse(); }],
      ['abgelehnt nach dem Ändern', (d) => { l(d)[0].text = 'nie'; l(d).splice(0, 100); throw new Error('nein'); }],
      ['geleert', (d) => { d.abschnitte.eingang.eintraege = []; }],
      ['ersetzt', (d) => { d.abschnitte.eingang = { mehr: 1, eintraege: [{ id: 'x' }, 'text', null, 3] }; }],
    ]) {
      const alt = s.leseStuecke('eingang');
      assert.equal(s.leseStuecke('eingang'), alt, `${wie}: ohne Änderung dieselben Stücke`);
      try { s.aendere(fn); } catch (e) { assert.equal(e.message, 'nein'); }
      stimmt(wie);
      // Auch nach vielen kleinen Änderungen bleibt die Antwort bei wenigen großen Stücken.
      assert.ok(s.leseStuecke('eingang').length < 12, `${wie}: ${s.leseStuecke('eingang').length} Stücke`);
      if (wie.startsWith('Texte')) assert.equal(s.leseStuecke('eingang'), alt, wie);
      else if (wie !== 'abgelehnt nach dem Ändern') assert.notEqual(s.leseStuecke('eingang'), alt, wie);
    }
    assert.equal(s.leseStuecke('einstellungen'), einstellungen, 'ein anderer Abschnitt behält seine Stücke');
  }
});
