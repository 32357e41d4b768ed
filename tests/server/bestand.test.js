'use strict';
// Was der Server bestätigt, bleibt: Anmeldedaten, Freigabe-Links, Sicherheits-Schalter und eigene
// Terminal-Befehle über einen sauberen Neustart und ein hartes Ende mitten im Schreiben, ganz
// geschrieben wie bei kleinen Stores und nur ins Journal wie bei großen.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./hilfen');

const TOKEN = 'test-token-eins-aaaaaaaaaaaaaaaa';

// Je Art: eine Änderung (gibt ihren Schlüssel zurück, oder null, wenn sie nicht bestätigt wurde)
// und was der Server danach davon kennt.
const ARTEN = {
  anmeldedaten: {
    async schreibe(s, i) {
      const r = await h.anfrage(s, 'POST', '/api/anmeldedaten/speichern', { token: TOKEN, koerper: { dienst: `Dienst ${i}`, passwort: `geheim-${i}` } });
      return r.status === 200 ? `Dienst ${i}` : null;
    },
    async lies(s) {
      return (await h.anfrage(s, 'GET', '/api/anmeldedaten', { token: TOKEN })).json.eintraege.map((e) => e.dienst);
    },
  },
  freigaben: {
    async schreibe(s) {
      const r = await h.anfrage(s, 'POST', '/api/freigaben', { token: TOKEN, koerper: { pfad: 'bericht.txt', tage: 7 } });
      return r.status === 200 ? r.json.token : null;
    },
    async lies(s) {
      return (await h.anfrage(s, 'GET', '/api/freigaben', { token: TOKEN })).json.eintraege.map((e) => e.token);
    },
  },
  sicherheit: {
    async schreibe(s, i) {
      const r = await h.anfrage(s, 'POST', '/api/sicherheit', { token: TOKEN, koerper: { appStunden: i + 1 } });
      return r.status === 200 ? i + 1 : null;
    },
    async lies(s) {
      return [(await h.anfrage(s, 'GET', '/api/sicherheit', { token: TOKEN })).json.appStunden];
    },
  },
  terminalBefehle: {
    async schreibe(s, i) {
      const r = await h.anfrage(s, 'POST', '/api/terminal/befehle/speichern', { token: TOKEN, koerper: { titel: `Befehl ${i}`, befehl: `echo ${i}` } });
      return r.status === 200 ? r.json.id : null;
    },
    async lies(s) {
      return (await h.anfrage(s, 'GET', '/api/terminal/befehle', { token: TOKEN })).json.eintraege.map((e) => e.id);
    },
  },
};

// Jede Art schreibt eine Änderung nach der anderen, bis `genug` gilt oder der Server weg ist.
async function schreibeAlle(s, genug, bestaetigt, start = 0) {
  await Promise.all(Object.entries(ARTEN).map(async ([art, a]) => {
    for (let i = start; !genug(); i++) {
      let schluessel;
      try {
        schluessel = await a.schreibe(s, i);
      } catch (e) {
        return;  // der Server wurde beendet
      }
      if (schluessel === null) return;
      bestaetigt[art].push(schluessel);
    }
  }));
}

async function pruefe(s, bestaetigt, wie) {
  await h.entsperre(s, TOKEN);
  for (const [art, a] of Object.entries(ARTEN)) {
    const da = await a.lies(s);
    const erwartet = bestaetigt[art];
    if (art === 'sicherheit') {
      // Ein Schalter hält nur den letzten Wert: mindestens den zuletzt bestätigten.
      assert.ok(da[0] >= (erwartet.at(-1) ?? 24), `${wie}: ${art} ${da[0]} < ${erwartet.at(-1)}`);
    } else {
      const fehlt = erwartet.filter((x) => !da.includes(x));
      assert.deepEqual(fehlt, [], `${wie}: ${art} verlor ${fehlt.length} von ${erwartet.length} bestätigten`);
    }
  }
  const anmeldedaten = (await h.anfrage(s, 'GET', '/api/anmeldedaten', { token: TOKEN })).json.eintraege;
  const eins = await h.anfrage(s, 'POST', '/api/anmeldedaten/passwort', { token: TOKEN, koerper: { id: anmeldedaten[0].id } });
  assert.match(eins.json.passwort, /^geheim-\d+$/, wie);
}

async function lauf(ganzBis) {
  const ordner = h.tempOrdner();
  fs.mkdirSync(path.join(ordner, 'daten', 'drive'), { recursive: true });
  fs.writeFileSync(path.join(ordner, 'daten', 'drive', 'bericht.txt'), 'Bericht');
  const starte = () => h.starteServer({ ordner, store: s ? undefined : h.storeOhne2fa(), env: { TW_STORE_GANZ_BIS: ganzBis } });
  let s = null;
  s = await starte();
  const bestaetigt = Object.fromEntries(Object.keys(ARTEN).map((a) => [a, []]));
  const zahl = () => Object.values(bestaetigt).reduce((n, l) => n + l.length, 0);
  try {
    await h.entsperre(s, TOKEN);
    await schreibeAlle(s, () => zahl() >= 40, bestaetigt);
    await s.stoppe();
    s = await starte();
    await pruefe(s, bestaetigt, `${ganzBis || 'ganz'}, sauberer Neustart`);

    // Hart beendet, während alle vier Arten schreiben.
    const laeuft = schreibeAlle(s, () => false, bestaetigt, 1000);
    while (zahl() < 120) await new Promise((r) => setTimeout(r, 2));
    s.kind.kill('SIGKILL');
    await laeuft;
    s = await starte();
    await pruefe(s, bestaetigt, `${ganzBis || 'ganz'}, kill -9`);
  } finally {
    await s.stoppe();
  }
}

test('Anmeldedaten, Links, Sicherheit und Terminal-Befehle überstehen Neustart und kill -9', async () => {
  await Promise.all(['', '0'].map(lauf));
});
